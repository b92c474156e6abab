#pragma once
// The judge engine: takes a list of contestant/task pairs and, for each,
// copies the contestant's files into a waiting folder, compiles the
// submission, runs the program on every test of the task in a fresh
// contest room under the test's time and memory limits, and asks the
// task's evaluator for the share of the test's mark the output earns.
// Every outcome goes into the contest's result set.
//
// It reports what it does to one observer (the terminal progress line, the
// judging window, tests). For a batch of one pair with two tests that all
// go well the calls are:
//   JudgeInit
//   JudgeNotify(jaBeginJudge, "", "", "")                    batch starts
//   JudgeNotify(jaBeginJudge, C, E, "")                      pair starts
//   JudgeStatus "Chép bài...", "Dịch bài..."
//   per test: JudgeNotify(jaBeginJudge, C, E, T), JudgeStatus "Chép input...",
//             "Nạp bài làm", "Chạy bài làm", "Kết thúc bài làm", "Chấm...",
//             JudgeNotify(jaEndJudge, C, E, T), JudgeProgress
//   JudgeNotify(jaEndJudge, C, E, "")                        pair ends
//   JudgeNotify(jaEndJudge, "", "", "")                      batch ends
//   JudgeFinish
// with JudgeProgress also at the batch start and before and after each pair
// is counted. Any JudgeNotify may set UserCancel to stop: the pair being
// judged then leaves no result (also no older one) and no later pair is
// judged. While a program or a compiler runs, JudgePump is called at least
// every 50 ms; setting UserCancel there also ends the run at once.
//
// A pair that fails with an error keeps its task result in state jsFailure
// with Evaluation 0 and the error's message as its text; the contestant's
// total is updated and the batch goes on with the next pair. Such errors are
// the grader's, never the contestant's: a file that cannot be copied, a
// missing input file, a compiler that cannot be run, a run whose limits,
// redirections or confinement failed or whose program the grader could not
// start (an interpreter that is missing, a sandbox that refuses it), an
// evaluator that reports its own failure (a NaN) or gives no finite score.
// A program file of the contestant's that the system refuses to run (not a
// Linux program) stays the contestant's runtime error, saying why.
//
// Every test starts from the program as compiled (its files copied into an
// empty contest room, never moved back) under limits all written for that
// run: nothing of one test reaches the next.
// An error outside the pairs (the workspace cannot be made, folders cannot
// be protected) ends the batch: ErrorCode 1 and ErrorMsg.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/env_config.h"
#include "judge/checker.h"
#include "judge/compiler_config.h"
#include "judge/exec_routines.h"
#include "judge/judge_security.h"
#include "judge/workspace.h"

namespace zelkor {

class TContestInfo;
class TExamInfo;
class TExamSet;
class TResultC;
class TResultE;
class TResultSet;
class TResultT;
class TTestInfo;
class TJudgeEngine;

struct TJudgePair {
  std::string CName;  // the contestant: the name of the contestant's folder
  std::string EName;  // the task
};

enum TJudgeAction { jaBeginJudge, jaEndJudge, jaMessage };

// The five events of the engine, plus the pump that keeps a window live
// while a program runs. Every method does nothing by default.
class IJudgeObserver {
 public:
  virtual ~IJudgeObserver() = default;
  virtual void JudgeInit(TJudgeEngine& /*sender*/) {}
  virtual void JudgeNotify(TJudgeEngine& /*sender*/, TJudgeAction /*action*/, const std::string& /*CName*/,
                           const std::string& /*EName*/, const std::string& /*tname*/, bool& /*UserCancel*/) {}
  // prg: Progress / MaxProgress, 0 to 1.
  virtual void JudgeProgress(TJudgeEngine& /*sender*/, double /*prg*/) {}
  virtual void JudgeStatus(TJudgeEngine& /*sender*/, const std::string& /*status*/) {}
  virtual void JudgeFinish(TJudgeEngine& /*sender*/) {}
  virtual void JudgePump(TJudgeEngine& /*sender*/, bool& /*UserCancel*/) {}
};

// Status texts.
inline constexpr char kStatusCopySubmission[] = "Chép bài...";
inline constexpr char kStatusCompile[] = "Dịch bài...";
inline constexpr char kStatusCopyInputs[] = "Chép input...";
inline constexpr char kStatusLoad[] = "Nạp bài làm";
inline constexpr char kStatusRun[] = "Chạy bài làm";
inline constexpr char kStatusEnd[] = "Kết thúc bài làm";
inline constexpr char kStatusJudge[] = "Chấm...";

// Texts written into test results.
inline constexpr char kTimeTextFormat[] = "Thời gian ≈ %.9f giây";
inline constexpr char kNoCheckerFormat[] = "Không tìm thấy trình chấm: %s";
inline constexpr char kTimeLimitText[] = "Chạy quá thời gian";
inline constexpr char kRuntimeErrorFormat[] = "Chạy sinh lỗi\r\n%s";
// Why the system refused to start a contestant's own program file (the
// first line of its runtime error).
inline constexpr char kWindowsProgramText[] =
    "Tệp chương trình là chương trình Windows, không chạy được trên Linux";
inline constexpr char kNotAProgramText[] = "Tệp chương trình không phải chương trình chạy được trên Linux";
inline constexpr char kMissingLoaderText[] =
    "Tệp chương trình cần một trình nạp (thư viện hệ thống) không có trên máy chấm";
// Text of a pair whose evaluator failed on a test (the evaluator, the
// test), followed by the evaluator's own text or kEvaluatorSaidNothing.
inline constexpr char kEvaluatorFaultFormat[] = "Trình chấm %s gặp lỗi ở test %s:\r\n";
inline constexpr char kEvaluatorSaidNothing[] = "(trình chấm không cho biết lý do)";
// The reason given for an infinite fraction or score (%g: the fraction).
inline constexpr char kInvalidScoreFormat[] = "Trình chấm trả về điểm không hợp lệ: %g";
// Text of a pair that failed because the grader could not run the program
// on a test (%s: the test), followed by the engine's message.
inline constexpr char kRunFaultFormat[] = "Lỗi của máy chấm (không phải của bài làm) khi chạy test %s:\r\n";

// Memory a Java virtual machine uses besides the heap its -Xmx allows (its
// code, class metadata, compiled code, collector and thread stacks), which
// a Java program is given on top of the task's memory limit: a program
// that runs "hello" uses about 40 MB beside its heap.
inline constexpr uint64_t kJavaVmAllowance = 128ULL << 20;

// Bounds of one run besides its time and memory: entries its contest room
// may hold (at every depth, the program and its inputs included) and
// descriptors it may have open at once. The bytes it may write into the
// room, all files together, are the execution engine's OutputLimit.
inline constexpr uint64_t kRoomFileLimit = 1000;
inline constexpr uint64_t kRunOpenFileLimit = 256;

// The program's own settings of one run, derived from the task and test.
struct TRunSettings {
  uint32_t TimeLimit = 0;  // ms
  uint64_t MemLimit = 0;   // bytes; 0 and kNoMemoryLimit (Java): none
  // Bytes the program may really use when that is not MemLimit: a Java
  // program's limit plus kJavaVmAllowance. 0: MemLimit.
  uint64_t PeakMemoryLimit = 0;
  std::string Cmd;
  std::string FileInp;
  std::string FileOut;
};

class TJudgeEngine {
 public:
  // Works on the contest's task and result sets with the compiler rules and
  // evaluators given (none owned), in a workspace below contest_house.
  // `security` (not owned) carries the security hooks; nullptr: none.
  // Makes a fresh workspace and checks the security logon. Throws Error
  // when the workspace cannot be made.
  TJudgeEngine(TContestInfo& aContestInfo, const TCompilerConfig& aCompiler, const TCheckerSet& aCheckerSet,
               const std::string& contest_house, IJudgeSecurity* security = nullptr);
  // Deletes the workspace (one silent attempt) and logs the security
  // account off.
  ~TJudgeEngine();
  TJudgeEngine(const TJudgeEngine&) = delete;
  TJudgeEngine& operator=(const TJudgeEngine&) = delete;

  void SetObserver(IJudgeObserver* observer) { FObserver = observer; }

  // Judges the pairs in order. True when every pair was judged and no error
  // ended the batch; false when the user stopped it or an error ended it
  // (ErrorCode 1, ErrorMsg). Pairs that failed with an error count as
  // judged (their state is jsFailure).
  [[nodiscard]] bool Run(const std::vector<TJudgePair>& List);

  // The settings of one run of `program` (a file name in the contest room)
  // on test S of task X.
  [[nodiscard]] TRunSettings RunSettings(const TExamInfo& X, const TTestInfo& S, const std::string& program) const;

  const std::string& WorkDir() const { return FWorkspace.WorkDir; }
  const std::string& WaitRoomDir() const { return FWorkspace.WaitRoomDir; }
  const std::string& ContestRoomDir() const { return FWorkspace.ContestRoomDir; }

  // Set by the observer (JudgeNotify, JudgePump) to stop the batch.
  bool UserCancel() const { return FUserCancel; }
  // The Java launcher and the Python interpreter programs are run with.
  const std::string& JavaExe() const { return FJavaExe; }
  void SetJavaExe(std::string path) { FJavaExe = std::move(path); }
  const std::string& PythonExe() const { return FPythonExe; }
  void SetPythonExe(std::string path) { FPythonExe = std::move(path); }
  // Progress steps of the batch (a pair and each of its tests) and those done.
  int32_t MaxProgress() const { return FMaxProgress; }
  int32_t Progress() const { return FProgress; }
  // 0, or 1 when an error ended the last batch, with its message.
  int32_t ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  // Run was called on the main (user-interface) thread.
  bool RunInMainThread() const { return FRunInMainThread; }
  // Bytes a compilation may use, compiler and what it starts together; 0:
  // no limit (see TCompilerEngine::MemoryLimit).
  uint64_t CompileMemoryLimit() const { return FCompileMemoryLimit; }
  void SetCompileMemoryLimit(uint64_t bytes) { FCompileMemoryLimit = bytes; }

  // Seconds spent in compilers and in contestants' programs by the last
  // batch (for the benchmark and reports).
  double CompileSeconds() const { return FCompileSeconds; }
  double ProgramSeconds() const { return FProgramSeconds; }
  // Seconds inside the execution engine's Execute (the programs' running
  // time plus the sandbox's own start and clean-up).
  double ExecuteSeconds() const { return FExecuteSeconds; }
  int64_t TestsRun() const { return FTestsRun; }

 private:
  [[nodiscard]] bool DoRun(const std::vector<TJudgePair>& List);
  void RunPairs(const std::vector<TJudgePair>& List, bool& result);
  [[nodiscard]] bool JudgeExam(TResultE& E);
  // The body of JudgeExam inside its protected block; false to leave.
  [[nodiscard]] bool JudgeExamSteps(TResultE& E);
  void KeepFailure(TResultE& E, const std::string& message);
  void CompileSubmission(TResultE& E);
  [[nodiscard]] bool JudgeTest(TResultT& T, const TExamInfo& X, const TTestInfo& S);
  void RunTest(TResultT& T, const TExamInfo& X, const TTestInfo& S, const std::string& program);
  void Evaluate(TResultT& T, const TExamInfo& X, const TTestInfo& S, const std::string& timeText);
  void SetupExecution(const TExamInfo& X, const TTestInfo& S, const std::string& program);
  void ExecNotify(TExecEngineState state);
  [[nodiscard]] bool Pump();
  void CountProgress(int32_t steps);

  void DoNotify(TJudgeAction action, const std::string& CName, const std::string& EName, const std::string& tname);
  void DoProgress();
  void DoStatus(const std::string& status);
  void DoInit();
  void DoFinish();

  TResultSet& FResultSet;
  TExamSet& FExamSet;
  const TCompilerConfig& FCompiler;
  const TCheckerSet& FCheckerSet;
  TNoJudgeSecurity FNoSecurity;
  IJudgeSecurity& FSecurity;
  TJudgeWorkspace FWorkspace;
  std::unique_ptr<TExecEngine> ExecEngine;
  IJudgeObserver* FObserver = nullptr;
  bool FUserCancel = false;
  std::string FJavaExe;
  std::string FPythonExe;
  int32_t FMaxProgress = 0;
  int32_t FProgress = 0;
  int32_t FErrorCode = 0;
  std::string FErrorMsg;
  bool FRunInMainThread = true;
  uint64_t FCompileMemoryLimit = uint64_t{kDefaultCompileMemoryLimitMB} << 20;
  double FCompileSeconds = 0;
  double FProgramSeconds = 0;
  double FExecuteSeconds = 0;
  int64_t FTestsRun = 0;
  std::vector<std::string> FStagingNotes;
  // The files of the current pair's program in the waiting folder, the
  // program first; copied into every test's contest room.
  std::vector<std::string> FProgramFiles;
};

// The Java launcher and the Python interpreter the engine runs programs
// with: "java" and "python3" in /usr/bin, else found on PATH.
[[nodiscard]] std::string FindJavaExe();
[[nodiscard]] std::string FindPythonExe();

}  // namespace zelkor
