#pragma once
// For the length of a judging batch the thread that judges runs at a lower
// scheduling priority (nice 10), so that the window stays lively and the
// contestants' programs, which the execution engine starts at the normal
// priority where the process may set it, run ahead of the grader's own
// copying and checking. Only the calling thread changes: an unprivileged
// process may lower a priority but never raise it again, and the window's
// thread must keep its own. The old value comes back (where allowed) when
// the guard ends; it must end on the thread that made it.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace zelkor {

inline constexpr int kJudgingNice = 10;

class TJudgingPriority {
 public:
  explicit TJudgingPriority(int nice = kJudgingNice) : tid_(::gettid()) {
    errno = 0;
    const int old = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
    if (errno != 0) return;
    old_ = old;
    if (nice > old) lowered_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice) == 0;
  }
  ~TJudgingPriority() {
    if (lowered_) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), old_);
  }
  TJudgingPriority(const TJudgingPriority&) = delete;
  TJudgingPriority& operator=(const TJudgingPriority&) = delete;

  // Whether the thread's priority was lowered.
  [[nodiscard]] bool Lowered() const { return lowered_; }

 private:
  pid_t tid_;
  int old_ = 0;
  bool lowered_ = false;
};

}  // namespace zelkor
