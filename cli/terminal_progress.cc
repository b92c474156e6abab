#include "cli/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

namespace zelkor::cli {

namespace {

// Set by the signal handler, read and cleared by CancelRequested.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// The last `width` bytes of a UTF-8 text, cut at a character boundary.
std::string Tail(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  std::size_t start = text.size() - width;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "..." + text.substr(start);
}

}  // namespace

TTerminalProgress::TTerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGINT, &action, &old_action_) != 0) std::perror("zelkor-cli: sigaction");
}

TTerminalProgress::~TTerminalProgress() {
  Close();
  (void)::sigaction(SIGINT, &old_action_, nullptr);
}

void TTerminalProgress::Close() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void TTerminalProgress::SetCaption(const std::string& text) {
  caption_ = text;
  Draw(true);
}

void TTerminalProgress::SetSubCaption(const std::string& text) {
  sub_caption_ = text;
  Draw(false);
}

void TTerminalProgress::SetProgressValues(int64_t min, int64_t max, int64_t pos) {
  min_ = min;
  max_ = max;
  pos_ = pos;
  Draw(true);
}

void TTerminalProgress::SetProgressPos(int64_t pos) {
  pos_ = pos;
  Draw(false);
}

void TTerminalProgress::ClearCancel() { g_interrupted = 0; }

bool TTerminalProgress::CancelRequested() {
  if (!g_interrupted) return false;
  g_interrupted = 0;
  return true;
}

void TTerminalProgress::Draw(bool force) {
  if (!enabled_) return;
  const int64_t span = max_ > min_ ? max_ - min_ : 1;
  const int percent = static_cast<int>(100 * (pos_ - min_) / span);
  // Redrawing for each of thousands of entries would cost more than the
  // work; once per percent is enough to see it move.
  if (!force && percent == last_percent_) return;
  last_percent_ = percent;
  std::fprintf(stderr, "\r\033[K%s %3d%% %s", caption_.c_str(), percent, Tail(sub_caption_, 50).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace zelkor::cli
