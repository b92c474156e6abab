/*
 * Reads n integers from DAYSO.INP and writes the largest to DAYSO.OUT.
 */
#include <fstream>
int main() {
  std::ifstream in("DAYSO.INP");
  std::ofstream out("DAYSO.OUT");
  int n;
  long long x, best = 0;
  in >> n;
  for (int i = 0; i < n; ++i) {
    in >> x;
    // The first number seeds best, so all-negative input still works.
    if (i == 0 || x > best) best = x;
  }
  out << best << "\n";
}
