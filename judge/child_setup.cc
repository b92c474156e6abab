// The child side of a run. Only async-signal-safe calls (plain system calls)
// from here to execve: the grader may have other threads whose locks the
// fork copied in a locked state.
#include "judge/child_setup.h"

#include "judge/confinement_filter.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zelkor {
namespace {

// Sends the report in one piece, with a descriptor attached when fd >= 0.
void Report(const TChildPlan& plan, TChildReport report, int fd = -1) {
  iovec data{&report, sizeof report};
  msghdr msg{};
  msg.msg_iov = &data;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    __builtin_memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t n;
  do {
    n = sendmsg(plan.status_fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
}

[[noreturn]] void Fail(const TChildPlan& plan, TChildStage stage, TChildStep step, int err,
                       int resource = 0) {
  Report(plan, TChildReport{stage, step, err, resource});
  _exit(127);
}

// An ignored signal survives execve (a grader started with SIGPIPE or
// SIGINT ignored would pass that on), and so does the signal mask; handlers
// are reset by execve itself. Every program starts from the defaults.
int ResetSignals(uint64_t ignored) {
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return errno;
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG && sig <= 64; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP || !(ignored & (1ULL << (sig - 1)))) continue;
    // The C library reserves a few real-time signals and refuses them;
    // they are not ours to reset.
    (void)sigaction(sig, &dfl, nullptr);
  }
  return 0;
}

void SetUpStdio(const TChildPlan& plan) {
  for (int target = 0; target < 3; ++target) {
    const int fd = plan.stdio[target];
    if (fd < 0) continue;
    // The parent placed every descriptor at 3 or above, so dup2 always
    // makes a fresh descriptor without close-on-exec.
    if (dup2(fd, target) < 0) Fail(plan, kChildSetupFailed, kStepStdio, errno);
  }
}

}  // namespace

const char* ChildStepName(int32_t step) {
  switch (step) {
    case kStepDeathSignal: return "prctl(PR_SET_PDEATHSIG)";
    case kStepSession: return "setsid";
    case kStepSignals: return "sigprocmask";
    case kStepLimit: return "setrlimit";
    case kStepStdio: return "dup2 of a standard stream";
    case kStepCloseFds: return "close_range";
    case kStepNoNewPrivs: return "prctl(PR_SET_NO_NEW_PRIVS)";
    case kStepFilter: return "seccomp(SECCOMP_SET_MODE_FILTER)";
    case kStepReport: return "write to the status socket";
    default: return "set-up";
  }
}

void RunChild(const TChildPlan& plan) noexcept {
  // The parent's ends: holding the release pipe's write end would keep the
  // child waiting for ever if the parent died.
  close(plan.parent_ends[0]);
  close(plan.parent_ends[1]);

  // Die with the grader, and do not miss a death that came before this.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(plan, kChildSetupFailed, kStepDeathSignal, errno);
  if (getppid() != plan.parent) _exit(127);

  // Own session and process group: no controlling terminal, and the whole
  // group can be killed at once when the run ends.
  if (setsid() < 0) Fail(plan, kChildSetupFailed, kStepSession, errno);
  if (const int err = ResetSignals(plan.ignored_signals)) Fail(plan, kChildSetupFailed, kStepSignals, err);

  // Core dumps off, the stack, the output cap and the memory limits.
  for (int i = 0; i < plan.limit_count; ++i) {
    const rlimit value{plan.limits[i].value, plan.limits[i].value};
    if (setrlimit(plan.limits[i].resource, &value) != 0)
      Fail(plan, kChildSetupFailed, kStepLimit, errno, plan.limits[i].resource);
  }
  // The priority class; raising it again after the grader lowered its own
  // needs a privilege, and a program that runs a little nicer is no fault.
  (void)setpriority(PRIO_PROCESS, 0, plan.nice);

  SetUpStdio(plan);
  // Every other descriptor of the grader is closed when execve succeeds
  // (close-on-exec keeps the status pipe working until then).
  if (plan.close_other_fds && syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    Fail(plan, kChildSetupFailed, kStepCloseFds, errno);

  if (plan.workdir && chdir(plan.workdir) != 0) Fail(plan, kChildWorkDirFailed, kStepSession, errno);

  // The confinement goes after the engine's limits and before its filter, so
  // the filter cannot block what the confinement needs to install.
  if (plan.restriction) {
    if (const int err = plan.restriction->ApplyInChild())
      Fail(plan, kChildRestrictionFailed, kStepReport, err);
    // The confinement may have given the child a file-system view of its
    // own: the working folder is entered again by its path in that view.
    if (plan.workdir && chdir(plan.workdir) != 0) Fail(plan, kChildWorkDirFailed, kStepSession, errno);
  }
  int listener = -1;
  if (plan.filter) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail(plan, kChildSetupFailed, kStepNoNewPrivs, errno);
    const long flags = plan.filter_listener ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    const long r = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, plan.filter);
    if (r < 0) Fail(plan, kChildSetupFailed, kStepFilter, errno);
    // The listener is close-on-exec; the parent keeps its own copy.
    if (plan.filter_listener) listener = static_cast<int>(r);
  }

  // The base guard: other processes are out of the program's reach.
  if (plan.guard) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail(plan, kChildSetupFailed, kStepNoNewPrivs, errno);
    if (const int err = plan.guard->InstallInChild()) Fail(plan, kChildSetupFailed, kStepFilter, err);
  }

  // Prepared: wait for the release. End of file means the parent gave up.
  Report(plan, TChildReport{}, listener);
  char go = 0;
  ssize_t n;
  do {
    n = read(plan.release_fd, &go, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) _exit(127);

  execve(plan.path, plan.argv, plan.envp);
  Fail(plan, kChildExecFailed, kStepReport, errno);
}

}  // namespace zelkor
