#pragma once
// For the length of a judging batch the grader's own core-dump limit is 0,
// so nothing it starts (compilers, checkers, contestants' programs) writes
// a core file, whatever the user's shell allows; the limit comes back when
// the batch ends. Every contestant's program gets the same limit from the
// execution engine as well.
#include <sys/resource.h>

namespace zelkor {

class TCoreDumpGuard {
 public:
  TCoreDumpGuard() {
    saved_ = ::getrlimit(RLIMIT_CORE, &old_) == 0;
    if (saved_) {
      struct rlimit off = old_;
      off.rlim_cur = 0;
      (void)::setrlimit(RLIMIT_CORE, &off);
    }
  }
  ~TCoreDumpGuard() {
    if (saved_) (void)::setrlimit(RLIMIT_CORE, &old_);
  }
  TCoreDumpGuard(const TCoreDumpGuard&) = delete;
  TCoreDumpGuard& operator=(const TCoreDumpGuard&) = delete;

 private:
  struct rlimit old_ {};
  bool saved_ = false;
};

}  // namespace zelkor
