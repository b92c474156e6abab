#pragma once
// The system-call filter of a confined run: what Landlock cannot express.
//
//   socket()                       refused (EACCES) for every family. TCP is
//                                  also closed by Landlock where the kernel
//                                  has it, but UDP, raw, netlink and UNIX
//                                  sockets are not: a UNIX socket reaches
//                                  local daemons (and the grader's own
//                                  single-instance socket) by path, which
//                                  Landlock does not check. socketpair()
//                                  stays allowed: it reaches nobody.
//   io_uring_*                     refused: its requests can open sockets
//                                  without the socket() system call.
//   chmod/chown/xattr/utime by path  refused: Landlock does not check them,
//                                  and a run under the grader's own account
//                                  could otherwise change the mode, owner or
//                                  times of any file of that account.
//   add_key/request_key/keyctl     refused: the account's kernel key rings.
//   unshare/setns                  refused: no new namespaces.
//   kill/tgkill/rt_(tg)sigqueueinfo  only to the run's own process (or its
//                                  process group) when the kernel lacks
//                                  Landlock signal scoping; tkill and
//                                  pidfd_send_signal are refused then.
//   another architecture's calls   kill the process (the x32 and 32-bit
//                                  entry points have other numbers).
//
// The program is raw BPF so that the child can write its own pid into the
// signal rules without allocating (it runs between fork and exec).
#include <linux/filter.h>

#include <cstddef>
#include <vector>

namespace zelkor {

class TConfinementFilter {
 public:
  // Builds the program in the parent; `guard_signals` adds the signal rules.
  explicit TConfinementFilter(bool guard_signals);

  // In the child: puts the child's pid into the signal rules and installs
  // the filter. no_new_privs must be set. Returns 0 or an errno value.
  [[nodiscard]] int InstallInChild() noexcept;

  bool guards_signals() const { return guard_signals_; }

 private:
  void Emit(unsigned short code, unsigned jt, unsigned jf, unsigned k);
  void EmitRefusal(long nr, int err);
  void EmitSignalRule(long nr, bool process_group_too);

  bool guard_signals_;
  std::vector<sock_filter> program_;
  // Instructions whose constant is the pid, and those whose constant is -pid.
  std::vector<size_t> pid_slots_;
  std::vector<size_t> negative_pid_slots_;
};

}  // namespace zelkor
