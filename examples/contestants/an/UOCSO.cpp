/*
 * Prints the smallest divisor of n above 1 up to √n, else -1.
 */
#include <iostream>
int main() {
  long long n;
  std::cin >> n;
  for (long long d = 2; d * d <= n; ++d)
    if (n % d == 0) {
      std::cout << d << "\n";
      return 0;
    }
  std::cout << -1 << "\n";
}
