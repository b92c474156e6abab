// One test of the judge engine: staging, the run under limits, scoring.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/exam_set.h"
#include "common/result_set.h"
#include "judge/judge_engine.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

constexpr char kNullDevice[] = "/dev/null";
constexpr uint64_t kJavaHeapCap = 1073741824;  // 1 GiB: -Xmx1024M

std::string Formatted(const char* format, const std::string& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

std::string TimeText(long double seconds) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, kTimeTextFormat, static_cast<double>(seconds));
  return buffer;
}

uint32_t Milliseconds(double seconds) {
  const long double ms = std::floor(static_cast<long double>(seconds) * 1000.0L);
  if (!(ms >= 0)) return 0;
  if (ms >= static_cast<long double>(INFINITE)) return INFINITE - 1;
  return static_cast<uint32_t>(ms);
}

uint64_t Bytes(double megabytes) {
  const long double bytes = std::floor(static_cast<long double>(megabytes) * 1048576.0L);
  if (!(bytes >= 0)) return 0;
  if (bytes >= static_cast<long double>(kNoMemoryLimit)) return kNoMemoryLimit;
  return static_cast<uint64_t>(bytes);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The first bytes of a file: "MZ" marks a Windows program.
bool IsWindowsProgram(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  char head[2] = {};
  return fd && ::pread(fd.Get(), head, sizeof head, 0) == 2 && head[0] == 'M' && head[1] == 'Z';
}

// Why the kernel refused to run the contestant's own program file, or empty
// when the refusal is not about the file (then it is the grader's fault: a
// missing interpreter, a folder mounted without execution, no memory).
std::string RefusalOfProgramFile(const std::string& program, int err) {
  if (!EndsWithNoCase(program, ".exe")) return {};  // the grader's interpreter was run
  struct stat st{};
  const bool present = ::lstat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  switch (err) {
    case ENOEXEC:
      return IsWindowsProgram(program) ? kWindowsProgramText : kNotAProgramText;
    case ELIBBAD:
    case EINVAL:
    case EISDIR:
      return kNotAProgramText;
    case ENOENT:
    case ELIBACC:
      // The file is there: the loader it names is not.
      return present ? kMissingLoaderText : std::string();
    default:
      return {};
  }
}

// The text of a pair whose evaluator failed on a test.
std::string EvaluatorFault(const std::string& evaluator, const std::string& test, const std::string& why) {
  std::string text = kEvaluatorFaultFormat;
  text.replace(text.find("%s"), 2, evaluator);
  text.replace(text.find("%s"), 2, test);
  return text + (why.empty() ? kEvaluatorSaidNothing : why);
}

std::string InvalidScoreText(double fraction) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, kInvalidScoreFormat, fraction);
  return buffer;
}

}  // namespace

bool TJudgeEngine::JudgeTest(TResultT& T, const TExamInfo& X, const TTestInfo& S) {
  TResultE& E = *T.Owner();
  const std::string& cname = E.Owner()->Name();
  FWorkspace.PrepareContestRoom(true);
  struct TRoomCloser {
    TJudgeEngine& engine;
    ~TRoomCloser() {
      TJudgeWorkspace::DeleteSilently(engine.FWorkspace.ContestRoomDir);
      engine.CountProgress(1);
    }
  } closer{*this};
  DoNotify(jaBeginJudge, cname, E.Name(), T.Name());
  if (FUserCancel) return false;
  FWorkspace.CopyProgram(FProgramFiles);
  RunTest(T, X, S, JoinPath(FWorkspace.ContestRoomDir, E.CompiledFile));
  DoNotify(jaEndJudge, cname, E.Name(), T.Name());
  return !FUserCancel;
}

void TJudgeEngine::RunTest(TResultT& T, const TExamInfo& X, const TTestInfo& S, const std::string& program) {
  DoStatus(kStatusCopyInputs);
  FWorkspace.CopyInputs(X, S);
  SetupExecution(X, S, program);
  const TJudgeWorkspace& w = FWorkspace;
  FSecurity.ProtectWorkspace(true, w.WorkDir, w.WaitRoomDir, w.ContestRoomDir);
  const auto start = std::chrono::steady_clock::now();
  try {
    ExecEngine->Execute();
  } catch (...) {
    FSecurity.ProtectWorkspace(false, w.WorkDir, w.WaitRoomDir, w.ContestRoomDir);
    throw;
  }
  FExecuteSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FSecurity.ProtectWorkspace(false, w.WorkDir, w.WaitRoomDir, w.ContestRoomDir);
  FProgramSeconds += static_cast<double>(ExecEngine->RunningTime());
  ++FTestsRun;
  // A run the user stopped is no outcome: the pair is dropped.
  if (FUserCancel) return;
  const TExecEngine& exec = *ExecEngine;
  T.Evaluation = 0;
  switch (exec.Outcome()) {
    case eoExited:
      if (exec.ExitCode() == 0) {
        Evaluate(T, X, S, TimeText(exec.RunningTime()));
        return;
      }
      T.EvaluationText = Formatted(kRuntimeErrorFormat, exec.ExitCodeMsg());
      return;
    case eoSignaled:
    case eoOutputLimit:
    case eoMemoryLimit:
      T.EvaluationText = Formatted(kRuntimeErrorFormat, exec.ExitCodeMsg());
      return;
    case eoTimeLimit:
      T.EvaluationText = kTimeLimitText;
      return;
    case eoNotStarted:
      if (const std::string why = RefusalOfProgramFile(program, static_cast<int>(exec.ExitCode())); !why.empty()) {
        T.EvaluationText = Formatted(kRuntimeErrorFormat, why + "\r\n" + exec.ExitCodeMsg());
        return;
      }
      break;
    case eoNoWorkingDir:
    case eoEngineFault:
      break;
  }
  // The grader could not run the program as it should: the pair fails.
  throw Error(Formatted(kRunFaultFormat, T.Name()) + exec.ExitCodeMsg());
}

void TJudgeEngine::Evaluate(TResultT& T, const TExamInfo& X, const TTestInfo& S, const std::string& timeText) {
  DoStatus(kStatusJudge);
  const TChecker* checker = FCheckerSet.Obj(X.EvaluatorName);
  if (checker == nullptr || checker->Judge == nullptr) {
    T.Evaluation = 0;
    T.EvaluationText = Formatted(kNoCheckerFormat, X.EvaluatorName);
    return;
  }
  const std::string test_dir = S.Dir();
  const std::string& room = FWorkspace.ContestRoomDir;
  std::string judgeText;
  double f = 0;
  FSecurity.ShareTestWithEvaluator(true, FExamSet.Dir(), X.Name(), test_dir, room);
  try {
    f = checker->CallJudge(room, test_dir, X.OutputFile, X.Name(), judgeText,
                           FSecurity.CheckerRestriction());
  } catch (...) {
    FSecurity.ShareTestWithEvaluator(false, FExamSet.Dir(), X.Name(), test_dir, room);
    throw;
  }
  FSecurity.ShareTestWithEvaluator(false, FExamSet.Dir(), X.Name(), test_dir, room);
  // A NaN is the evaluator's way of saying that it failed; an infinite
  // fraction or score is no score either. Neither reaches a total: the
  // pair fails with the evaluator's own message.
  const double score = S.GetActualMark() * f;
  if (std::isnan(f)) throw Error(EvaluatorFault(X.EvaluatorName, T.Name(), judgeText));
  if (!std::isfinite(score)) throw Error(EvaluatorFault(X.EvaluatorName, T.Name(), InvalidScoreText(f)));
  T.EvaluationText = timeText + "\r\n" + judgeText;
  T.Evaluation = score;
}

TRunSettings TJudgeEngine::RunSettings(const TExamInfo& X, const TTestInfo& S, const std::string& program) const {
  TRunSettings r;
  r.TimeLimit = Milliseconds(S.GetActualTimeLimit());
  r.MemLimit = Bytes(S.GetActualMemoryLimit());
  if (EndsWithNoCase(program, ".exe")) {
    r.Cmd = Quoted(program);
  } else if (EndsWithNoCase(program, ".class")) {
    // No memory limit (0) gives the virtual machine the largest heap.
    if (r.MemLimit != 0 && r.MemLimit < kJavaHeapCap)
      r.Cmd = Quoted(FJavaExe) + " -Xmx" + std::to_string(r.MemLimit) + " " + Quoted(X.Name());
    else
      r.Cmd = Quoted(FJavaExe) + " -Xmx1024M " + Quoted(X.Name());
    // The heap is the machine's business (-Xmx); what the whole process
    // really uses is measured against the limit plus the machine's own.
    if (r.MemLimit != 0 && r.MemLimit != kNoMemoryLimit) r.PeakMemoryLimit = r.MemLimit + kJavaVmAllowance;
    r.MemLimit = kNoMemoryLimit;
  } else {
    r.Cmd = Quoted(FPythonExe) + " " + Quoted(X.Name() + ".py");
  }
  const std::string& room = FWorkspace.ContestRoomDir;
  const std::string input = FirstFileName(X.InputFile);
  const std::string output = FirstFileName(X.OutputFile);
  r.FileInp = X.UseStdIn && !input.empty() ? JoinPath(room, input) : kNullDevice;
  r.FileOut = X.UseStdOut && !output.empty() ? JoinPath(room, output) : kNullDevice;
  return r;
}

void TJudgeEngine::SetupExecution(const TExamInfo& X, const TTestInfo& S, const std::string& program) {
  const TRunSettings r = RunSettings(X, S, program);
  TExecEngine& exec = *ExecEngine;
  exec.SetRunInJob(true);
  exec.SetTimeLimit(r.TimeLimit);
  // Every limit of the job is written here, none kept from the run before:
  // one process, and the memory limit (0: none), which the engine writes
  // into the job at the start of the run.
  exec.JobObj().SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  exec.SetMemLimit(r.MemLimit);
  exec.SetPeakMemoryLimit(r.PeakMemoryLimit);
  // The room is the program's alone: its files, their bytes and the
  // descriptors it holds are bounded; the room is removed after the test
  // whatever it holds.
  exec.SetRoomFileLimit(kRoomFileLimit);
  exec.SetOpenFileLimit(kRunOpenFileLimit);
  exec.SetCmd(r.Cmd);
  exec.SetWorkingDir(FWorkspace.ContestRoomDir);
  // Only the three standard streams reach the program: nothing the grader
  // has open is handed to a contestant.
  exec.SetInheritHandles(false);
  exec.SetFileInp(r.FileInp);
  exec.SetFileOut(r.FileOut);
  exec.SetFileErr(kNullDevice);
}

void TJudgeEngine::ExecNotify(TExecEngineState state) {
  switch (state) {
    case eesStart: DoStatus(kStatusLoad); break;
    case eesExecuting: DoStatus(kStatusRun); break;
    case eesFinish: DoStatus(kStatusEnd); break;
  }
}

}  // namespace zelkor
