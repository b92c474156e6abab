/*
 * Reads two 64-bit integers from standard input and prints their sum.
 */
#include <stdio.h>
int main(void) {
  long long a, b;
  scanf("%lld %lld", &a, &b);
  printf("%lld\n", a + b);
  return 0;
}
