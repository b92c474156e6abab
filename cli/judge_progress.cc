/*
 * Draws the judge's one-line progress display on standard error and turns Ctrl+C into the engine's
 * cancel. TInterruptFlag installs a SIGINT handler that only sets a file-wide flag.
 * TJudgeProgressLine, acting as the engine's observer, checks that flag in JudgeNotify and
 * JudgePump and sets UserCancel when it is raised. Each callback updates the name, progress or
 * status and calls Draw, which limits itself to one redraw per 100 ms unless forced. JudgeFinish
 * erases the line.
 */
#include "cli/judge_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/score_table.h"

namespace zelkor::cli {
namespace {

// A signal handler may write only a volatile sig_atomic_t like this. The flag is shared by every
// TInterruptFlag.
volatile std::sig_atomic_t g_interrupted = 0;

void OnJudgeInterrupt(int) { g_interrupted = 1; }

constexpr int kBarWidth = 24;
constexpr int kNameWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The text cut to at most `width` columns, with "…" when cut.
std::string Cut(const std::string& text, int width) {
  if (DisplayWidth(text) <= width) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    // width - 1 keeps one column free for the ellipsis: at width 40, characters are kept until
    // they would pass 39 columns.
    if (DisplayWidth(out + text.substr(i, next - i)) > width - 1) break;
    out += text.substr(i, next - i);
    i = next;
  }
  return out + "…";
}

}  // namespace

TInterruptFlag::TInterruptFlag() {
  // Cleared so that a Ctrl+C from an earlier batch does not cancel this one.
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnJudgeInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &old_action_);
}

TInterruptFlag::~TInterruptFlag() { ::sigaction(SIGINT, &old_action_, nullptr); }

bool TInterruptFlag::Raised() const { return g_interrupted != 0; }

std::string ElapsedText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[16];
  // Hours wrap at a day: 90061 seconds (25 h 1 min 1 s) prints as 01:01:01.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

TJudgeProgressLine::TJudgeProgressLine(const TInterruptFlag& interrupt, bool show)
    : interrupt_(interrupt), show_(show) {}

void TJudgeProgressLine::JudgeInit(TJudgeEngine&) {
  start_ = std::chrono::steady_clock::now();
  progress_ = 0;
  Draw(true);
}

void TJudgeProgressLine::CheckInterrupt(bool& UserCancel) {
  if (interrupt_.Raised()) {
    UserCancel = true;
    interrupted_ = true;
  }
}

void TJudgeProgressLine::JudgeNotify(TJudgeEngine&, TJudgeAction action, const std::string& CName,
                                     const std::string& EName, const std::string& tname, bool& UserCancel) {
  CheckInterrupt(UserCancel);
  // Only the start of judging renames the line; every other action just checks for Ctrl+C.
  if (action != jaBeginJudge) return;
  name_ = CName + "‣" + EName;
  if (!tname.empty()) name_ += "‣" + tname;
  // With neither a contestant nor a task, the name would be only separators, so it is left empty.
  if (CName.empty() && EName.empty()) name_.clear();
  // Forced when a contestant and task pair starts (no test name), so the pair always shows; the
  // start of each test may be skipped within the 100 ms window.
  Draw(tname.empty());
}

void TJudgeProgressLine::JudgeProgress(TJudgeEngine&, double prg) {
  progress_ = prg;
  Draw(false);
}

void TJudgeProgressLine::JudgeStatus(TJudgeEngine&, const std::string& status) {
  status_ = status;
  Draw(false);
}

void TJudgeProgressLine::JudgePump(TJudgeEngine&, bool& UserCancel) {
  CheckInterrupt(UserCancel);
  Draw(false);
}

void TJudgeProgressLine::JudgeFinish(TJudgeEngine&) {
  // \r\033[K moves to column 0 and clears the line, leaving no remains of the bar.
  if (show_ && drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void TJudgeProgressLine::Draw(bool force) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  // Rounded to the nearest cell, so progress 0.5 fills 12 of 24 cells. The clamp keeps progress
  // outside 0 to 1 within the bar.
  const int filled = std::clamp(static_cast<int>(progress_ * kBarWidth + 0.5), 0, kBarWidth);
  std::string bar;
  for (int i = 0; i < kBarWidth; ++i) bar += i < filled ? "█" : "░";
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  const std::string line = "\r\033[K" + Cut(name_, kNameWidth) + " " + bar + " " + ElapsedText(elapsed) + " " + status_;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace zelkor::cli
