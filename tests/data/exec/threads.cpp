// Four threads that each fill a vector of their own, then print the sum and
// the default stack size their threads were given.
#include <pthread.h>

#include <cstdio>
#include <numeric>
#include <thread>
#include <vector>

int main() {
  std::vector<long> sums(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&sums, t] {
      std::vector<long> v(1 << 20, t);  // 8 MB each
      sums[t] = std::accumulate(v.begin(), v.end(), 0L);
    });
  for (std::thread& t : threads) t.join();
  pthread_attr_t attr;
  size_t stack = 0;
  pthread_getattr_default_np(&attr);
  pthread_attr_getstacksize(&attr, &stack);
  std::printf("sum %ld stack %zu\n", std::accumulate(sums.begin(), sums.end(), 0L), stack);
  return 0;
}
