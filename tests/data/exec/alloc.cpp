// Allocates and fills argv[1] MiB; 3 when the allocation fails.
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>
int main(int argc, char** argv) {
  const std::size_t n = (argc > 1 ? std::atol(argv[1]) : 1) << 20;
  try {
    std::vector<char> v(n, 1);
    std::cout << v.size() << "\n";
  } catch (const std::bad_alloc&) {
    return 3;
  }
  return 0;
}
