#pragma once
// The walk of the table's automatic scrolling: every second tick moves one
// row, down to the last row, then back up to the first, over and over.
namespace zelkor {

class TAutoScroll {
 public:
  // One timer tick on a table of `rows` rows. Returns the row to bring
  // fully into view, or -1 when this tick moves nothing.
  int Tick(int rows) {
    if (rows <= 0) return -1;
    if (++FIdleCount < 2) return -1;
    FIdleCount = 0;
    FPos += FDir;
    if (FPos < 0 || FPos > rows - 1) {
      FPos = FPos < 0 ? 0 : rows - 1;
      FDir = -FDir;
    }
    return FPos;
  }
  // Restarts the count of idle ticks (after judging, or when switched on).
  void ResetIdle() { FIdleCount = 0; }
  [[nodiscard]] int Pos() const { return FPos; }
  [[nodiscard]] int Dir() const { return FDir; }

 private:
  int FDir = 1;
  int FIdleCount = 0;
  int FPos = 0;
};

}  // namespace zelkor
