#include "judge/confinement_filter.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/error.h"

namespace zelkor {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#else
#error "the confinement filter knows x86-64 and AArch64 only"
#endif

// System calls newer than the build machine's headers (numbers shared by
// every architecture since 5.1).
#ifndef __NR_pidfd_send_signal
#define __NR_pidfd_send_signal 424
#endif
#ifndef __NR_io_uring_setup
#define __NR_io_uring_setup 425
#define __NR_io_uring_enter 426
#define __NR_io_uring_register 427
#endif
#ifndef __NR_pidfd_getfd
#define __NR_pidfd_getfd 438
#endif
#ifndef __NR_fchmodat2
#define __NR_fchmodat2 452
#endif
#ifndef __NR_setxattrat
#define __NR_setxattrat 463
#endif
#ifndef __NR_removexattrat
#define __NR_removexattrat 466
#endif

constexpr uint32_t kNrOffset = offsetof(seccomp_data, nr);
constexpr uint32_t kArchOffset = offsetof(seccomp_data, arch);
// The low 32 bits of the first argument: pids are ints, and the kernel
// ignores the upper half.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr uint32_t kArg0LowOffset = offsetof(seccomp_data, args);
#else
constexpr uint32_t kArg0LowOffset = offsetof(seccomp_data, args) + 4;
#endif

constexpr unsigned kLoadWord = BPF_LD | BPF_W | BPF_ABS;
constexpr unsigned kJumpEq = BPF_JMP | BPF_JEQ | BPF_K;
constexpr unsigned kJumpGe = BPF_JMP | BPF_JGE | BPF_K;
constexpr unsigned kJumpGt = BPF_JMP | BPF_JGT | BPF_K;
constexpr unsigned kReturn = BPF_RET | BPF_K;

}  // namespace

// A label is a place in the program that jumps lead to; kNext is the
// instruction that follows the jump. Every jump goes forward.
int TConfinementFilter::NewLabel() {
  labels_.push_back(kUnbound);
  return static_cast<int>(labels_.size()) - 1;
}

void TConfinementFilter::Bind(int label) { labels_[static_cast<size_t>(label)] = program_.size(); }

void TConfinementFilter::Emit(unsigned short code, unsigned k) {
  program_.push_back(sock_filter{code, 0, 0, k});
}

void TConfinementFilter::Jump(unsigned short code, unsigned k, int if_true, int if_false) {
  jumps_.push_back({program_.size(), if_true, if_false});
  Emit(code, k);
}

void TConfinementFilter::ResolveJumps() {
  auto offset = [this](size_t at, int label) -> unsigned char {
    if (label == kNext) return 0;
    const size_t target = labels_[static_cast<size_t>(label)];
    if (target == kUnbound || target <= at || target - at - 1 > 255)
      throw Error("the confinement filter cannot be laid out");
    return static_cast<unsigned char>(target - at - 1);
  };
  for (const PendingJump& j : jumps_) {
    program_[j.at].jt = offset(j.at, j.if_true);
    program_[j.at].jf = offset(j.at, j.if_false);
  }
}

// A balanced decision tree over the sorted ranges of system-call numbers:
// the kernel emulates the filter for every number when it installs it (to
// cache the calls it always allows), so the path length of a number is what
// installing costs, and a tree keeps it near log2 of the rule count.
void TConfinementFilter::EmitTree(const std::vector<TRange>& ranges, size_t lo, size_t hi,
                                  int allow) {
  if (hi - lo == 1) {
    const TRange& r = ranges[lo];
    if (r.first == r.last) {
      Jump(kJumpEq, r.first, r.target, allow);
    } else {
      Jump(kJumpGe, r.first, kNext, allow);
      Jump(kJumpGt, r.last, allow, r.target);
    }
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  const int right = NewLabel();
  Jump(kJumpGe, ranges[mid].first, right, kNext);
  EmitTree(ranges, lo, mid, allow);
  Bind(right);
  EmitTree(ranges, mid, hi, allow);
}

TConfinementFilter::TConfinementFilter(TRules rules) : rules_(rules) {
  const int kill_process = NewLabel(), allow = NewLabel(), eacces = NewLabel(),
            eperm = NewLabel(), kill_rule = NewLabel(), pid_rule = NewLabel();
  std::vector<std::pair<uint32_t, int>> calls;
  auto add = [&calls](long nr, int target) { calls.emplace_back(static_cast<uint32_t>(nr), target); };

  if (rules_.confine) {
    add(__NR_socket, eacces);
    for (long nr : {__NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register}) add(nr, eperm);
    const long by_path[] = {
#ifdef __NR_chmod
        __NR_chmod,  __NR_chown,  __NR_lchown, __NR_utime, __NR_utimes, __NR_futimesat,
#endif
        __NR_fchmodat, __NR_fchmodat2, __NR_fchownat, __NR_utimensat,  __NR_setxattr,
        __NR_lsetxattr, __NR_removexattr, __NR_lremovexattr, __NR_setxattrat, __NR_removexattrat};
    for (long nr : by_path) add(nr, eperm);
    for (long nr : {__NR_add_key, __NR_request_key, __NR_keyctl, __NR_unshare, __NR_setns})
      add(nr, eperm);
  }
  if (rules_.guard_processes) {
    for (long nr : {__NR_ptrace, __NR_process_vm_readv, __NR_process_vm_writev, __NR_pidfd_getfd})
      add(nr, eperm);
  }
  if (rules_.guard_signals) {
    add(__NR_kill, kill_rule);
    for (long nr : {__NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo}) add(nr, pid_rule);
    add(__NR_tkill, eperm);
    add(__NR_pidfd_send_signal, eperm);
  }
  // Neighbouring numbers with the same outcome become one range.
  std::sort(calls.begin(), calls.end());
  std::vector<TRange> ranges;
  for (const auto& [nr, target] : calls) {
    if (!ranges.empty() && ranges.back().last + 1 == nr && ranges.back().target == target)
      ranges.back().last = nr;
    else
      ranges.push_back({nr, nr, target});
  }

  Emit(kLoadWord, kArchOffset);
  Jump(kJumpEq, kNativeArch, kNext, kill_process);
  Emit(kLoadWord, kNrOffset);
#if defined(__x86_64__)
  // x32 calls: the same numbers with bit 30 set.
  Jump(kJumpGe, 0x40000000U, kill_process, kNext);
#endif
  EmitTree(ranges, 0, ranges.size(), allow);

  // kill(own pid), kill(0) (its own process group), kill(-own pid) (the
  // group it leads); everything else is refused.
  Bind(kill_rule);
  Emit(kLoadWord, kArg0LowOffset);
  pid_slots_.push_back(program_.size());
  Jump(kJumpEq, 0, allow, kNext);
  Jump(kJumpEq, 0, allow, kNext);
  negative_pid_slots_.push_back(program_.size());
  Jump(kJumpEq, 0, allow, eperm);
  // tgkill and the queued signals: only to the run's own process.
  Bind(pid_rule);
  Emit(kLoadWord, kArg0LowOffset);
  pid_slots_.push_back(program_.size());
  Jump(kJumpEq, 0, allow, eperm);

  Bind(kill_process);
  Emit(kReturn, SECCOMP_RET_KILL_PROCESS);
  Bind(allow);
  Emit(kReturn, SECCOMP_RET_ALLOW);
  Bind(eacces);
  Emit(kReturn, SECCOMP_RET_ERRNO | EACCES);
  Bind(eperm);
  Emit(kReturn, SECCOMP_RET_ERRNO | EPERM);
  ResolveJumps();
}

int TConfinementFilter::InstallInChild() noexcept {
  const auto pid = static_cast<uint32_t>(syscall(SYS_getpid));
  for (size_t slot : pid_slots_) program_[slot].k = pid;
  for (size_t slot : negative_pid_slots_) program_[slot].k = 0U - pid;
  sock_fprog prog{static_cast<unsigned short>(program_.size()), program_.data()};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) return errno;
  return 0;
}

}  // namespace zelkor
