#pragma once
// What zelkor-cli judge shows while it judges, and how Ctrl+C stops it.
//
// On a terminal (standard error is one) a single line on standard error is
// redrawn in place: contestant‣task‣test, a progress bar, the elapsed time
// as hh:mm:ss and the status text. Ctrl+C (SIGINT) only sets a flag; the
// engine sees it at its next notification or within 50 ms while a program
// runs, and stops like the stop button of the window: the pair being
// judged leaves no result and no later pair is judged.
#include <csignal>
#include <chrono>
#include <string>

#include "judge/judge_engine.h"

namespace zelkor::cli {

// Installs the SIGINT handler for its lifetime; the previous one comes back
// on destruction.
class TInterruptFlag {
 public:
  TInterruptFlag();
  ~TInterruptFlag();
  TInterruptFlag(const TInterruptFlag&) = delete;
  TInterruptFlag& operator=(const TInterruptFlag&) = delete;
  [[nodiscard]] bool Raised() const;

 private:
  struct sigaction old_action_ {};
};

// "hh:mm:ss" of elapsed seconds, the hours of a day (24 hours wrap to 00).
[[nodiscard]] std::string ElapsedText(int64_t seconds);

class TJudgeProgressLine final : public IJudgeObserver {
 public:
  // `show` false draws nothing (standard error is not a terminal) but still
  // turns the interrupt into the engine's UserCancel.
  TJudgeProgressLine(const TInterruptFlag& interrupt, bool show);

  void JudgeInit(TJudgeEngine& sender) override;
  void JudgeNotify(TJudgeEngine& sender, TJudgeAction action, const std::string& CName, const std::string& EName,
                   const std::string& tname, bool& UserCancel) override;
  void JudgeProgress(TJudgeEngine& sender, double prg) override;
  void JudgeStatus(TJudgeEngine& sender, const std::string& status) override;
  void JudgeFinish(TJudgeEngine& sender) override;
  void JudgePump(TJudgeEngine& sender, bool& UserCancel) override;

  // True when the batch was stopped by Ctrl+C.
  [[nodiscard]] bool Interrupted() const { return interrupted_; }

 private:
  void Draw(bool force);
  void CheckInterrupt(bool& UserCancel);

  const TInterruptFlag& interrupt_;
  bool show_;
  bool interrupted_ = false;
  bool drawn_ = false;
  std::string name_;
  std::string status_;
  double progress_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace zelkor::cli
