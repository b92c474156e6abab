// Line comparison: the output must hold the same lines as the answer;
// blanks at the ends of lines and empty lines at the end are ignored.
#include <zelkor/judge.h>

#include "judgers/support/judge_driver.h"

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder, const char16_t* JuryFolder,
                                 const char16_t* OutputFileList, const char16_t* ExamName,
                                 const char16_t** JudgeText) {
  return zelkor::judgers::RunJudge(ContestantFolder, JuryFolder, OutputFileList, ExamName,
                                   JudgeText, zelkor::judgers::ScoreLines);
}
