#pragma once
// Raw system-call filters that name the run's own process: the filter of a
// confined run, and the base guard of every program in the job.
//
// The base guard (TConfinementFilter::ProcessGuard()), in force for every
// program in the job whether security mode is on or off: no contestant's
// program ever needs another process, and the grader's account (root, often)
// reaches every process of that account.
//   ptrace, process_vm_readv/writev, pidfd_getfd
//                                  refused (EPERM): no stopping, reading,
//                                  writing or robbing another process;
//   kill/tgkill/rt_(tg)sigqueueinfo  only to the program's own process (or
//                                  its process group); tkill and
//                                  pidfd_send_signal refused. The program is
//                                  a single process there (no fork), so its
//                                  pid names all of it.
//
// The filter of a confined run: what Landlock cannot express.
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
// signal rules without allocating (it runs between fork and exec), laid out
// as a decision tree over the call numbers so that it installs quickly.
#include <linux/filter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelkor {

class TConfinementFilter {
 public:
  struct TRules {
    bool confine = false;          // sockets, io_uring, chmod by path, keys, namespaces
    bool guard_signals = false;    // signals only to the run's own process
    bool guard_processes = false;  // no ptrace, process_vm_* or pidfd_getfd
  };
  // Builds the program in the parent.
  explicit TConfinementFilter(TRules rules);
  // The confinement of a run; `guard_signals` adds the signal rules.
  explicit TConfinementFilter(bool guard_signals)
      : TConfinementFilter(TRules{.confine = true, .guard_signals = guard_signals}) {}
  // The base guard of every program in the job.
  [[nodiscard]] static TConfinementFilter ProcessGuard() {
    return TConfinementFilter(TRules{.guard_signals = true, .guard_processes = true});
  }

  // In the child: puts the child's pid into the signal rules and installs
  // the filter. no_new_privs must be set. Returns 0 or an errno value.
  [[nodiscard]] int InstallInChild() noexcept;

  bool guards_signals() const { return rules_.guard_signals; }

 private:
  static constexpr int kNext = -1;
  static constexpr size_t kUnbound = ~size_t{0};
  struct PendingJump {
    size_t at;
    int if_true, if_false;  // labels, or kNext
  };
  // Consecutive system-call numbers first..last that lead to one label.
  struct TRange {
    uint32_t first, last;
    int target;
  };

  int NewLabel();
  void Bind(int label);
  void Emit(unsigned short code, unsigned k);
  void Jump(unsigned short code, unsigned k, int if_true, int if_false);
  void EmitTree(const std::vector<TRange>& ranges, size_t lo, size_t hi, int allow);
  void ResolveJumps();

  TRules rules_;
  std::vector<sock_filter> program_;
  std::vector<size_t> labels_;
  std::vector<PendingJump> jumps_;
  // Instructions whose constant is the pid, and those whose constant is -pid.
  std::vector<size_t> pid_slots_;
  std::vector<size_t> negative_pid_slots_;
};

}  // namespace zelkor
