// Theory of operation
// ===================
//
// One run of TExecEngine::Execute, in the order things happen:
//
// Parent, Prepare
//   The outcome is cleared, the job's memory limit is written from MemLimit
//   (0: none, whatever the run before had), and the redirection files are
//   opened (missing folders of output paths created); one that cannot be
//   opened ends the run as the engine's fault. Every descriptor the child
//   will use is placed at 3 or above and carries close-on-exec, so nothing
//   leaks into other children.
//
// Parent, Start
//   Cmd is split into arguments by the rules of SplitCommandLine; no shell
//   ever sees it, so no text of a command line can run anything but the
//   named program with those arguments. AppName is made absolute against the
//   grader's current folder (it is never looked up on PATH) and copied into
//   the engine's TExecPathSlot. The environment is the grader's current one
//   without DISPLAY, WAYLAND_DISPLAY, XAUTHORITY and DBUS_SESSION_BUS_ADDRESS,
//   so no program reaches the user's display or session bus. The limits and,
//   for a child in the job, the system-call filter (judge/process_filter.cc)
//   are prepared here as plain data: between fork and execve the child may
//   not allocate. The restriction's Prepare() runs, a close-on-exec status
//   socket (child to parent) and release pipe (parent to child) are made,
//   and the grader forks.
//
// Child (judge/child_setup.cc), each step checked, a failure reported on the
// status pipe with the step and errno:
//   PR_SET_PDEATHSIG     the child dies with the grader
//   setsid               own session and process group, no terminal
//   signals              default dispositions, empty mask
//   rlimits              no core dumps; a 63 MiB stack; RLIMIT_FSIZE = the
//                        output cap + 1 (the cap itself may be written); in
//                        the job under a memory limit the backstop
//                        RLIMIT_DATA = the limit + thread allowance and
//                        RLIMIT_AS = that + stack + code and reservation
//                        allowances (see TJobObject); the limit itself is
//                        measured
//   priority             the nice value of Priority
//   stdio                dup2 of the redirections; other descriptors closed
//                        at execve unless InheritHandles
//   chdir                WorkingDir (a failure is "cannot execute")
//   restriction          IChildRestriction::ApplyInChild (the program's own
//                        file-system view, user switch, Landlock, its own
//                        filter); then WorkingDir is entered again, by its
//                        path in the view the restriction may have made
//   filter               no_new_privs, then the engine's filter; for a
//                        child in the job it has a notification listener
//   guard                for a child in the job, last: the base guard that
//                        keeps other processes out of its reach
//   report ready (with the listener attached), block on the release pipe,
//   execve.
//
// Parent
//   Reads "ready" (or the failure), takes StartTime from the monotonic
//   clock, writes the release byte and reads the status socket again: end of
//   file means execve succeeded (the socket is close-on-exec), a report means
//   it failed and the run ends with that errno, as a program that cannot be
//   started. So the child has every limit in place before the program's
//   first instruction, and StartTime is the moment it was released.
//
// Parent, Wait
//   ppoll on a pidfd of the child with the time left until the deadline (no
//   sleeping in a loop; the pump shortens each wait to PumpInterval), and on
//   the listener. A program in the job that calls exit_group (or exit) waits
//   for the listener: the engine reads its peak resident set from /proc
//   while its memory still exists and lets the call go on (the kernel's own
//   maximum would also count the grader's memory that the fork copied). The
//   listener also answers the program's reading of its stack limit with the
//   thread stack size, and counts the disk space fallocate reserves. When the
//   pidfd becomes readable the child has ended: RunningTime is taken, the
//   whole process group is killed (leftovers of a compiler), and wait4 reaps
//   the child with its resource usage (CPU time). When the deadline passes
//   first, the peak is read from the live child, the outcome is -2, and the
//   child is still alive; Cleanup ends it. A program that ended with a
//   measured peak above its memory limit ends as "Memory Limit Exceeded",
//   whatever its own end was.
//
// Parent, Cleanup (after every Start)
//   SIGKILL to the process group while the child is not yet reaped (a zombie
//   leader keeps the group's number from being reused), SIGKILL through the
//   pidfd, then wait4. Nothing of the child survives Execute. All
//   descriptors of the run are closed.
//
// Faults of the engine or of the restriction end the run with -1 and a
// message that names the failed step; they are never reported as the
// program's fault.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "judge/child_setup.h"
#include "judge/confinement_filter.h"
#include "judge/exec_routines.h"
#include "judge/process_filter.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

// Called through syscall(): the C library's header lacks C linkage.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Moves a descriptor to 3 or above (keeping close-on-exec), so that the
// child's dup2 onto 0, 1 or 2 never meets itself.
UniqueFd AboveStdio(UniqueFd fd) {
  if (!fd.Valid() || fd.Get() > 2) return fd;
  const int moved = fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) ThrowErrno("fcntl(F_DUPFD_CLOEXEC)");
  return UniqueFd(moved);
}

// Opens one redirection target. A missing folder of the path is created
// first. A file that cannot be opened throws Error naming it: running the
// program with another stream (nothing to read, nowhere to write) would
// turn the grader's fault into a wrong answer of the program.
UniqueFd OpenRedirectFile(const std::string& path, bool for_output) {
  const int flags = (for_output ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  int fd = open(path.c_str(), flags, 0644);
  const size_t slash = path.rfind('/');
  if (fd < 0 && errno == ENOENT && for_output && slash != std::string::npos && slash > 0) {
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, slash), ec);
    fd = open(path.c_str(), flags, 0644);
  }
  if (fd < 0)
    ThrowErrno(std::string("Cannot open the ") + (for_output ? "output" : "input") + " redirection file \"" +
               path + "\"");
  return AboveStdio(UniqueFd(fd));
}

int NiceOf(uint32_t priority) {
  switch (priority) {
    case IDLE_PRIORITY_CLASS: return 19;
    case BELOW_NORMAL_PRIORITY_CLASS: return 10;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -20;
    default: return 0;
  }
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::string& room, const std::string& temp_dir) {
  std::string path = GetEnvVar("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  return {
      "PATH=" + path,
      "HOME=" + room,
      "TMPDIR=" + (temp_dir.empty() ? room : temp_dir),
      // One locale for every run: messages and the default text encoding
      // of a runtime do not depend on who started the grader.
      "LANG=C.UTF-8",
  };
}

namespace {

std::string AbsoluteProgramPath(const std::string& app) {
  if (app.empty() || app[0] == '/') return app;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) ThrowErrno("getcwd");
  return std::string(cwd) + "/" + app;
}

const char* RlimitName(int resource) {
  switch (resource) {
    case RLIMIT_CORE: return "RLIMIT_CORE";
    case RLIMIT_STACK: return "RLIMIT_STACK";
    case RLIMIT_FSIZE: return "RLIMIT_FSIZE";
    case RLIMIT_DATA: return "RLIMIT_DATA";
    case RLIMIT_AS: return "RLIMIT_AS";
    case RLIMIT_NOFILE: return "RLIMIT_NOFILE";
    default: return "rlimit";
  }
}

// The signals this process ignores (SigIgn of /proc/self/status): the only
// dispositions besides the default that survive execve. All of them when
// the file cannot be read, so the child then resets everything.
uint64_t IgnoredSignals() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ~0ULL;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return ~0ULL;
  buf[n] = '\0';
  const char* line = std::strstr(buf, "\nSigIgn:");
  return line ? std::strtoull(line + 8, nullptr, 16) : ~0ULL;
}

// Reads one report and the descriptor that came with it; false on end of
// file.
bool ReadReport(int fd, TChildReport& report, UniqueFd* attached = nullptr) {
  iovec data{&report, sizeof report};
  msghdr msg{};
  msg.msg_iov = &data;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) ThrowErrno("read from the child's status socket");
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int received = -1;
    std::memcpy(&received, CMSG_DATA(c), sizeof received);
    UniqueFd owned(received);
    if (attached) *attached = std::move(owned);
  }
  if (n == 0) return false;
  if (static_cast<size_t>(n) != sizeof report) throw Error("The child process sent a broken status report");
  return true;
}

// The peak resident set of a live process or thread (VmHWM: private,
// file-backed and shared pages together), in bytes, and the process it
// belongs to; a peak of 0 when it cannot be read.
struct TProcessPeak {
  pid_t process = 0;
  uint64_t bytes = 0;
};
TProcessPeak PeakResidentSet(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return {};
  buf[n] = '\0';
  const char* tgid = std::strstr(buf, "\nTgid:");
  const char* hwm = std::strstr(buf, "\nVmHWM:");
  if (!tgid || !hwm) return {};
  return {static_cast<pid_t>(std::strtol(tgid + 6, nullptr, 10)), std::strtoull(hwm + 7, nullptr, 10) * 1024};
}

// One of the bound messages: the command, then the bound.
std::string FormatBoundMessage(const char* format, const std::string& cmd, uint64_t bound) {
  char msg[PATH_MAX + 256];
  std::snprintf(msg, sizeof msg, format, cmd.c_str(), static_cast<unsigned long long>(bound));
  return msg;
}

// The grader's own peak resident set: a figure of the kernel's for a child
// that is not above it may be only the copy the fork made of the grader.
uint64_t OwnPeakResidentSet() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return static_cast<uint64_t>(self.ru_maxrss) * 1024;
}

}  // namespace

// Descriptors and argument storage of the current run.
struct TExecEngine::RunState {
  UniqueFd stdio[3];
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::vector<std::string> env;
  std::vector<char*> envp;
  UniqueFd pidfd;
  UniqueFd status;    // parent's end of the status socket
  UniqueFd release;   // parent's write end of the release pipe
  UniqueFd listener;  // notifications of the program's filter
  // VmHWM of each process of the program, read when it left or at the
  // time-out.
  std::map<pid_t, uint64_t> peaks;
  uint64_t counted_peak = 0;  // the figure compared with the memory limit
  uint64_t reserved = 0;      // bytes fallocate reserved during the run
  bool reserve_refused = false;
  std::string room_overflow;  // why the watched folder went past a bound
  bool reaped = false;
  int status_word = 0;
  timespec start_realtime{};
  std::string workdir;  // the child's current folder, for the output check
};

TExecEngine::TExecEngine() : FJob(std::make_unique<TJobObject>()) {
  SetCmd("");
  Reset();
}

TExecEngine::~TExecEngine() {
  // An engine destroyed in the middle of a run (an exception from a
  // handler) still leaves nothing behind.
  if (FRun && FPid > 0) KillGroupAndReap();
}

void TExecEngine::SetCmd(const std::string& value) {
  TParsedCommand parsed = ParseCommand(value);
  FCmd = std::move(parsed.Cmd);
  FAppName = std::move(parsed.AppName);
  FWorkingDir = std::move(parsed.WorkingDir);
}

void TExecEngine::Reset() {
  FOutcome = eoExited;
  FExitCode = 0;
  FExitCodeMsg.clear();
}

void TExecEngine::Notify(TExecEngineState state) {
  if (FOnNotify) FOnNotify(*this, state);
}

void TExecEngine::Execute() {
  try {
    Prepare();
  } catch (const std::exception& e) {
    SetOutcome(eoEngineFault, -1, e.what());
    FRun.reset();
    return;
  }
  try {
    if (Start()) Wait();
  } catch (const std::exception& e) {
    SetOutcome(eoEngineFault, -1, e.what());
  }
  Cleanup();
}

void TExecEngine::Prepare() {
  Reset();
  FRunningTime = 0;
  FCpuTime = 0;
  FPeakMemory = 0;
  // Written on every run, so that no run inherits the memory limit of the
  // run before it.
  TJobObjectExtendedLimitInformation info = FJob->LimitInfo();
  if (FMemLimit == 0 || FMemLimit == kNoMemoryLimit) {
    info.ProcessMemoryLimit = 0;
    info.LimitFlags &= ~JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  } else {
    info.ProcessMemoryLimit = FMemLimit;
    info.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  }
  FJob->SetLimitInfo(info);
  FRun = std::make_unique<RunState>();
  OpenRedirections();
}

void TExecEngine::OpenRedirections() {
  if (!FFileInp.empty()) FRun->stdio[0] = OpenRedirectFile(FFileInp, false);
  if (!FFileOut.empty()) FRun->stdio[1] = OpenRedirectFile(FFileOut, true);
  if (!FFileErr.empty()) {
    // Output and error into one file share one descriptor, so that neither
    // overwrites the other.
    if (FFileErr == FFileOut) {
      const int fd = fcntl(FRun->stdio[1].Get(), F_DUPFD_CLOEXEC, 3);
      if (fd < 0) ThrowErrno("fcntl(F_DUPFD_CLOEXEC)");
      FRun->stdio[2] = UniqueFd(fd);
    } else {
      FRun->stdio[2] = OpenRedirectFile(FFileErr, true);
    }
  }
}

bool TExecEngine::Start() {
  Notify(eesStart);
  RunState& run = *FRun;
  if (!FSlot) {
    FSlot = std::make_unique<TExecPathSlot>();
    FFilters = std::make_unique<TFilterCache>(FSlot->Address());
    FGuard = std::make_unique<TConfinementFilter>(TConfinementFilter::ProcessGuard());
  }

  run.args = SplitCommandLine(FCmd);
  if (run.args.empty()) run.args.push_back(FAppName);
  for (std::string& a : run.args) run.argv.push_back(a.data());
  run.argv.push_back(nullptr);
  run.workdir = FWorkingDir;
  if (run.workdir.empty()) run.workdir = std::filesystem::current_path().string();
  run.env = ChildEnvironment(run.workdir, FChildTempDir);
  for (std::string& e : run.env) run.envp.push_back(e.data());
  run.envp.push_back(nullptr);

  TChildPlan plan;
  plan.path = FSlot->Store(AbsoluteProgramPath(FAppName));
  plan.argv = run.argv.data();
  plan.envp = run.envp.data();
  for (int i = 0; i < 3; ++i) plan.stdio[i] = run.stdio[i].Get();
  if (!FWorkingDir.empty()) plan.workdir = FWorkingDir.c_str();

  auto add_limit = [&plan](int resource, rlim_t value) { plan.limits[plan.limit_count++] = {resource, value}; };
  add_limit(RLIMIT_CORE, 0);
  add_limit(RLIMIT_STACK, FStackLimit);
  // One byte past the cap: a file of exactly the cap is allowed, and the
  // byte beyond it shows that the program wrote more.
  add_limit(RLIMIT_FSIZE, FOutputLimit ? FOutputLimit + 1 : RLIM_INFINITY);
  TFilterRules rules;
  if (FRunInJob) {
    const TJobObjectExtendedLimitInformation& job = FJob->LimitInfo();
    const uint64_t mem = job.ProcessMemoryLimit;
    if ((job.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) && mem != 0 && mem != kNoMemoryLimit) {
      // The backstop; the verdict is the measured peak (CheckMemory).
      const uint64_t data = mem + TJobObject::kThreadAllowance;
      add_limit(RLIMIT_DATA, data);
      add_limit(RLIMIT_AS, data + FStackLimit + TJobObject::kCodeAllowance + TJobObject::kReserveAllowance);
      rules.memory = true;
    }
    if (FOpenFileLimit) add_limit(RLIMIT_NOFILE, FOpenFileLimit);
    rules.single_process = (job.LimitFlags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS) != 0;
    rules.exit_notify = true;
    rules.stack_notify = FThreadStackSize != 0 && FThreadStackSize < FStackLimit;
    rules.fallocate_notify = FOutputLimit != 0;
    plan.guard = FGuard.get();
  }
  plan.filter = FFilters->Get(rules);
  plan.filter_listener = rules.exit_notify;
  plan.nice = NiceOf(FPriority);
  plan.ignored_signals = IgnoredSignals();
  plan.close_other_fds = !FInheritHandles;
  plan.restriction = FRestriction;
  if (FRestriction) FRestriction->Prepare();

  int status_pipe[2], release_pipe[2];
  // A socket, so that the ready report can carry the listener descriptor.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, status_pipe) != 0) ThrowErrno("socketpair");
  UniqueFd status_read(status_pipe[0]), status_write(status_pipe[1]);
  if (pipe2(release_pipe, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  UniqueFd release_read(release_pipe[0]), release_write(release_pipe[1]);
  status_read = AboveStdio(std::move(status_read));
  status_write = AboveStdio(std::move(status_write));
  release_read = AboveStdio(std::move(release_read));
  release_write = AboveStdio(std::move(release_write));
  plan.status_fd = status_write.Get();
  plan.release_fd = release_read.Get();
  plan.parent_ends[0] = status_read.Get();
  plan.parent_ends[1] = release_write.Get();
  plan.parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork");
  if (pid == 0) RunChild(plan);
  FPid = pid;
  status_write.Reset();
  release_read.Reset();
  run.status = std::move(status_read);
  run.release = std::move(release_write);
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) ThrowErrno("pidfd_open");
  run.pidfd = UniqueFd(pidfd);

  TChildReport report;
  if (!ReadReport(run.status.Get(), report, &run.listener)) throw Error("The child process ended while it was being prepared");
  if (report.stage == kChildWorkDirFailed) {
    SetOutcome(eoNoWorkingDir, report.error, FormatCannotExecuteMsg(FCmd, report.error));
    return false;
  }
  if (report.stage == kChildRestrictionFailed)
    throw Error(ErrnoText("The confinement of the child process failed", report.error));
  if (report.stage != kChildReady) {
    std::string step = ChildStepName(report.step);
    if (report.step == kStepLimit) step += std::string(" ") + RlimitName(report.resource);
    throw Error(ErrnoText("Cannot prepare the child process: " + step, report.error));
  }

  // Release the child: from here on the program runs.
  FStartTime = MonotonicNs();
  // The clock the kernel stamps file times with, so that a file written
  // after the release never looks older than the release.
  clock_gettime(CLOCK_REALTIME_COARSE, &run.start_realtime);
  const char go = 1;
  ssize_t n;
  do {
    n = write(run.release.Get(), &go, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ThrowErrno("write to the child's release pipe");
  run.release.Reset();
  if (ReadReport(run.status.Get(), report)) {
    SetOutcome(eoNotStarted, report.error, FormatCannotExecuteMsg(FCmd, report.error));
    return false;
  }
  return true;
}

void TExecEngine::Wait() {
  Notify(eesExecuting);
  const int64_t deadline = FTimeLimit == INFINITE ? -1 : FStartTime + int64_t{FTimeLimit} * 1000000;
  if (!WaitForExit(deadline)) {
    // The child is still running; Cleanup ends it.
    SetOutcome(eoTimeLimit, -2, kTimeLimitExceededMsg);
  } else {
    KillGroupAndReap();
    RecordExit(FRun->status_word);
    CheckMemory();
  }
  Notify(eesFinish);
}

bool TExecEngine::WaitForExit(int64_t deadline) {
  const int64_t pump_ns = int64_t{FPumpInterval ? FPumpInterval : 1} * 1000000;
  const bool watch_room = FRoomFileLimit != 0;
  const int64_t room_ns = int64_t{FRoomCheckInterval ? FRoomCheckInterval : 1} * 1000000;
  int64_t next_room_check = FStartTime + room_ns;
  for (;;) {
    int64_t now = MonotonicNs();
    int64_t wait_ns = -1;
    if (deadline >= 0) {
      if (now >= deadline) {
        FRunningTime = static_cast<long double>(now - FStartTime) / 1e9L;
        RecordPeakOf(FPid);  // still alive: its own figure
        return false;
      }
      wait_ns = deadline - now;
    }
    if (FOnPump) wait_ns = wait_ns < 0 ? pump_ns : std::min(wait_ns, pump_ns);
    if (watch_room) {
      if (now >= next_room_check) {
        // Past a bound of its folder: the program is stopped now, before
        // it fills the disk, and the run ends as its output limit.
        FRun->room_overflow = RoomOverflow();
        if (!FRun->room_overflow.empty()) {
          FRunningTime = static_cast<long double>(now - FStartTime) / 1e9L;
          RecordPeakOf(FPid);
          return true;
        }
        next_room_check = now + room_ns;
      }
      const int64_t until_check = next_room_check - now;
      wait_ns = wait_ns < 0 ? until_check : std::min(wait_ns, until_check);
    }
    pollfd pfd[2] = {{FRun->pidfd.Get(), POLLIN, 0}, {FRun->listener.Get(), POLLIN, 0}};
    const nfds_t count = FRun->listener.Valid() ? 2 : 1;
    timespec ts{static_cast<time_t>(wait_ns / 1000000000), static_cast<long>(wait_ns % 1000000000)};
    const int r = ppoll(pfd, count, wait_ns < 0 ? nullptr : &ts, nullptr);
    now = MonotonicNs();
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("ppoll on the child's pidfd");
    }
    if (pfd[0].revents) {
      FRunningTime = static_cast<long double>(now - FStartTime) / 1e9L;
      return true;
    }
    if (count == 2 && (pfd[1].revents & POLLIN)) {
      AnswerNotification();
      continue;
    }
    if (count == 2 && pfd[1].revents) FRun->listener.Reset();  // hung up: no more notifications
    if (deadline >= 0 && now >= deadline) {
      FRunningTime = static_cast<long double>(now - FStartTime) / 1e9L;
      RecordPeakOf(FPid);  // still alive: its own figure
      return false;
    }
    if (FOnPump && !FOnPump()) throw Error(kRunStoppedMsg);
  }
}

// A call the program's filter hands to the engine (see
// judge/process_filter.cc): exit_group or exit, whose memory is still
// there to be measured; a reading of its stack limit; a reservation of disk
// space. The call goes on unless the answer says otherwise.
void TExecEngine::AnswerNotification() {
  const int fd = FRun->listener.Get();
  seccomp_notif request{};
  if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
    // ENOENT: the caller died meanwhile. Any other failure (the listener
    // was hung up) ends the notifications; the pidfd still tells the end.
    if (errno != ENOENT && errno != EINTR) FRun->listener.Reset();
    return;
  }
  seccomp_notif_resp response{};
  response.id = request.id;
  response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  switch (request.data.nr) {
    case SYS_exit_group:
    case SYS_exit:
      RecordPeakOf(static_cast<pid_t>(request.pid));
      break;
    case SYS_getrlimit:
    case SYS_prlimit64:
      if (AnswerStackQuery(request)) response.flags = 0;  // answered: val 0, no error
      break;
    case SYS_fallocate:
      // Every reservation counts, also one past the end of a file that
      // leaves its size (and so the file size limit) untouched.
      FRun->reserved += request.data.args[3];
      if (FRun->reserved > FOutputLimit) {
        FRun->reserve_refused = true;
        response.flags = 0;
        response.error = -ENOSPC;
      }
      break;
  }
  // ENOENT: the caller was killed while it waited; nothing to answer.
  if (ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && errno != ENOENT)
    ThrowErrno("answer to the child's notification");
}

// The program reads its own stack limit: tell it ThreadStackSize as the
// soft limit (its hard limit stays true). True when the answer was
// written into the program's memory; false lets the call read the truth.
bool TExecEngine::AnswerStackQuery(const seccomp_notif& request) {
  const uint64_t where = request.data.nr == SYS_getrlimit ? request.data.args[1] : request.data.args[3];
  if (where == 0) return false;
  // The caller is still waiting, so its pid still names it.
  uint64_t id = request.id;
  if (ioctl(FRun->listener.Get(), SECCOMP_IOCTL_NOTIF_ID_VALID, &id) != 0) return false;
  const rlimit answer{FThreadStackSize, FStackLimit};
  iovec local{const_cast<rlimit*>(&answer), sizeof answer};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(where)), sizeof answer};
  return process_vm_writev(static_cast<pid_t>(request.pid), &local, 1, &remote, 1, 0) ==
         static_cast<ssize_t>(sizeof answer);
}

void TExecEngine::RecordPeakOf(pid_t pid) {
  const TProcessPeak peak = PeakResidentSet(pid);
  if (peak.bytes == 0) return;
  uint64_t& known = FRun->peaks[peak.process];
  known = std::max(known, peak.bytes);
}

void TExecEngine::KillGroupAndReap() {
  if (FPid <= 0 || FRun->reaped) return;
  // The group first: the unreaped leader keeps the group's number reserved.
  // ESRCH: the child died before setsid, or the group is already empty.
  (void)kill(-FPid, SIGKILL);
  if (FRun->pidfd.Valid())
    (void)PidfdKill(FRun->pidfd.Get(), SIGKILL);
  else
    (void)kill(FPid, SIGKILL);
  rusage usage{};
  int status = 0;
  pid_t r;
  do {
    r = wait4(FPid, &status, 0, &usage);
  } while (r < 0 && errno == EINTR);
  FRun->reaped = true;
  if (r != FPid) return;  // already reaped elsewhere (a SIGCHLD handler set to ignore)
  FRun->status_word = status;
  FCpuTime = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // The kernel's figure also holds what the fork copied from the grader;
  // the program's own, read while it lived, is the one to report. The
  // processes of a program count together.
  uint64_t measured = 0;
  for (const auto& [process, peak] : FRun->peaks) measured += peak;
  const uint64_t kernel = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  FPeakMemory = measured ? measured : kernel;
  FRun->counted_peak = measured ? measured : kernel > OwnPeakResidentSet() ? kernel : 0;
}

uint64_t TExecEngine::EffectivePeakMemoryLimit() const {
  if (!FRunInJob) return 0;
  if (FPeakMemoryLimit) return FPeakMemoryLimit;
  const TJobObjectExtendedLimitInformation& job = FJob->LimitInfo();
  const uint64_t mem = job.ProcessMemoryLimit;
  if (!(job.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) || mem == 0 || mem == kNoMemoryLimit) return 0;
  return mem;
}

// Over the limit is over the limit however the program ended; an output
// cap already hit stays the reason.
void TExecEngine::CheckMemory() {
  const uint64_t limit = EffectivePeakMemoryLimit();
  if (limit == 0 || FOutcome == eoOutputLimit || FRun->counted_peak <= limit) return;
  char msg[PATH_MAX + 256];
  std::snprintf(msg, sizeof msg, kMemoryLimitMsgFormat, FCmd.c_str(),
                static_cast<unsigned long long>(FRun->counted_peak), static_cast<unsigned long long>(limit));
  SetOutcome(eoMemoryLimit, 128 + SIGKILL, msg);
}

void TExecEngine::RecordExit(int status) {
  // Only a program that ended by itself needs the look at its files: one
  // killed by any other signal is a runtime error anyway.
  if (FRun->room_overflow.empty() && FRoomFileLimit != 0) FRun->room_overflow = RoomOverflow();
  if (FRun->reserve_refused) {
    SetOutcome(eoOutputLimit, 128 + SIGXFSZ, OutputLimitMessage(kDiskReserveMsgFormat));
  } else if (!FRun->room_overflow.empty()) {
    SetOutcome(eoOutputLimit, 128 + SIGXFSZ, FRun->room_overflow);
  } else if (WIFSIGNALED(status) ? WTERMSIG(status) == SIGXFSZ : OutputLimitReached()) {
    SetOutcome(eoOutputLimit, 128 + SIGXFSZ, OutputLimitMessage(kOutputLimitMsgFormat));
  } else if (WIFSIGNALED(status)) {
    SetOutcome(eoSignaled, 128 + WTERMSIG(status), FormatSignalMsg(FCmd, WTERMSIG(status)));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    SetOutcome(eoExited, WEXITSTATUS(status), FormatExitCodeMsg(FCmd, WEXITSTATUS(status)));
  } else {
    SetOutcome(eoExited, 0, "");
  }
}

std::string TExecEngine::OutputLimitMessage(const char* format) const {
  return FormatBoundMessage(format, FCmd, FOutputLimit);
}

// The program's folder against its bounds: the number of entries at every
// depth (links not followed) and the bytes of the files changed during the
// run (each file once, whatever its number of names). The change time is
// the kernel's alone, so a program cannot hide a file by dating it back.
// Empty when within both.
std::string TExecEngine::RoomOverflow() const {
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(
      FRun->workdir, std::filesystem::directory_options::skip_permission_denied, ec);
  uint64_t entries = 0, bytes = 0;
  std::set<std::pair<dev_t, ino_t>> counted;
  const timespec& since = FRun->start_realtime;
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (++entries > FRoomFileLimit) return FormatBoundMessage(kRoomFilesMsgFormat, FCmd, FRoomFileLimit);
    struct stat st{};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const timespec& c = st.st_ctim;
    const bool changed = c.tv_sec > since.tv_sec || (c.tv_sec == since.tv_sec && c.tv_nsec >= since.tv_nsec);
    if (!changed || !counted.insert({st.st_dev, st.st_ino}).second) continue;
    bytes += static_cast<uint64_t>(st.st_size);
    if (FOutputLimit != 0 && bytes > FOutputLimit) return FormatBoundMessage(kRoomBytesMsgFormat, FCmd, FOutputLimit);
  }
  return {};
}

// A program that ignores SIGXFSZ only sees its writes fail past the cap and
// may still end normally: a redirected output, or a file of its working
// folder written during the run, that is larger than the cap shows it.
bool TExecEngine::OutputLimitReached() const {
  if (FOutputLimit == 0) return false;
  struct stat st{};
  for (int i = 1; i <= 2; ++i) {
    const int fd = FRun->stdio[i].Get();
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > FOutputLimit)
      return true;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FRun->workdir, ec)) {
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const timespec& m = st.st_mtim;
    const timespec& s = FRun->start_realtime;
    const bool written_during_run = m.tv_sec > s.tv_sec || (m.tv_sec == s.tv_sec && m.tv_nsec >= s.tv_nsec);
    if (written_during_run && static_cast<uint64_t>(st.st_size) > FOutputLimit) return true;
  }
  return false;
}

void TExecEngine::Cleanup() {
  if (FRun) {
    if (FPid > 0) KillGroupAndReap();
    FRun.reset();
  }
  FPid = 0;
}

}  // namespace zelkor
