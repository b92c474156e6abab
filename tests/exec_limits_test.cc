// Limits of the job: memory, one active process, the output cap, for real
// programs in C, C++, Pascal, Java and Python. The grader runs as root here,
// so the process limit is shown to hold for root too.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "judge/exec_routines.h"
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
  EXPECT_EQ(Run(programs_.Probe(), std::string(GetParam().mode) + " 200"), kRefused) << engine_.ExitCodeMsg();
}

INSTANTIATE_TEST_SUITE_P(Tricks, SharedMemoryTest,
                         ::testing::Values(SharedCase{"shared-anon"}, SharedCase{"shared-devzero"},
                                           SharedCase{"memfd"}, SharedCase{"sysv"}),
                         [](const auto& info) {
                           std::string name = info.param.mode;
                           std::erase(name, '-');
                           return name;
                         });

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

// --- Output cap ---------------------------------------------------------------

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
