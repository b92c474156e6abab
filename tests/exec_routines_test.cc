// The execution engine: command parsing, outcomes, time limit, redirections,
// notifications, the pump and the child restriction hook.
#include "judge/exec_routines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/exec_programs.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ExecPrograms;
using testing::ReadFile;
using testing::TempDir;

// --- Command lines -----------------------------------------------------------

struct ParseCase {
  std::string input, cmd, app, dir;
};

class ParseCommandTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandTest, DerivesProgramAndFolder) {
  const ParseCase& c = GetParam();
  const TParsedCommand parsed = ParseCommand(c.input);
  EXPECT_EQ(parsed.Cmd, c.cmd);
  EXPECT_EQ(parsed.AppName, c.app);
  EXPECT_EQ(parsed.WorkingDir, c.dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandTest,
    ::testing::Values(
        // Outer blanks go, both quotes stay, the folder keeps its slash.
        ParseCase{"   \"/opt/my tools/run\" a b \t", "\"/opt/my tools/run\" a b", "/opt/my tools/run",
                  "/opt/my tools/"},
        // No closing quote: one is appended, the program is everything after.
        ParseCase{"\"/usr/bin/prog a b", "\"/usr/bin/prog a b\"", "/usr/bin/prog a b", "/usr/bin/"},
        // No quotes and no folder part.
        ParseCase{"prog -x y", "prog -x y", "prog", ""},
        ParseCase{"/bin/prog", "/bin/prog", "/bin/prog", "/bin/"},
        ParseCase{"  \t ", "", "", ""},
        ParseCase{"\"\" x", "\"\" x", "", ""}));

struct SplitCase {
  std::string cmd;
  std::vector<std::string> args;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsWithoutAShell) { EXPECT_EQ(SplitCommandLine(GetParam().cmd), GetParam().args); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(SplitCase{"a  b\tc", {"a", "b", "c"}},
                      SplitCase{"\"/my dir/p\" \"two words\" x", {"/my dir/p", "two words", "x"}},
                      SplitCase{"say \"he said \"\"hi\"\"\"", {"say", "he said \"hi\""}},
                      SplitCase{"a \"\" b", {"a", "", "b"}},
                      SplitCase{"pre\"fix mid\"post", {"prefix midpost"}},
                      // Shell syntax is plain text.
                      SplitCase{"p ; rm -rf / | x > y $(z) `w` *", {"p", ";", "rm", "-rf", "/", "|", "x", ">", "y", "$(z)", "`w`", "*"}},
                      SplitCase{"\"unterminated arg", {"unterminated arg"}},
                      SplitCase{"", {}}));

// --- Runs --------------------------------------------------------------------

class ExecEngineTest : public ::testing::Test {
 protected:
  const ExecPrograms& programs_ = ExecPrograms::Get();
  TempDir tmp_;
  TExecEngine engine_;

  void Run(const std::string& args) {
    engine_.SetCmd(ExecPrograms::Command(programs_.Probe(), args));
    engine_.Execute();
  }
};

TEST_F(ExecEngineTest, NormalExitReportsZeroAndNoMessage) {
  Run("exit 0");
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_EQ(engine_.ExitCodeMsg(), "");
  EXPECT_GT(engine_.RunningTime(), 0);
}

struct ExitCase {
  int code;
  std::string hex;
};

class ExitCodeTest : public ExecEngineTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, ExitCodeAndMessageInDecimalAndHex) {
  Run("exit " + std::to_string(GetParam().code));
  EXPECT_EQ(engine_.ExitCode(), GetParam().code);
  EXPECT_EQ(engine_.ExitCodeMsg(), "Command: " + engine_.Cmd() + " terminated with exit code: " +
                                       std::to_string(GetParam().code) + " (Hexadecimal: " + GetParam().hex + ")");
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeTest,
                         ::testing::Values(ExitCase{3, "3"}, ExitCase{42, "2A"}, ExitCase{255, "FF"}));

TEST_F(ExecEngineTest, CrashBySignalNamesTheSignal) {
  Run("crash");
  EXPECT_EQ(engine_.ExitCode(), 128 + SIGSEGV);
  EXPECT_NE(engine_.ExitCodeMsg().find("SIGSEGV"), std::string::npos) << engine_.ExitCodeMsg();
  EXPECT_NE(engine_.ExitCodeMsg().find(engine_.Cmd()), std::string::npos);
}

bool ProcessGone(pid_t pid) {
  // Gone, or a zombie waiting for init: it runs nothing any more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

// Waits (up to 10 s, not a timed assertion: only a cap on waiting for an
// event that SIGKILL makes certain) until the process has died.
bool EventuallyGone(pid_t pid) {
  for (int i = 0; i < 1000 && !ProcessGone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ProcessGone(pid);
}

TEST_F(ExecEngineTest, SleepPastTheLimitIsStoppedAndLeavesNothing) {
  pid_t child = 0;
  engine_.SetOnNotify([&](TExecEngine& e, TExecEngineState s) {
    if (s == eesExecuting) child = e.ProcessId();
  });
  engine_.SetTimeLimit(300);
  Run("sleep 20000");
  EXPECT_EQ(engine_.ExitCode(), -2);
  EXPECT_EQ(engine_.ExitCodeMsg(), "Time Limit Exceeded");
  EXPECT_GE(engine_.RunningTime(), 0.3L);
  EXPECT_LT(engine_.RunningTime(), 20.0L);  // stopped by the limit, not by its own end
  ASSERT_GT(child, 0);
  // Reaped by the engine: no zombie of ours is left.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(ProcessGone(child));
}

TEST_F(ExecEngineTest, BusyLoopPastTheLimitIsStopped) {
  engine_.SetTimeLimit(200);
  Run("spin");
  EXPECT_EQ(engine_.ExitCode(), -2);
  EXPECT_GE(engine_.RunningTime(), 0.2L);
  EXPECT_GT(engine_.CpuTime(), 0.0);
}

TEST_F(ExecEngineTest, TimeOutKillsTheWholeProcessGroup) {
  // A shell (outside the job, like a compiler) leaves a background process
  // in its group; the time-out must take it too.
  const std::string pid_file = tmp_ / "bg.pid";
  engine_.SetCmd("/bin/sh -c \"sleep 30 & echo $! > '" + pid_file + "'; sleep 30\"");
  engine_.SetTimeLimit(500);
  engine_.Execute();
  EXPECT_EQ(engine_.ExitCode(), -2);
  const pid_t background = std::stoi(ReadFile(pid_file));
  EXPECT_TRUE(EventuallyGone(background));
}

TEST_F(ExecEngineTest, CpuTimeAndPeakMemoryAreRecorded) {
  Run("spin-cpu 200");
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_GE(engine_.CpuTime(), 0.2);
  Run("alloc 64");
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_GE(engine_.PeakMemory(), 64u << 20);
}

TEST_F(ExecEngineTest, PeakMemoryIsTheProgramsOwnNotTheGradersCopy) {
  // The grader holds 256 MiB of touched memory, which the fork copies into
  // the child before execve.
  std::vector<char> ballast(256u << 20, 1);
  engine_.SetRunInJob(true);
  Run("alloc 16");
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_GE(engine_.PeakMemory(), 16u << 20);
  EXPECT_LT(engine_.PeakMemory(), 128u << 20);
  // Also for a program stopped at its time limit.
  engine_.SetTimeLimit(200);
  Run("spin");
  EXPECT_EQ(engine_.ExitCode(), -2);
  EXPECT_GT(engine_.PeakMemory(), 0u);
  EXPECT_LT(engine_.PeakMemory(), 128u << 20);
  EXPECT_EQ(ballast[12345], 1);
}

TEST_F(ExecEngineTest, MissingProgramGivesErrnoAndOnlyTheStartNotification) {
  std::vector<TExecEngineState> states;
  engine_.SetOnNotify([&](TExecEngine&, TExecEngineState s) { states.push_back(s); });
  engine_.SetCmd("\"" + (tmp_ / "no such program") + "\" arg");
  engine_.Execute();
  EXPECT_EQ(engine_.ExitCode(), ENOENT);
  EXPECT_EQ(engine_.ExitCodeMsg(),
            std::string("No such file or directory\r\nCannot execute command:\r\n") + engine_.Cmd());
  EXPECT_EQ(states, std::vector<TExecEngineState>{eesStart});
}

TEST_F(ExecEngineTest, MissingWorkingFolderCannotExecute) {
  engine_.SetCmd(ExecPrograms::Command(programs_.Probe(), "exit 0"));
  engine_.SetWorkingDir(tmp_ / "not there");
  engine_.Execute();
  EXPECT_EQ(engine_.ExitCode(), ENOENT);
  EXPECT_NE(engine_.ExitCodeMsg().find("Cannot execute command:\r\n"), std::string::npos);
}

TEST_F(ExecEngineTest, NotificationsComeInOrder) {
  std::vector<TExecEngineState> states;
  engine_.SetOnNotify([&](TExecEngine&, TExecEngineState s) { states.push_back(s); });
  Run("exit 0");
  EXPECT_EQ(states, (std::vector<TExecEngineState>{eesStart, eesExecuting, eesFinish}));
}

TEST_F(ExecEngineTest, RedirectionsCreateMissingFolders) {
  testing::WriteFile(tmp_ / "in.txt", "line one\nline two\n");
  engine_.SetFileInp(tmp_ / "in.txt");
  engine_.SetFileOut(tmp_ / "new/deeper/out.txt");
  engine_.SetFileErr(tmp_ / "other/err.txt");
  Run("cat");
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_EQ(ReadFile(tmp_ / "new/deeper/out.txt"), "line one\nline two\n");
  EXPECT_EQ(ReadFile(tmp_ / "other/err.txt"), "err-line\n");
}

TEST_F(ExecEngineTest, OutputAndErrorIntoOneFileKeepBoth) {
  testing::WriteFile(tmp_ / "in.txt", "data\n");
  engine_.SetFileInp(tmp_ / "in.txt");
  engine_.SetFileOut(tmp_ / "both.txt");
  engine_.SetFileErr(tmp_ / "both.txt");
  Run("cat");
  // Standard output is flushed at exit, after the error line.
  EXPECT_EQ(ReadFile(tmp_ / "both.txt"), "err-line\ndata\n");
}

// A stream the engine cannot open is the engine's fault, named in the
// message; the program never runs with /dev/null in its place.
TEST_F(ExecEngineTest, UnopenableRedirectionIsAnEngineFault) {
  struct TCase {
    std::string input, output, named;
  } cases[] = {
      {tmp_ / "missing.txt", tmp_ / "out.txt", "input redirection file \"" + (tmp_ / "missing.txt")},
      {"/dev/null", tmp_ / std::string(300, 'x'), "output redirection file"},
  };
  for (const TCase& c : cases) {
    engine_.SetFileInp(c.input);
    engine_.SetFileOut(c.output);
    Run("exit 0");
    EXPECT_EQ(engine_.ExitCode(), -1) << c.named;
    EXPECT_EQ(engine_.Outcome(), eoEngineFault) << c.named;
    EXPECT_NE(engine_.ExitCodeMsg().find(c.named), std::string::npos) << engine_.ExitCodeMsg();
  }
}

// The kind of end tells an errno apart from an exit code of the same number.
TEST_F(ExecEngineTest, OutcomeTellsHowTheRunEnded) {
  struct TCase {
    std::string cmd;
    std::string workdir;
    int64_t code;
    TExecOutcome outcome;
  } cases[] = {
      {ExecPrograms::Command(programs_.Probe(), "exit 2"), "", 2, eoExited},
      {ExecPrograms::Command(programs_.Probe(), "crash"), "", 128 + SIGSEGV, eoSignaled},
      {ExecPrograms::Command(programs_.Probe(), "sleep 5000"), "", -2, eoTimeLimit},
      {"\"" + (tmp_ / "missing") + "\"", "", ENOENT, eoNotStarted},
      {ExecPrograms::Command(programs_.Probe(), "exit 0"), tmp_ / "no folder", ENOENT, eoNoWorkingDir},
  };
  engine_.SetTimeLimit(300);
  for (const TCase& c : cases) {
    engine_.SetCmd(c.cmd);
    if (!c.workdir.empty()) engine_.SetWorkingDir(c.workdir);
    engine_.Execute();
    EXPECT_EQ(engine_.ExitCode(), c.code) << c.cmd;
    EXPECT_EQ(engine_.Outcome(), c.outcome) << c.cmd;
  }
}

TEST_F(ExecEngineTest, QuotedProgramPathWithBlanks) {
  const std::string dir = tmp_ / "my programs";
  std::filesystem::create_directories(dir);
  const std::string program = dir + "/the probe";
  std::filesystem::copy_file(programs_.Probe(), program);
  engine_.SetCmd("   \"" + program + "\" args \"two words\" \"say \"\"hi\"\"\" ;echo  ");
  EXPECT_EQ(engine_.AppName(), program);
  EXPECT_EQ(engine_.WorkingDir(), dir + "/");
  engine_.SetFileOut(tmp_ / "out.txt");
  engine_.Execute();
  EXPECT_EQ(engine_.ExitCode(), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(ReadFile(tmp_ / "out.txt"), "[" + program + "]\n[args]\n[two words]\n[say \"hi\"]\n[;echo]\n");
}

TEST_F(ExecEngineTest, ChildGetsCleanLimitsSessionAndSignals) {
  // Things the grader may carry that a program must not inherit.
  signal(SIGPIPE, SIG_IGN);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaked, 3);
  engine_.SetFileOut(tmp_ / "out.txt");
  engine_.SetCmd(ExecPrograms::Command(programs_.Probe(), "limits " + std::to_string(leaked)));
  engine_.SetWorkingDir(tmp_.path().string());
  engine_.Execute();
  signal(SIGPIPE, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_EQ(ReadFile(tmp_ / "out.txt"),
            "core=0 stack=66060288 session=1 group=1 tty=0 sigpipe=default masked=0 cwd=" +
                tmp_.path().string() + "\nfd" + std::to_string(leaked) + "=closed\n");
  // With InheritHandles the descriptor the grader left open is passed on.
  engine_.SetInheritHandles(true);
  engine_.Execute();
  close(leaked);
  EXPECT_NE(ReadFile(tmp_ / "out.txt").find("=open"), std::string::npos);
}

// A program sees a small fixed environment: no secret of the grader's, no
// PWD naming the contest folders, no display or session bus; HOME and
// TMPDIR are its room.
TEST_F(ExecEngineTest, ProgramGetsOnlyTheFixedEnvironment) {
  const std::vector<std::pair<const char*, const char*>> grader = {
      {"DISPLAY", ":0"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"},
      {"ZELKOR_SECRET", "the answers are in /contest/Tests"}, {"PWD", "/contest/Tests"},
      {"LANG", "vi_VN.UTF-8"}, {"TMPDIR", "/contest/tmp"}};
  for (const auto& [name, value] : grader) setenv(name, value, 1);
  engine_.SetFileOut(tmp_ / "out.txt");
  Run("env");
  for (const auto& [name, value] : grader) unsetenv(name);
  const std::string room = engine_.WorkingDir();  // the program's folder
  ASSERT_FALSE(room.empty());
  EXPECT_EQ(ReadFile(tmp_ / "out.txt"), "PATH=" + GetEnvVar("PATH") + "\nHOME=" + room + "\nTMPDIR=" + room +
                                            "\nLANG=C.UTF-8\n");
  // A compiler's own temporary folder replaces the room as TMPDIR.
  engine_.SetChildTempDir("/var/tmp/compile");
  Run("env");
  EXPECT_NE(ReadFile(tmp_ / "out.txt").find("\nTMPDIR=/var/tmp/compile\n"), std::string::npos);
}

TEST_F(ExecEngineTest, StackOf63MiBHoldsDeepRecursion) {
  Run("stack 48");
  EXPECT_EQ(engine_.ExitCode(), 0) << engine_.ExitCodeMsg();
  Run("stack 80");
  EXPECT_EQ(engine_.ExitCode(), 128 + SIGSEGV);
}

TEST_F(ExecEngineTest, PumpIsCalledWhileWaitingAndCanStopTheRun) {
  int calls = 0;
  engine_.SetOnPump([&] { return ++calls < 1000; });
  Run("sleep 400");
  EXPECT_EQ(engine_.ExitCode(), 0);
  // 400 ms of waiting in steps of at most 50 ms.
  EXPECT_GE(calls, 5);

  pid_t child = 0;
  engine_.SetOnPump([&] {
    child = engine_.ProcessId();
    return false;
  });
  Run("sleep 20000");
  EXPECT_EQ(engine_.ExitCode(), -1);
  EXPECT_EQ(engine_.ExitCodeMsg(), kRunStoppedMsg);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ProcessGone(child));
}

// --- The restriction hook ---------------------------------------------------

class RecordingRestriction : public IChildRestriction {
 public:
  explicit RecordingRestriction(int result) : result_(result) {}
  void Prepare() override { ++prepared; }
  int ApplyInChild() noexcept override {
    // The engine's filter must not be in place yet.
    if (prctl(PR_GET_SECCOMP) != 0) return EBADE;
    return result_;
  }
  int prepared = 0;

 private:
  int result_;
};

TEST_F(ExecEngineTest, RestrictionRunsBeforeTheFilterAndItsFailureIsAnEngineError) {
  RecordingRestriction ok(0);
  engine_.SetChildRestriction(&ok);
  engine_.SetRunInJob(true);
  engine_.JobObj().SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  Run("exit 0");
  EXPECT_EQ(engine_.ExitCode(), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(ok.prepared, 1);

  RecordingRestriction failing(EPERM);
  engine_.SetChildRestriction(&failing);
  Run("exit 0");
  EXPECT_EQ(engine_.ExitCode(), -1);
  EXPECT_NE(engine_.ExitCodeMsg().find("confinement"), std::string::npos) << engine_.ExitCodeMsg();
  EXPECT_NE(engine_.ExitCodeMsg().find(std::strerror(EPERM)), std::string::npos);
}

TEST(JobObjectTest, OnlyAnActiveProcessLimitOfOneIsAccepted) {
  TJobObject job;
  EXPECT_TRUE(job.LimitInfo().LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);
  EXPECT_THROW(job.SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 2}), Error);
  job.SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  EXPECT_EQ(job.LimitInfo().ActiveProcessLimit, 1u);
  EXPECT_TRUE(job.LimitInfo().LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);
}

}  // namespace
}  // namespace zelkor
