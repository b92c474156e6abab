#include "submit/engine_submission_judge.h"

#include <utility>
#include <vector>

#include "platform/error.h"

namespace zelkor {

TEngineSubmissionJudge::TEngineSubmissionJudge(TContestInfo& contest, const TCompilerConfig& compilers,
                                               const TCheckerSet& checkers, std::string contest_house,
                                               IJudgeSecurity* security)
    : FContest(contest),
      FCompilers(compilers),
      FCheckers(checkers),
      FContestHouse(std::move(contest_house)),
      FSecurity(security) {}

void TEngineSubmissionJudge::JudgePair(const std::string& cname, const std::string& ename) {
  FCompileSeconds = FProgramSeconds = 0;
  // A fresh engine per submission: its workspace is made now and deleted
  // when it goes, so nothing of one submission's judging is left for the
  // next one to find.
  TJudgeEngine engine(FContest, FCompilers, FCheckers, FContestHouse, FSecurity);
  engine.SetObserver(FObserver);
  const bool judged = engine.Run(std::vector<TJudgePair>{{cname, ename}});
  FCompileSeconds = engine.CompileSeconds();
  FProgramSeconds = engine.ProgramSeconds();
  if (judged) return;
  if (engine.ErrorCode() != 0) throw Error(engine.ErrorMsg());
  throw Error(kJudgeStoppedText);
}

}  // namespace zelkor
