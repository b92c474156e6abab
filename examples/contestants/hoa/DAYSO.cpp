// Crashes: writes far outside its array.
#include <cstdio>
int main() {
  static int small[4];
  for (long i = 0;; i += 4096) small[i] = 1;
}
