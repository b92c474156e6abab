/* Wrong: prints the smallest number instead of the largest. */
#include <stdio.h>
int main(void) {
  FILE *in = fopen("DAYSO.INP", "r"), *out = fopen("DAYSO.OUT", "w");
  int n;
  long long x, best = 0;
  fscanf(in, "%d", &n);
  for (int i = 0; i < n; ++i) {
    fscanf(in, "%lld", &x);
    if (i == 0 || x < best) best = x;
  }
  fprintf(out, "%lld\n", best);
  return 0;
}
