#include "judge/confinement_filter.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
constexpr unsigned kReturn = BPF_RET | BPF_K;

}  // namespace

void TConfinementFilter::Emit(unsigned short code, unsigned jt, unsigned jf, unsigned k) {
  program_.push_back(sock_filter{code, static_cast<unsigned char>(jt),
                                 static_cast<unsigned char>(jf), k});
}

// nr == call ? return ERRNO(err) : go on.
void TConfinementFilter::EmitRefusal(long nr, int err) {
  Emit(kJumpEq, 0, 1, static_cast<unsigned>(nr));
  Emit(kReturn, 0, 0, SECCOMP_RET_ERRNO | static_cast<unsigned>(err));
}

// nr == call ? (first argument is the run's pid [or 0 or -pid] ? allow :
// EPERM) : go on. The block is laid out so that every jump is forward.
void TConfinementFilter::EmitSignalRule(long nr, bool process_group_too) {
  const unsigned body = process_group_too ? 6 : 4;
  Emit(kJumpEq, 0, body, static_cast<unsigned>(nr));
  Emit(kLoadWord, 0, 0, kArg0LowOffset);
  if (process_group_too) {
    pid_slots_.push_back(program_.size());
    Emit(kJumpEq, 3, 0, 0);  // kill(own pid)
    Emit(kJumpEq, 2, 0, 0);  // kill(0): its own process group
    negative_pid_slots_.push_back(program_.size());
    Emit(kJumpEq, 1, 0, 0);  // kill(-own pid): the group it leads
  } else {
    pid_slots_.push_back(program_.size());
    Emit(kJumpEq, 1, 0, 0);
  }
  Emit(kReturn, 0, 0, SECCOMP_RET_ERRNO | EPERM);
  Emit(kReturn, 0, 0, SECCOMP_RET_ALLOW);
}

TConfinementFilter::TConfinementFilter(bool guard_signals) : guard_signals_(guard_signals) {
  Emit(kLoadWord, 0, 0, kArchOffset);
  Emit(kJumpEq, 1, 0, kNativeArch);
  Emit(kReturn, 0, 0, SECCOMP_RET_KILL_PROCESS);
  Emit(kLoadWord, 0, 0, kNrOffset);
#if defined(__x86_64__)
  // x32 calls: the same numbers with bit 30 set.
  Emit(kJumpGe, 0, 1, 0x40000000U);
  Emit(kReturn, 0, 0, SECCOMP_RET_KILL_PROCESS);
#endif

  EmitRefusal(__NR_socket, EACCES);
  for (long nr : {__NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register})
    EmitRefusal(nr, EPERM);
  const long by_path[] = {
#ifdef __NR_chmod
      __NR_chmod,  __NR_chown,  __NR_lchown, __NR_utime, __NR_utimes, __NR_futimesat,
#endif
      __NR_fchmodat, __NR_fchmodat2, __NR_fchownat, __NR_utimensat,  __NR_setxattr,
      __NR_lsetxattr, __NR_removexattr, __NR_lremovexattr, __NR_setxattrat, __NR_removexattrat};
  for (long nr : by_path) EmitRefusal(nr, EPERM);
  for (long nr : {__NR_add_key, __NR_request_key, __NR_keyctl, __NR_unshare, __NR_setns})
    EmitRefusal(nr, EPERM);

  if (guard_signals_) {
    EmitSignalRule(__NR_kill, true);
    EmitSignalRule(__NR_tgkill, false);
    EmitSignalRule(__NR_rt_sigqueueinfo, false);
    EmitSignalRule(__NR_rt_tgsigqueueinfo, false);
    EmitRefusal(__NR_tkill, EPERM);
    EmitRefusal(__NR_pidfd_send_signal, EPERM);
  }
  Emit(kReturn, 0, 0, SECCOMP_RET_ALLOW);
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
