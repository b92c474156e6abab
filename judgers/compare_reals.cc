// Real-number comparison: tokens that are numbers match when they differ
// by at most 1e-6, absolutely or relative to the answer; other tokens must
// be identical. White space between tokens does not matter.
#include <zelkor/judge.h>

#include "judgers/support/judge_driver.h"

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder, const char16_t* JuryFolder,
                                 const char16_t* OutputFileList, const char16_t* ExamName,
                                 const char16_t** JudgeText) {
  return zelkor::judgers::RunJudge(ContestantFolder, JuryFolder, OutputFileList, ExamName,
                                   JudgeText, zelkor::judgers::ScoreReals);
}
