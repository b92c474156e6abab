// Limits of the job: memory, one active process, the output cap, for real
// programs in C, C++, Pascal, Java and Python. The grader runs as root here,
// so the process limit is shown to hold for root too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <string>

#include "judge/exec_routines.h"
#include "judge/judge_engine.h"
#include "tests/exec_programs.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ExecPrograms;
using testing::TempDir;

constexpr uint64_t kMiB = 1 << 20;
constexpr int kRefused = 3;   // the probe's code for "the system said no"
constexpr int kEscaped = 42;  // the probe's code for "a second process ran"

class JobTest : public ::testing::Test {
 protected:
  const ExecPrograms& programs_ = ExecPrograms::Get();
  TempDir tmp_;
  TExecEngine engine_;

  void SetUp() override {
    engine_.SetRunInJob(true);
    engine_.JobObj().SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
    engine_.SetFileOut(tmp_ / "out.txt");
    engine_.SetFileErr(tmp_ / "err.txt");
    engine_.SetWorkingDir(tmp_.path().string());
  }

  int64_t Run(const std::string& program, const std::string& args) {
    engine_.SetCmd(ExecPrograms::Command(program, args));
    engine_.SetWorkingDir(tmp_.path().string());
    engine_.Execute();
    return engine_.ExitCode();
  }
};

// --- Memory ------------------------------------------------------------------

enum class Lang { kC, kCpp, kPascal, kPython, kStatic };

struct MemoryCase {
  const char* name;
  Lang lang;
  int mib;  // what the program allocates (or the static array's size)
  uint64_t limit_mib;
  bool fits;
};

class MemoryLimitTest : public JobTest, public ::testing::WithParamInterface<MemoryCase> {
 protected:
  int64_t RunCase(const MemoryCase& c) {
    engine_.SetMemLimit(c.limit_mib * kMiB);
    const std::string n = std::to_string(c.mib);
    switch (c.lang) {
      case Lang::kC: return Run(programs_.Probe(), "alloc " + n);
      case Lang::kCpp: return Run(programs_.AllocCpp(), n);
      case Lang::kPascal: return Run(programs_.AllocPas(), n);
      case Lang::kPython: return Run(testing::Python3(), "\"" + programs_.AllocPy() + "\" " + n);
      case Lang::kStatic: return Run(programs_.StaticArray(c.mib), "");
    }
    return -100;
  }
};

TEST_P(MemoryLimitTest, BelowRunsAboveFails) {
  const MemoryCase& c = GetParam();
  const int64_t code = RunCase(c);
  if (c.fits) {
    EXPECT_EQ(code, 0) << engine_.ExitCodeMsg();
  } else {
    // The allocation fails inside the program or the program is stopped;
    // either way it does not end normally, and it is no engine error.
    EXPECT_GT(code, 0) << engine_.ExitCodeMsg();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MemoryLimitTest,
    ::testing::Values(MemoryCase{"CJustUnder", Lang::kC, 56, 64, true},
                      MemoryCase{"COver", Lang::kC, 72, 64, false},
                      MemoryCase{"CppJustUnder", Lang::kCpp, 56, 64, true},
                      MemoryCase{"CppOver", Lang::kCpp, 72, 64, false},
                      MemoryCase{"PascalJustUnder", Lang::kPascal, 56, 64, true},
                      MemoryCase{"PascalOver", Lang::kPascal, 72, 64, false},
                      MemoryCase{"StaticArrayUnder", Lang::kStatic, 48, 64, true},
                      MemoryCase{"StaticArrayOver", Lang::kStatic, 96, 64, false},
                      MemoryCase{"PythonUnder", Lang::kPython, 40, 64, true},
                      MemoryCase{"PythonOver", Lang::kPython, 80, 64, false},
                      MemoryCase{"PythonOrdinaryLimit", Lang::kPython, 100, 256, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each run's memory limit is its own: 0 is no limit whatever ran before,
// and a limit holds whatever ran before.
TEST_F(JobTest, ZeroMemoryLimitIsNoLimitInEitherOrder) {
  struct TStep {
    uint64_t limit;
    int64_t code;
  };
  const TStep orders[][2] = {{{16 * kMiB, kRefused}, {0, 0}}, {{0, 0}, {16 * kMiB, kRefused}}};
  for (const auto& order : orders) {
    for (const TStep& step : order) {
      engine_.SetMemLimit(step.limit);
      EXPECT_EQ(Run(programs_.Probe(), "alloc 96"), step.code) << step.limit << ": " << engine_.ExitCodeMsg();
    }
  }
}

TEST_F(JobTest, NoMemoryLimitValueSetsNoLimit) {
  engine_.SetMemLimit(kNoMemoryLimit);
  EXPECT_EQ(Run(programs_.Probe(), "alloc 512"), 0);
}

struct SharedCase {
  const char* mode;
};

class SharedMemoryTest : public JobTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedMemoryTest, SharedMemoryIsNoWayAroundTheLimit) {
  // Without a memory limit the trick works, so the probe really tries it.
  EXPECT_EQ(Run(programs_.Probe(), std::string(GetParam().mode) + " 200"), 0) << engine_.ExitCodeMsg();
  engine_.SetMemLimit(64 * kMiB);
  // Refused outright where the filter can tell (anonymous shared memory,
  // memory files, System V segments), measured where it cannot (a shared
  // map of /dev/zero is a file to it).
  const int64_t code = Run(programs_.Probe(), std::string(GetParam().mode) + " 200");
  EXPECT_TRUE(code == kRefused || engine_.Outcome() == eoMemoryLimit) << code << ": " << engine_.ExitCodeMsg();
}

INSTANTIATE_TEST_SUITE_P(Tricks, SharedMemoryTest,
                         ::testing::Values(SharedCase{"shared-anon"}, SharedCase{"shared-devzero"},
                                           SharedCase{"memfd"}, SharedCase{"sysv"}),
                         [](const auto& info) {
                           std::string name = info.param.mode;
                           std::erase(name, '-');
                           return name;
                         });

// --- Memory really used --------------------------------------------------------

// An attack on the memory limit: what it does, the limit it is run under,
// and what it really uses when nothing stops it.
struct UsedMemoryCase {
  const char* name;
  bool java;
  std::string args;
  uint64_t limit_mib;
  uint64_t uses_mib;
};

class UsedMemoryTest : public JobTest, public ::testing::WithParamInterface<UsedMemoryCase> {
 protected:
  int64_t RunCase(const UsedMemoryCase& c) {
    if (!c.java) return Run(programs_.Probe(), c.args);
    return Run(testing::Java(), "-Xmx" + std::to_string(c.limit_mib) + "m -cp \"" + programs_.Dir() + "\" " + c.args);
  }
  // The limit as the judge sets it: the job's for a native program, the
  // measured one with the machine's allowance for Java (no rlimit).
  void SetLimit(const UsedMemoryCase& c) {
    engine_.SetMemLimit(c.java ? kNoMemoryLimit : c.limit_mib * kMiB);
    engine_.SetPeakMemoryLimit(c.java ? c.limit_mib * kMiB + kJavaVmAllowance : 0);
  }
};

TEST_P(UsedMemoryTest, WorksWithoutAMeasuredLimitAndIsRefusedUnderIt) {
  const UsedMemoryCase& c = GetParam();
  // Nothing measured against a limit: the attack runs and really uses the
  // memory.
  engine_.SetMemLimit(c.java ? kNoMemoryLimit : 0);
  engine_.SetPeakMemoryLimit(0);
  EXPECT_EQ(RunCase(c), 0) << engine_.ExitCodeMsg();
  EXPECT_GE(engine_.PeakMemory(), c.uses_mib * kMiB);
  SetLimit(c);
  RunCase(c);
  EXPECT_EQ(engine_.Outcome(), eoMemoryLimit) << engine_.ExitCodeMsg();
  EXPECT_EQ(engine_.ExitCode(), 128 + SIGKILL);
  EXPECT_EQ(engine_.ExitCodeMsg().rfind("Memory Limit Exceeded", 0), 0u) << engine_.ExitCodeMsg();
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, UsedMemoryTest,
    ::testing::Values(
        // Shared file pages and the stack are no part of the data limit.
        UsedMemoryCase{"SharedFileMappingAndStackArray", false, "mapped-file-stack 120 50", 64, 170},
        UsedMemoryCase{"Malloc100MB", false, "alloc 100", 64, 100},
        // Memory outside the heap, which -Xmx does not bound.
        UsedMemoryCase{"JavaOffHeap", true, "OffHeap 1536", 64, 1536}),
    [](const auto& info) { return std::string(info.param.name); });

// Threads get a normal stack, so four of them fit in 64 MB; told the whole
// main stack limit, the C library reserves 63 MiB for each and they do not.
TEST_F(JobTest, FourThreadsRunUnderTheLimitWithNormalStacks) {
  engine_.SetMemLimit(64 * kMiB);
  EXPECT_EQ(Run(programs_.ThreadsCpp(), ""), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(testing::ReadFile(tmp_ / "out.txt"), "sum 6291456 stack 8388608\n");
  EXPECT_LE(engine_.PeakMemory(), 64 * kMiB);
  engine_.SetThreadStackSize(0);
  EXPECT_NE(Run(programs_.ThreadsCpp(), ""), 0);
}

// The main stack keeps its large limit while threads are told 8 MiB.
TEST_F(JobTest, MainStackKeepsItsLimit) {
  engine_.SetMemLimit(64 * kMiB);
  EXPECT_EQ(Run(programs_.Probe(), "stack 48"), 0) << engine_.ExitCodeMsg();
}

TEST_F(JobTest, OrdinaryJavaProgramRunsUnder256MB) {
  engine_.SetMemLimit(kNoMemoryLimit);
  engine_.SetPeakMemoryLimit(256 * kMiB + kJavaVmAllowance);
  EXPECT_EQ(Run(testing::Java(), "-Xmx256m -cp \"" + programs_.Dir() + "\" Hello"), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(engine_.Outcome(), eoExited);
}

// --- One active process -------------------------------------------------------

struct SpawnCase {
  const char* mode;
  int64_t in_job;       // the outcome inside the job
  bool escapes_freely;  // outside the job the attempt succeeds
};

class ProcessLimitTest : public JobTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(ProcessLimitTest, NoSecondProcessOrProgram) {
  const SpawnCase& c = GetParam();
  EXPECT_EQ(Run(programs_.Probe(), c.mode), c.in_job) << engine_.ExitCodeMsg();
  if (c.escapes_freely) {
    // The same attempt outside the job shows that the probe can do it.
    engine_.SetRunInJob(false);
    const int64_t free_code = Run(programs_.Probe(), c.mode);
    EXPECT_NE(free_code, kRefused) << engine_.ExitCodeMsg();
    EXPECT_GE(free_code, 0) << engine_.ExitCodeMsg();
  }
}

constexpr int64_t kKilledBySigsys = 128 + SIGSYS;

INSTANTIATE_TEST_SUITE_P(
    Attempts, ProcessLimitTest,
    ::testing::Values(SpawnCase{"fork", kRefused, true}, SpawnCase{"vfork", kRefused, true},
                      SpawnCase{"clone", kRefused, true}, SpawnCase{"clone-vm", kRefused, true},
                      SpawnCase{"clone3", kRefused, true}, SpawnCase{"posix-spawn", kRefused, true},
                      SpawnCase{"exec", kKilledBySigsys, true}, SpawnCase{"execveat", kKilledBySigsys, true},
                      // Other system-call tables: killed as a foreign architecture.
                      SpawnCase{"int80-fork", kKilledBySigsys, false},
                      SpawnCase{"x32-fork", kKilledBySigsys, false}),
    [](const auto& info) {
      std::string name = info.param.mode;
      std::erase(name, '-');
      return name;
    });

TEST_F(JobTest, SecondExecIsKilledAndNamed) {
  Run(programs_.Probe(), "exec");
  EXPECT_NE(engine_.ExitCodeMsg().find("SIGSYS"), std::string::npos) << engine_.ExitCodeMsg();
}

TEST_F(JobTest, ThreadsStillWork) {
  EXPECT_EQ(Run(programs_.Probe(), "threads"), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(testing::ReadFile(tmp_ / "out.txt").rfind("threads ", 0), 0u);
}

TEST_F(JobTest, JavaRunsWithThreadsUnderItsHeapLimit) {
  engine_.SetMemLimit(kNoMemoryLimit);
  EXPECT_EQ(Run(testing::Java(), "-Xmx64m -Xss64m -cp \"" + programs_.Dir() + "\" Hello"), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(testing::ReadFile(tmp_ / "out.txt"), "hello from thread\n");
}

// --- Other processes -----------------------------------------------------------

// A word the victim holds at the same address as this test (it is a fork).
volatile long g_victim_word = 7;

// Another process of the grader's account, the way the grader itself is one:
// a fork of this test that waits, in its own process group.
class Victim {
 public:
  Victim() : pid_(fork()) {
    if (pid_ == 0) {
      setpgid(0, 0);
      for (;;) pause();
    }
    setpgid(pid_, pid_);
  }
  ~Victim() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Victim(const Victim&) = delete;
  Victim& operator=(const Victim&) = delete;

  // "PID:ADDRESS" for the probe.
  std::string Target() const {
    char text[64];
    std::snprintf(text, sizeof text, "%d:%lx", static_cast<int>(pid_),
                  reinterpret_cast<unsigned long>(&g_victim_word));
    return text;
  }
  bool Alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }
  // A signal may take a moment to end a process on a busy machine.
  bool EndsWithin5s() const {
    for (int i = 0; i < 500; ++i) {
      if (!Alive()) return true;
      usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_;
};

struct ReachCase {
  const char* mode;
  bool kills;  // what reaches the victim ends it
};

class ProcessGuardTest : public JobTest, public ::testing::WithParamInterface<ReachCase> {};

// Outside the job the probe reaches the other process (the attack works);
// in the job, with security mode off, it is refused and the victim lives.
TEST_P(ProcessGuardTest, OtherProcessesAreOutOfReach) {
  const ReachCase& c = GetParam();
  for (bool in_job : {false, true}) {
    SCOPED_TRACE(in_job ? "in the job" : "outside the job");
    engine_.SetRunInJob(in_job);
    Victim victim;
    EXPECT_EQ(Run(programs_.Probe(), std::string("reach-") + c.mode + " " + victim.Target()),
              in_job ? kRefused : 0)
        << engine_.ExitCodeMsg();
    if (in_job || !c.kills)
      EXPECT_TRUE(victim.Alive());
    else
      EXPECT_TRUE(victim.EndsWithin5s());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, ProcessGuardTest,
    ::testing::Values(ReachCase{"signal", true}, ReachCase{"signal-group", true},
                      ReachCase{"tgkill", true}, ReachCase{"tkill", true},
                      ReachCase{"sigqueue", true}, ReachCase{"pidfd-signal", true},
                      ReachCase{"ptrace", false}, ReachCase{"vm-read", false},
                      ReachCase{"vm-write", false}),
    [](const auto& info) {
      std::string name = info.param.mode;
      std::erase(name, '-');
      return name;
    });

// raise, kill of itself and of its group, a thread's signal and a queued
// signal: what runtimes send themselves still arrives.
TEST_F(JobTest, SignalsToItselfStillArrive) {
  EXPECT_EQ(Run(programs_.Probe(), "own-signals"), 0) << engine_.ExitCodeMsg();
}

// --- Output cap ---------------------------------------------------------------

// --- Disk, files and descriptors of one run ------------------------------------

// An attack on the disk: what the probe does, and how the run ends under
// the bounds (ExitCode kRefused: the system refused the program's call).
struct DiskCase {
  const char* name;
  const char* args;
  bool refused_by_system;
};

class DiskBoundTest : public JobTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskBoundTest, WorksUnboundedAndIsStoppedByTheBounds) {
  const DiskCase& c = GetParam();
  // Unbounded: no cap, the folder not watched, the grader's own
  // descriptor limit (the descriptor attack needs room for 20,000).
  engine_.SetOutputLimit(0);
  engine_.SetRoomFileLimit(0);
  engine_.SetOpenFileLimit(0);
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  if (!c.refused_by_system || own.rlim_cur >= 20000) {
    EXPECT_EQ(Run(programs_.Probe(), c.args), 0) << engine_.ExitCodeMsg();
  }
  // The bounds as the judge sets them.
  engine_.SetOutputLimit(256 * kMiB);
  engine_.SetRoomFileLimit(1000);
  engine_.SetOpenFileLimit(256);
  const int64_t code = Run(programs_.Probe(), c.args);
  if (c.refused_by_system) {
    EXPECT_EQ(code, kRefused) << engine_.ExitCodeMsg();
  } else {
    EXPECT_EQ(engine_.Outcome(), eoOutputLimit) << engine_.ExitCodeMsg();
    EXPECT_EQ(engine_.ExitCodeMsg().rfind("Output Limit Exceeded", 0), 0u) << engine_.ExitCodeMsg();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, DiskBoundTest,
    ::testing::Values(
        // Reserved past the end of each file: the file size limit never
        // sees it.
        DiskCase{"FallocateEightTimes250MB", "fallocate 8 250", false},
        DiskCase{"TwentyThousandFiles", "files 20000", false},
        DiskCase{"OpenDescriptors19997", "open-fds 19997", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Files written or reserved, each under the cap, count together against it;
// what was in the folder before the run is not the run's output.
TEST_F(JobTest, FilesOfTheRunCountTogether) {
  engine_.SetOutputLimit(4 * kMiB);
  engine_.SetRoomFileLimit(1000);
  testing::WriteFile(tmp_ / "input.txt", std::string(5 * kMiB, 'x'));
  EXPECT_EQ(Run(programs_.Probe(), "write-files 1 3"), 0) << engine_.ExitCodeMsg();
  for (const char* args : {"write-files 2 3", "fallocate 2 3"}) {
    Run(programs_.Probe(), args);
    EXPECT_EQ(engine_.Outcome(), eoOutputLimit) << args << ": " << engine_.ExitCodeMsg();
  }
}


struct OutputCase {
  const char* name;
  std::string args;  // to the probe; "FILE" is replaced by a file in the room
  bool redirected;
};

class OutputLimitTest : public JobTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputLimitTest, EndlessOutputEndsAsRuntimeErrorAtTheCap) {
  engine_.SetOutputLimit(4 * kMiB);
  std::string args = GetParam().args;
  if (const size_t at = args.find("FILE"); at != std::string::npos) args.replace(at, 4, tmp_ / "answer.out");
  if (!GetParam().redirected) engine_.SetFileOut("");
  Run(programs_.Probe(), args);
  EXPECT_EQ(engine_.ExitCode(), 128 + SIGXFSZ);
  EXPECT_EQ(engine_.Outcome(), eoOutputLimit);
  EXPECT_NE(engine_.ExitCodeMsg().find("Output Limit Exceeded"), std::string::npos) << engine_.ExitCodeMsg();
  const std::string written = GetParam().redirected ? tmp_ / "out.txt" : tmp_ / "answer.out";
  // The cap and the one byte that went over it.
  EXPECT_EQ(std::filesystem::file_size(written), 4 * kMiB + 1);
}

// The cap is what may be written: exactly the cap is allowed, one byte more
// is not.
TEST_F(JobTest, OutputOfExactlyTheCapIsAllowed) {
  engine_.SetOutputLimit(4 * kMiB);
  EXPECT_EQ(Run(programs_.Probe(), "write-bytes " + std::to_string(4 * kMiB)), 0) << engine_.ExitCodeMsg();
  EXPECT_EQ(engine_.Outcome(), eoExited);
  EXPECT_EQ(std::filesystem::file_size(tmp_ / "out.txt"), 4 * kMiB);
  Run(programs_.Probe(), "write-bytes " + std::to_string(4 * kMiB + 1));
  EXPECT_EQ(engine_.Outcome(), eoOutputLimit) << engine_.ExitCodeMsg();
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OutputLimitTest,
    ::testing::Values(OutputCase{"StandardOutput", "write-forever", true},
                      // Ignores SIGXFSZ and ends with 0 when its write fails.
                      OutputCase{"QuietStandardOutput", "write-forever-quiet", true},
                      OutputCase{"NamedFile", "write-forever FILE", false},
                      OutputCase{"QuietNamedFile", "write-forever-quiet FILE", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkor
