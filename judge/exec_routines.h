#pragma once
// Running one command as a child process under limits, and reporting how it
// ended. Two users build on it: the compiler runs compiler command lines
// through TCompilerEngine, and the judge engine runs every contestant's
// program on every test through one TExecEngine per judging batch.
//
// Calling order for one run: set Cmd first (it overwrites AppName and
// WorkingDir), overwrite WorkingDir if another folder is wanted, set the other
// fields, call Execute, read ExitCode, ExitCodeMsg, RunningTime (and CpuTime,
// PeakMemory). The same engine may run any number of commands one after
// another. Every run writes the job's memory limit from MemLimit (0: none),
// so no run inherits the previous run's memory limit; the active-process
// limit set in the shared TJobObject stays until it is written again.
//
// Outcome of a run:
//   ExitCode 0            the program ended by itself with exit code 0
//   1..255                the program's exit code ("Command: ... exit code")
//   128 + signal          killed by that signal; the message names it
//   -2                    "Time Limit Exceeded"; the whole process group died
//   -1                    a fault of the engine or of the confinement, never
//                         the program's: the message says what failed
//   errno (>0)            the program could not be started: the system's
//                         message, then "Cannot execute command:\r\n<Cmd>"
// A program that wrote more than OutputLimit bytes into a file ends as a
// runtime error (128 + SIGXFSZ) with a message that says so; one whose
// measured memory went past its limit ends as a runtime error (128 +
// SIGKILL) with "Memory Limit Exceeded", whatever its own end was.
// The numbers overlap (an errno and an exit code may be the same number):
// Outcome() tells which kind of end the run had.
//
// The rules a child gets and how they are put in place are described at the
// top of judge/exec_engine.cc.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "judge/child_restriction.h"

namespace zelkor {

// The three English messages of the module.
inline constexpr char kTimeLimitExceededMsg[] = "Time Limit Exceeded";
// %0:s is the command, %1:d the exit code in decimal, %1:x in upper-case hex.
inline constexpr char kExitCodeMsgFormat[] =
    "Command: %0:s terminated with exit code: %1:d (Hexadecimal: %1:x)";
inline constexpr char kCannotExecuteMsgFormat[] = "Cannot execute command:\r\n%s";

// "Command: <cmd> terminated with exit code: 3 (Hexadecimal: 3)".
[[nodiscard]] std::string FormatExitCodeMsg(const std::string& cmd, int64_t code);
// "<system message>\r\nCannot execute command:\r\n<cmd>".
[[nodiscard]] std::string FormatCannotExecuteMsg(const std::string& cmd, int err);
// "Command: <cmd> terminated by signal SIGSEGV (Segmentation fault), exit
// code: 139 (Hexadecimal: 8B)".
[[nodiscard]] std::string FormatSignalMsg(const std::string& cmd, int signal_number);

// ---------------------------------------------------------------------------
// Command lines.

// The trimmed command and what it names: the program and its folder.
struct TParsedCommand {
  std::string Cmd;         // trimmed; a lone opening quote gets its closing one
  std::string AppName;     // the program: between the quotes, or the first word
  std::string WorkingDir;  // folder part of AppName with its trailing '/', or ""
};
// Trims blanks and control characters from both ends and derives AppName and
// WorkingDir from the first word.
[[nodiscard]] TParsedCommand ParseCommand(const std::string& value);

// Splits a command line into arguments without a shell: blanks (and other
// control characters) separate arguments, double quotes group and are
// removed, two double quotes inside quotes stand for one. Nothing else is
// special: no variables, globs, redirections or command separators.
[[nodiscard]] std::vector<std::string> SplitCommandLine(const std::string& cmd);

// ---------------------------------------------------------------------------
// Limits shared by the runs of one engine.

// Bits of TJobObjectExtendedLimitInformation::LimitFlags.
inline constexpr uint32_t JOB_OBJECT_LIMIT_PROCESS_MEMORY = 0x100;
inline constexpr uint32_t JOB_OBJECT_LIMIT_ACTIVE_PROCESS = 0x8;
inline constexpr uint32_t JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x2000;

// The memory limit that means "no memory limit at all": what Java programs
// get, since their heap is bounded by -Xmx and a JVM does not even start
// under a 4 GiB address-space limit.
inline constexpr uint64_t kNoMemoryLimit = 4294967295ULL;

struct TJobObjectExtendedLimitInformation {
  uint32_t LimitFlags = 0;
  uint64_t ProcessMemoryLimit = 0;  // bytes, with JOB_OBJECT_LIMIT_PROCESS_MEMORY
  uint32_t ActiveProcessLimit = 0;  // with JOB_OBJECT_LIMIT_ACTIVE_PROCESS; only 1
};

// The limits that every child put into the job gets before it runs its first
// instruction:
//   PROCESS_MEMORY  the limit is on the memory the program really uses: its
//                   peak resident set (private, file-backed and shared pages
//                   it maps), measured by the engine and compared with the
//                   limit after the run (TExecEngine::PeakMemoryLimit).
//                   Reservations cost nothing until they are touched, so a
//                   threaded program is judged by what its threads use.
//                   Behind the measurement, a backstop that keeps the
//                   machine safe while the program runs: private memory
//                   (heap, static arrays, thread stacks) is bounded by
//                   RLIMIT_DATA = the limit + kThreadAllowance, the whole
//                   address space by RLIMIT_AS = that + the stack +
//                   kCodeAllowance + kReserveAllowance; anonymous shared
//                   memory, System V shared memory and memory files are
//                   refused outright.
//                   kNoMemoryLimit sets no rlimit.
//   ACTIVE_PROCESS  1: the program cannot start another process or program
//                   (system-call filter; threads still work, also for root).
//   always          other processes are out of reach, security mode or not:
//                   no ptrace, no process_vm_readv/writev, no signals but to
//                   the program itself (TConfinementFilter::ProcessGuard).
//   KILL_ON_JOB_CLOSE  always in force: the child runs in its own session and
//                   process group, which is killed when the run ends, and it
//                   dies with the grader.
// On Linux the job is a record of limits, not a kernel object: nothing is
// opened, so reading and writing it cannot fail.
class TJobObject {
 public:
  // Address space a program may use beyond its data limit and its stack for
  // its code, libraries and reserved regions (measured: a static C program
  // maps about 1 MiB, libstdc++ programs 3-6 MiB, python3 about 9 MiB).
  static constexpr uint64_t kCodeAllowance = 64ULL << 20;
  // Private memory a program may reserve beyond its limit before the
  // backstop refuses it: the stacks of eight threads of the normal size.
  // Whether it really used more than its limit is the measurement's call.
  static constexpr uint64_t kThreadAllowance = 64ULL << 20;
  // Address space reserved and never used: the C library's allocator
  // reserves 64 MiB for each thread's arena, touched only as it is used.
  static constexpr uint64_t kReserveAllowance = 1ULL << 30;

  TJobObject();

  const TJobObjectExtendedLimitInformation& LimitInfo() const { return limit_info_; }
  // Throws Error for an active-process limit other than 1, which a
  // system-call filter cannot express.
  void SetLimitInfo(const TJobObjectExtendedLimitInformation& info);

 private:
  TJobObjectExtendedLimitInformation limit_info_;
};

// ---------------------------------------------------------------------------
// The engine.

enum TExecEngineState { eesStart, eesExecuting, eesFinish };

// The kind of end of the last run, beside the number in ExitCode.
enum TExecOutcome {
  eoExited,       // the program ended by itself; ExitCode is its exit code
  eoSignaled,     // killed by a signal; ExitCode is 128 + the signal
  eoOutputLimit,  // wrote more than OutputLimit into a file (128 + SIGXFSZ)
  eoMemoryLimit,  // used more memory than PeakMemoryLimit (128 + SIGKILL)
  eoTimeLimit,    // -2: still running when the time limit passed
  eoNotStarted,   // errno: execve refused the program (AppName)
  eoNoWorkingDir, // errno: the working folder could not be entered
  eoEngineFault,  // -1: the engine, its limits, redirections or confinement
                  // failed, or the run was stopped by the pump
};

// The whole environment of a program or compiler: PATH (the grader's, or
// the system's usual one), HOME = the room, TMPDIR = temp_dir (empty: the
// room), LANG = C.UTF-8. Nothing else of the grader's environment passes.
[[nodiscard]] std::vector<std::string> ChildEnvironment(const std::string& room,
                                                        const std::string& temp_dir);

class TExecEngine;
class TExecPathSlot;
class TConfinementFilter;
class TFilterCache;
using TExecEngineNotifyEvent = std::function<void(TExecEngine& sender, TExecEngineState state)>;
// Called while the engine waits for the child, at least every PumpInterval
// milliseconds. Returning false stops the run: the child is killed and the
// outcome is -1 with kRunStoppedMsg.
using TExecEnginePump = std::function<bool()>;

inline constexpr char kRunStoppedMsg[] = "The run was stopped before the program ended";
// The message of a run that wrote more than OutputLimit bytes into a file:
// the command, then the limit in bytes.
inline constexpr char kOutputLimitMsgFormat[] =
    "Output Limit Exceeded: command %s wrote more than %llu bytes into one file";
// The messages of a run that went past the bounds of its folder: the
// command, then the bound.
inline constexpr char kRoomBytesMsgFormat[] =
    "Output Limit Exceeded: command %s wrote more than %llu bytes into its folder";
inline constexpr char kRoomFilesMsgFormat[] =
    "Output Limit Exceeded: command %s made its folder hold more than %llu files";
inline constexpr char kDiskReserveMsgFormat[] =
    "Output Limit Exceeded: command %s reserved more than %llu bytes of disk space";
// The message of a run whose measured memory passed its limit: the command,
// the peak in bytes, the limit in bytes.
inline constexpr char kMemoryLimitMsgFormat[] =
    "Memory Limit Exceeded: command %s used %llu bytes of memory, more than its limit of %llu bytes";

// Priority classes; each becomes a nice value of the child.
inline constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;          // nice 19
inline constexpr uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;  // nice 10
inline constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;        // nice 0
inline constexpr uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;  // nice -5
inline constexpr uint32_t HIGH_PRIORITY_CLASS = 0x80;          // nice -10
inline constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x100;     // nice -20

inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

class TExecEngine {
 public:
  TExecEngine();
  virtual ~TExecEngine();
  TExecEngine(const TExecEngine&) = delete;
  TExecEngine& operator=(const TExecEngine&) = delete;

  // The whole command line, trimmed. Writing it derives AppName and
  // WorkingDir (see ParseCommand).
  const std::string& Cmd() const { return FCmd; }
  void SetCmd(const std::string& value);

  [[nodiscard]] int64_t ExitCode() const { return FExitCode; }
  [[nodiscard]] const std::string& ExitCodeMsg() const { return FExitCodeMsg; }
  [[nodiscard]] TExecOutcome Outcome() const { return FOutcome; }

  // Memory limit in bytes for children in the job; 0 and kNoMemoryLimit
  // mean none. Every run writes it into the job, whatever ran before.
  uint64_t MemLimit() const { return FMemLimit; }
  void SetMemLimit(uint64_t bytes) { FMemLimit = bytes; }
  // Milliseconds; INFINITE waits for ever.
  uint32_t TimeLimit() const { return FTimeLimit; }
  void SetTimeLimit(uint32_t ms) { FTimeLimit = ms; }

  const TExecEngineNotifyEvent& OnNotify() const { return FOnNotify; }
  void SetOnNotify(TExecEngineNotifyEvent handler) { FOnNotify = std::move(handler); }
  const TExecEnginePump& OnPump() const { return FOnPump; }
  void SetOnPump(TExecEnginePump pump) { FOnPump = std::move(pump); }

  TJobObject& JobObj() { return *FJob; }
  bool RunInJob() const { return FRunInJob; }
  void SetRunInJob(bool value) { FRunInJob = value; }

  // Confinement applied in every child after the engine's own limits and
  // redirections and before the engine's system-call filter (which comes
  // last, so it cannot block what the restriction installs). Not owned;
  // nullptr for none. Prepare() is called in the parent before each fork;
  // when ApplyInChild() returns an errno the run ends with -1 and a message.
  void SetChildRestriction(IChildRestriction* restriction) { FRestriction = restriction; }
  IChildRestriction* ChildRestriction() const { return FRestriction; }

  // Clears ExitCode and ExitCodeMsg.
  void Reset();
  // Runs Cmd once with the current settings. Never throws for a failed run:
  // read the outcome from ExitCode, ExitCodeMsg and RunningTime.
  virtual void Execute();

  // Process id of the running child (0 when none), for the notification and
  // pump handlers.
  pid_t ProcessId() const { return FPid; }

  // The program file; relative names are taken from the grader's current
  // folder, never from PATH. Writing Cmd sets it.
  const std::string& AppName() const { return FAppName; }
  void SetAppName(std::string value) { FAppName = std::move(value); }
  // Current folder of the child; empty keeps ours. Writing Cmd sets it.
  const std::string& WorkingDir() const { return FWorkingDir; }
  void SetWorkingDir(std::string value) { FWorkingDir = std::move(value); }
  // TMPDIR of the next runs; empty: the working folder. Every child starts
  // with a small fixed environment (see ChildEnvironment), never the
  // grader's own.
  const std::string& ChildTempDir() const { return FChildTempDir; }
  void SetChildTempDir(std::string value) { FChildTempDir = std::move(value); }
  // Priority class of the child (a nice value).
  uint32_t Priority() const { return FPriority; }
  void SetPriority(uint32_t value) { FPriority = value; }
  // False: the child gets only its standard input, output and error; every
  // other descriptor of the grader is closed. True: descriptors the grader
  // left open without close-on-exec are inherited.
  bool InheritHandles() const { return FInheritHandles; }
  void SetInheritHandles(bool value) { FInheritHandles = value; }
  // Redirections; empty leaves that stream as the grader's own. Missing
  // folders of an output path are created. A file that cannot be opened
  // ends the run as an engine fault (-1) that names the file: a program is
  // never run with a stream other than the one it was given.
  const std::string& FileInp() const { return FFileInp; }
  void SetFileInp(std::string path) { FFileInp = std::move(path); }
  const std::string& FileOut() const { return FFileOut; }
  void SetFileOut(std::string path) { FFileOut = std::move(path); }
  const std::string& FileErr() const { return FFileErr; }
  void SetFileErr(std::string path) { FFileErr = std::move(path); }
  // Cap on the size of every file the child writes, standard output
  // included: a file of exactly the cap is allowed, writing more ends the
  // run as a runtime error (eoOutputLimit). Disk space a program in the job
  // reserves with fallocate counts against it too, all reservations of the
  // run together, and so do all files written into a watched folder
  // (RoomFileLimit). 0: no cap.
  uint64_t OutputLimit() const { return FOutputLimit; }
  void SetOutputLimit(uint64_t bytes) { FOutputLimit = bytes; }
  // Bounds of the program's folder (WorkingDir), for a folder that is the
  // program's own (a contest room): it may hold at most RoomFileLimit
  // entries (files, folders, links, counted at every depth, what was there
  // before the run included), and the files written during the run may
  // hold at most OutputLimit bytes together. Checked while the program
  // runs (every RoomCheckInterval ms) and when it ends; over a bound the
  // program is stopped and the run ends as eoOutputLimit. 0: the folder is
  // not watched (only each file's own cap holds).
  uint64_t RoomFileLimit() const { return FRoomFileLimit; }
  void SetRoomFileLimit(uint64_t entries) { FRoomFileLimit = entries; }
  uint32_t RoomCheckInterval() const { return FRoomCheckInterval; }
  void SetRoomCheckInterval(uint32_t ms) { FRoomCheckInterval = ms; }
  // Descriptors a program in the job may have open at once
  // (RLIMIT_NOFILE). 0: the grader's own limit.
  uint64_t OpenFileLimit() const { return FOpenFileLimit; }
  void SetOpenFileLimit(uint64_t count) { FOpenFileLimit = count; }
  // Stack limit of every child: by default the 63 MiB the default builds
  // were given.
  uint64_t StackLimit() const { return FStackLimit; }
  void SetStackLimit(uint64_t bytes) { FStackLimit = bytes; }
  // Stack of every further thread of a program in the job: what the
  // program is told its stack limit is when it asks (the C library makes
  // that its default thread stack), while the main stack keeps StackLimit.
  // 0, or not below StackLimit: the program is told the truth.
  uint64_t ThreadStackSize() const { return FThreadStackSize; }
  void SetThreadStackSize(uint64_t bytes) { FThreadStackSize = bytes; }
  // Bytes of memory a program in the job may really use: a run whose
  // measured peak (PeakMemory) is larger ends as eoMemoryLimit. 0: the
  // job's memory limit (MemLimit) when one is in force, else no check. For
  // runtimes whose own limit stands in for the job's (a JVM's -Xmx under
  // kNoMemoryLimit), set it to that limit plus the runtime's allowance.
  uint64_t PeakMemoryLimit() const { return FPeakMemoryLimit; }
  void SetPeakMemoryLimit(uint64_t bytes) { FPeakMemoryLimit = bytes; }
  // Milliseconds between calls of the pump.
  uint32_t PumpInterval() const { return FPumpInterval; }
  void SetPumpInterval(uint32_t ms) { FPumpInterval = ms; }

  // Results of the last run, kept until the next.
  // Seconds from the release of the child to its end.
  long double RunningTime() const { return FRunningTime; }
  // Seconds of user + system time of the child.
  double CpuTime() const { return FCpuTime; }
  // Bytes: the peak resident set of a program in the job (private,
  // file-backed and shared pages), read when each of its processes leaves
  // (exit_group, or exit of its last thread) or at the time-out, summed
  // over its processes. For a program killed by a signal, and for runs
  // outside the job, the kernel's maximum resident set of the child, which
  // also counts what the fork copied from the grader; such a figure counts
  // against the limit only when it is above the grader's own peak, that
  // is, when it can only be the program's.
  uint64_t PeakMemory() const { return FPeakMemory; }

 protected:
  virtual void Prepare();
  [[nodiscard]] virtual bool Start();
  virtual void Wait();
  virtual void Cleanup();
  virtual void Notify(TExecEngineState state);

  void SetOutcome(TExecOutcome outcome, int64_t code, std::string message) {
    FOutcome = outcome;
    FExitCode = code;
    FExitCodeMsg = std::move(message);
  }

 private:
  struct RunState;
  void OpenRedirections();
  [[nodiscard]] bool WaitForExit(int64_t deadline);
  void KillGroupAndReap();
  void AnswerNotification();
  void RecordExit(int status);
  void CheckMemory();
  [[nodiscard]] uint64_t EffectivePeakMemoryLimit() const;
  [[nodiscard]] bool AnswerStackQuery(const struct seccomp_notif& request);
  void RecordPeakOf(pid_t pid);
  [[nodiscard]] bool OutputLimitReached() const;
  [[nodiscard]] std::string RoomOverflow() const;
  [[nodiscard]] std::string OutputLimitMessage(const char* format) const;

  std::string FCmd;
  std::string FAppName;
  std::string FWorkingDir;
  std::string FChildTempDir;
  uint32_t FPriority = NORMAL_PRIORITY_CLASS;
  bool FInheritHandles = false;
  std::string FFileInp, FFileOut, FFileErr;
  uint64_t FOutputLimit = 256ULL << 20;
  uint64_t FStackLimit = 66060288;
  uint64_t FThreadStackSize = 8ULL << 20;
  uint64_t FRoomFileLimit = 0;
  uint32_t FRoomCheckInterval = 100;
  uint64_t FOpenFileLimit = 256;
  uint64_t FPeakMemoryLimit = 0;
  uint32_t FPumpInterval = 50;
  int64_t FStartTime = 0;  // monotonic clock, ns, taken at the release
  long double FRunningTime = 0;
  double FCpuTime = 0;
  uint64_t FPeakMemory = 0;
  int64_t FExitCode = 0;
  std::string FExitCodeMsg;
  TExecOutcome FOutcome = eoExited;
  uint64_t FMemLimit = 0;
  uint32_t FTimeLimit = INFINITE;
  TExecEngineNotifyEvent FOnNotify;
  TExecEnginePump FOnPump;
  std::unique_ptr<TJobObject> FJob;
  bool FRunInJob = false;
  IChildRestriction* FRestriction = nullptr;

  pid_t FPid = 0;
  std::unique_ptr<RunState> FRun;          // descriptors of the current run
  std::unique_ptr<TExecPathSlot> FSlot;  // where the program path lives
  std::unique_ptr<TFilterCache> FFilters;  // system-call filters by rules
  std::unique_ptr<TConfinementFilter> FGuard;  // base guard of programs in the job
};

}  // namespace zelkor
