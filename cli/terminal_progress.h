#pragma once
// Progress of a save or load on the terminal: one line on standard error,
// redrawn in place, only when standard error is a terminal. Ctrl+C (SIGINT)
// asks the operation to stop at its next step instead of killing the
// program, so that a cancelled save leaves no partial file behind.
#include <csignal>
#include <cstdint>
#include <string>

#include "common/progress.h"

namespace zelkor::cli {

class TTerminalProgress final : public zelkor::IProgress {
 public:
  // Installs the SIGINT handler; the previous one is restored on
  // destruction.
  TTerminalProgress();
  ~TTerminalProgress() override;
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

  void Close() override;
  void SetCaption(const std::string& text) override;
  void SetSubCaption(const std::string& text) override;
  void SetProgressValues(int64_t min, int64_t max, int64_t pos) override;
  void SetProgressPos(int64_t pos) override;
  void ClearCancel() override;
  [[nodiscard]] bool CancelRequested() override;

 private:
  void Draw(bool force);

  bool enabled_;
  struct sigaction old_action_ {};
  std::string caption_;
  std::string sub_caption_;
  int64_t min_ = 0, max_ = 100, pos_ = 0;
  int last_percent_ = -1;
  bool drawn_ = false;
};

}  // namespace zelkor::cli
