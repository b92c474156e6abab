/*
 * Writes each number from HAIFILE.INP to CHAN.OUT when even, LE.OUT otherwise.
 */
#include <fstream>
int main() {
  std::ifstream in("HAIFILE.INP");
  std::ofstream even("CHAN.OUT"), odd("LE.OUT");
  int n;
  long long x;
  in >> n;
  for (int i = 0; i < n; ++i) {
    in >> x;
    (x % 2 == 0 ? even : odd) << x << " ";
  }
}
