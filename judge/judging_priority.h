#pragma once
// For the length of a judging batch the thread that judges runs at a lower
// scheduling priority (nice 10), so that the contestants' programs, which
// the execution engine starts at the normal priority, run ahead of the
// grader's own copying and checking. Only the calling thread changes: the
// window's thread keeps its own, and a process without the privilege could
// never raise its priority again.
//
// The priority is lowered only where it can be put back: where the process
// may raise a priority back to the thread's old value (the CAP_SYS_NICE
// capability, or a RLIMIT_NICE that allows it). Elsewhere the programs the
// thread starts would inherit the lower priority for good, behind the
// grader instead of ahead of it, so the priority is left as it is. The old
// value comes back when the guard ends, on the thread that made it.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zelkor {

inline constexpr int kJudgingNice = 10;

class TJudgingPriority {
 public:
  explicit TJudgingPriority(int nice = kJudgingNice) : tid_(::gettid()) {
    errno = 0;
    const int old = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
    if (errno != 0) return;
    old_ = old;
    if (nice > old && MayRaiseTo(old)) lowered_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice) == 0;
  }
  ~TJudgingPriority() {
    if (lowered_) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), old_);
  }
  TJudgingPriority(const TJudgingPriority&) = delete;
  TJudgingPriority& operator=(const TJudgingPriority&) = delete;

  // Whether the thread's priority was lowered.
  [[nodiscard]] bool Lowered() const { return lowered_; }

  // Whether this process may set a nice value as low as `nice`.
  [[nodiscard]] static bool MayRaiseTo(int nice) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || 20 - static_cast<long>(limit.rlim_cur) <= nice))
      return true;
    return HasSysNice();
  }

 private:
  // CAP_SYS_NICE (bit 23) among the effective capabilities.
  static bool HasSysNice() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("CapEff:", 0) != 0) continue;
      const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (caps & (1ULL << 23)) != 0;
    }
    return false;
  }

  pid_t tid_;
  int old_ = 0;
  bool lowered_ = false;
};

}  // namespace zelkor
