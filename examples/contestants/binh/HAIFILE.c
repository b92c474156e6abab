/* Partly right: x % 2 == 1 misses the negative odd numbers. */
#include <stdio.h>
int main(void) {
  FILE *in = fopen("HAIFILE.INP", "r");
  FILE *even = fopen("CHAN.OUT", "w"), *odd = fopen("LE.OUT", "w");
  int n;
  long long x;
  fscanf(in, "%d", &n);
  for (int i = 0; i < n; ++i) {
    fscanf(in, "%lld", &x);
    fprintf(x % 2 == 1 ? odd : even, "%lld ", x);
  }
  return 0;
}
