// Token comparison ignoring the case of letters ("YES" matches "yes",
// "ĐÚNG" matches "đúng"); white space between tokens does not matter.
#include <zelkor/judge.h>

#include "judgers/support/judge_driver.h"

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder, const char16_t* JuryFolder,
                                 const char16_t* OutputFileList, const char16_t* ExamName,
                                 const char16_t** JudgeText) {
  return zelkor::judgers::RunJudge(ContestantFolder, JuryFolder, OutputFileList, ExamName,
                                   JudgeText, zelkor::judgers::ScoreTokensIgnoringCase);
}
