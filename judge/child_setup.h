#pragma once
// The child side of a run: everything between fork and execve. The parent
// builds a TChildPlan (all memory the child needs, already allocated); the
// child only makes system calls, so it is safe after fork in a process that
// may have other threads.
#include <linux/filter.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>

#include "judge/child_restriction.h"

namespace zelkor {

class TConfinementFilter;

// What the child reports on its status socket. A report of kChildReady
// (which carries the filter's notification listener, when the filter has
// one) is followed by execve; the socket closes (end of file) when execve
// succeeds.
enum TChildStage : int32_t {
  kChildReady = 0,
  kChildSetupFailed = 1,        // a step of the engine's own set-up failed
  kChildRestrictionFailed = 2,  // the confinement (IChildRestriction) failed
  kChildWorkDirFailed = 3,      // the working folder cannot be entered
  kChildExecFailed = 4,         // execve failed
};

// The set-up steps, for the message of kChildSetupFailed.
enum TChildStep : int32_t {
  kStepDeathSignal,
  kStepSession,
  kStepSignals,
  kStepLimit,
  kStepStdio,
  kStepCloseFds,
  kStepNoNewPrivs,
  kStepFilter,
  kStepReport,
};
[[nodiscard]] const char* ChildStepName(int32_t step);

struct TChildReport {
  int32_t stage = kChildReady;
  int32_t step = 0;
  int32_t error = 0;  // errno
  int32_t resource = 0;  // the rlimit that failed, for kStepLimit
};

struct TChildLimit {
  int resource;
  rlim_t value;
};

struct TChildPlan {
  const char* path = nullptr;  // the program, in the TExecPathSlot
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdio[3] = {-1, -1, -1};  // descriptors for 0, 1, 2; -1 keeps ours
  const char* workdir = nullptr;  // nullptr keeps the grader's folder
  TChildLimit limits[8] = {};
  int limit_count = 0;
  int nice = 0;
  uint64_t ignored_signals = ~0ULL;  // bit n-1 set: signal n is ignored
  bool close_other_fds = true;
  const sock_fprog* filter = nullptr;  // nullptr: no filter
  bool filter_listener = false;        // the filter notifies; pass its listener
  TConfinementFilter* guard = nullptr;  // the base guard of a program in the job
  IChildRestriction* restriction = nullptr;
  pid_t parent = 0;
  int status_fd = -1;           // child's end of the status socket
  int release_fd = -1;          // child's end of the release pipe
  int parent_ends[2] = {-1, -1};  // the parent's ends, closed in the child
};

// Runs in the child after fork; never returns.
[[noreturn]] void RunChild(const TChildPlan& plan) noexcept;

}  // namespace zelkor
