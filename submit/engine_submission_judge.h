#pragma once
// Online submission judged by the judge engine: every submission is one
// judging batch of a single contestant/task pair, on a fresh engine and
// workspace, exactly as interactive judging of that pair would be.
#include <string>

#include "judge/judge_engine.h"
#include "submit/submission_judge.h"

namespace zelkor {

class TContestInfo;

// Text of the error raised when the observer stopped the batch.
inline constexpr char kJudgeStoppedText[] = "Việc chấm bài đã bị dừng";

class TEngineSubmissionJudge final : public ISubmissionJudge {
 public:
  // Judges on the contest's tasks and results with the compiler rules and
  // evaluators given, in workspaces below `contest_house`; `security` may
  // be nullptr (no security hooks). None of them is owned; all must
  // outlive this object.
  TEngineSubmissionJudge(TContestInfo& contest, const TCompilerConfig& compilers, const TCheckerSet& checkers,
                         std::string contest_house, IJudgeSecurity* security = nullptr);

  // Receives the engine's notifications of every batch; nullptr: none.
  void SetObserver(IJudgeObserver* observer) { FObserver = observer; }

  // Runs the batch of the one pair. A pair that failed inside (a missing
  // input file, an evaluator error) is not an error here: the engine keeps
  // it as a jsFailure result. Raises the batch's error message when an
  // error ended the batch (the workspace could not be made, folders could
  // not be protected), and kJudgeStoppedText when the observer stopped it.
  void JudgePair(const std::string& cname, const std::string& ename) override;

  // Seconds the last batch spent in compilers and in contestants' programs.
  [[nodiscard]] double CompileSeconds() const { return FCompileSeconds; }
  [[nodiscard]] double ProgramSeconds() const { return FProgramSeconds; }

 private:
  TContestInfo& FContest;
  const TCompilerConfig& FCompilers;
  const TCheckerSet& FCheckers;
  std::string FContestHouse;
  IJudgeSecurity* FSecurity;
  IJudgeObserver* FObserver = nullptr;
  double FCompileSeconds = 0;
  double FProgramSeconds = 0;
};

}  // namespace zelkor
