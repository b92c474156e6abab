/* A static array of SIZE_MB MiB, every page touched. */
#include <stdio.h>
static char big[SIZE_MB << 20];
int main(int argc, char** argv) {
  long sum = 0;
  for (unsigned long i = 0; i < sizeof big; i += 4096) big[i] = (char)argc;
  for (unsigned long i = 0; i < sizeof big; i += 4096) sum += big[i];
  (void)argv;
  printf("%ld\n", sum);
  return 0;
}
