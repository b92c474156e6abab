// Token comparison, the default evaluator: the output must hold the same
// tokens as the answer; white space between them (blanks, tabs, line breaks,
// empty lines) does not matter. Its name sorts first among the evaluators,
// so new tasks get it.
#include <zelkor/judge.h>

#include "judgers/support/judge_driver.h"

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder, const char16_t* JuryFolder,
                                 const char16_t* OutputFileList, const char16_t* ExamName,
                                 const char16_t** JudgeText) {
  return zelkor::judgers::RunJudge(ContestantFolder, JuryFolder, OutputFileList, ExamName,
                                   JudgeText, zelkor::judgers::ScoreTokens);
}
