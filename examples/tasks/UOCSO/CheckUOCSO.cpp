// Checker of task UOCSO, called as: CheckUOCSO input output answer
// (the convention of testlib checkers). The contestant prints a divisor d
// of n with 1 < d < n, or -1 when n is prime.
//   exit 0  right
//   exit 1  wrong answer
//   exit 7  partly right: "points 0.5" at the start of standard error,
//           for the trivial divisors 1 and n of a composite n
//   exit 3  the checker itself failed (unreadable input or answer)
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: CheckUOCSO input output answer\n", stderr);
    return 3;
  }
  std::ifstream input(argv[1]), output(argv[2]), answer(argv[3]);
  long long n = 0, jury = 0, d = 0;
  if (!(input >> n) || !(answer >> jury)) {
    std::fputs("cannot read the input or the answer\n", stderr);
    return 3;
  }
  if (!(output >> d)) {
    std::fputs("Không đọc được số nào\n", stderr);
    return 1;
  }
  if (jury == -1) {
    if (d == -1) return 0;
    std::fprintf(stderr, "%lld là số nguyên tố, đáp án là -1, nhận được %lld\n", n, d);
    return 1;
  }
  if (d > 1 && d < n && n % d == 0) return 0;
  if (d == 1 || d == n) {
    std::fprintf(stderr, "points 0.5 %lld chỉ là ước tầm thường của %lld\n", d, n);
    return 7;
  }
  std::fprintf(stderr, "%lld không phải là ước thực sự của %lld\n", d, n);
  return 1;
}
