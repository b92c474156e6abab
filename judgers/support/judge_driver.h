#pragma once
// The common body of the evaluators Zelkor ships: it converts the plug-in
// arguments, walks the task's output files, finds each answer and each
// contestant's output, asks a scorer about every pair, and returns the
// fraction and the text through the plug-in interface. Nothing escapes it:
// an exception becomes a score of 0 with its message.
#include <zelkor/judge.h>

#include <string>

#include "judgers/support/output_files.h"

namespace zelkor::judgers {

// The call, in the program's UTF-8.
struct JudgeRequest {
  std::string contestant_folder;
  std::string jury_folder;
  std::string output_file_list;
  std::string exam_name;
};

// One output file to score: the contestant's output and the expected
// answer, both open for reading.
struct FilePair {
  std::string name;  // as the task's list spells it
  OpenedFile output;
  OpenedFile answer;
};

struct FileScore {
  double fraction = 0;  // kEvaluatorFailed when the evaluator failed
  std::string text;     // may be empty for a full score
};

// The fraction of an evaluator that failed (ZELKOR_JUDGE_FAILED, a NaN);
// the text says what failed. It ends the judgement of all files.
inline const double kEvaluatorFailed = ZELKOR_JUDGE_FAILED;

using FileScorer = FileScore (*)(FilePair& files, const JudgeRequest& request);

// The whole judgement, without the plug-in's text conversion; kept apart so
// that it can be tested directly. With several files the result is the
// lowest fraction, scoring stops at the first file that earns nothing or
// whose scorer failed (kEvaluatorFailed), and the text of the file that set
// the result is prefixed with its name.
[[nodiscard]] FileScore JudgeFiles(const JudgeRequest& request, FileScorer scorer);

// The plug-in export's body: JudgeFiles on the converted arguments; the
// text is kept in thread-local storage that stays valid until the next call.
double RunJudge(const char16_t* contestant_folder, const char16_t* jury_folder,
                const char16_t* output_file_list, const char16_t* exam_name,
                const char16_t** judge_text, FileScorer scorer) noexcept;

// Scorers of the comparators: the first difference, or a full score.
FileScore ScoreTokens(FilePair& files, const JudgeRequest& request);
FileScore ScoreTokensIgnoringCase(FilePair& files, const JudgeRequest& request);
FileScore ScoreReals(FilePair& files, const JudgeRequest& request);
FileScore ScoreLines(FilePair& files, const JudgeRequest& request);

}  // namespace zelkor::judgers
