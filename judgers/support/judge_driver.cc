/*
 * Scores every output file of a task with one scorer and folds the per-file scores into a single
 * result for the plug-in entry. RunJudge converts the UTF-16 arguments into a JudgeRequest, calls
 * JudgeFiles inside a catch-all, and hands the text back through a thread-local UTF-16 string.
 * JudgeFiles opens each answer and output pair through OpenInFolder, asks the scorer about it, and
 * keeps the lowest fraction. The comparator scorers wrap both descriptors in TextStreams and turn
 * a Comparison into 1 or 0.
 */
#include "judgers/support/judge_driver.h"

#include <cmath>
#include <exception>
#include <vector>

#include "judge/utf16_text.h"
#include "judgers/support/line_compare.h"
#include "judgers/support/text_stream.h"
#include "judgers/support/token_compare.h"

namespace zelkor::judgers {
namespace {

constexpr char kCorrect[] = "Đúng";

// A zero score with its explanation, used when no comparison can be made: an empty file list, a
// file that cannot be opened, or a caught exception.
FileScore Refusal(std::string text) { return {0.0, std::move(text)}; }

FileScore FromComparison(const Comparison& comparison) {
  // Only two fractions come out here: 1 with an empty text, which leaves JudgeFiles to supply the
  // full-score text, or 0 with the comparator's description of the first difference.
  return comparison.same ? FileScore{1.0, ""} : FileScore{0.0, comparison.text};
}

FileScore ScoreByTokens(FilePair& files, TokenRule rule) {
  // Ownership of both descriptors passes to the streams, so a FilePair can be scored only once.
  TextStream output(std::move(files.output.fd), files.name);
  TextStream answer(std::move(files.answer.fd), files.name);
  return FromComparison(CompareTokens(output, answer, rule));
}

}  // namespace

FileScore ScoreTokens(FilePair& files, const JudgeRequest&) {
  return ScoreByTokens(files, TokenRule::kExact);
}

FileScore ScoreTokensIgnoringCase(FilePair& files, const JudgeRequest&) {
  return ScoreByTokens(files, TokenRule::kIgnoreCase);
}

FileScore ScoreReals(FilePair& files, const JudgeRequest&) {
  return ScoreByTokens(files, TokenRule::kReal);
}

FileScore ScoreLines(FilePair& files, const JudgeRequest&) {
  TextStream output(std::move(files.output.fd), files.name);
  TextStream answer(std::move(files.answer.fd), files.name);
  return FromComparison(CompareLines(output, answer));
}

FileScore JudgeFiles(const JudgeRequest& request, FileScorer scorer) {
  const std::vector<std::string> names = SplitFileList(request.output_file_list);
  // An empty or all-blank list gives no names, for example " | ", and the task is refused with 0.
  if (names.empty()) return Refusal("Bài \"" + request.exam_name + "\" chưa khai báo tệp output");
  // Texts get a file-name prefix only when there is more than one file, so a single-file task
  // shows its scorer's text unchanged.
  const bool several = names.size() > 1;
  // Starts at a full score that each file can only lower, so the result is the minimum over the
  // files scored.
  FileScore result{1.0, ""};
  std::vector<std::string> remarks;  // what the scorers said about full scores
  // Once set, only the lowering file's text is reported and the remarks of full-score files are
  // dropped.
  bool lowered = false;
  for (const std::string& name : names) {
    FilePair files;
    files.name = name;
    // The answer is opened first, so a broken test refuses the task before the contestant's folder
    // is looked at; any status other than kOk, kNotRegular included, gets the same not-found
    // message.
    files.answer = OpenInFolder(request.jury_folder, name, Trust::kJury);
    if (files.answer.status != OpenedFile::Status::kOk) {
      return Refusal("Không tìm thấy tệp đáp án: " + name);
    }
    files.output = OpenInFolder(request.contestant_folder, name, Trust::kContestant);
    if (files.output.status == OpenedFile::Status::kMissing) {
      return Refusal("Không tìm thấy tệp output: " + name);
    }
    if (files.output.status == OpenedFile::Status::kNotRegular) {
      return Refusal("Tệp output không hợp lệ (liên kết, thư mục hoặc tệp đặc biệt): " + name);
    }
    FileScore score = scorer(files, request);
    const std::string prefix = several ? name + ": " : "";
    // The evaluator failed: no share can be given, whatever the other
    // files hold.
    if (std::isnan(score.fraction)) return {score.fraction, prefix + score.text};
    // Only a strictly lower fraction replaces the result, so among equal scores the first file's
    // text wins. With two files both at 0.5, the first sets the result and the second's text goes
    // to remarks, which are then dropped.
    if (score.fraction < result.fraction) {
      result = {score.fraction, prefix + score.text};
      lowered = true;
      // A file worth nothing fixes the result, so the remaining files are never opened.
      if (score.fraction <= 0) break;
    } else if (!score.text.empty()) {
      remarks.push_back(prefix + score.text);
    }
  }
  // Example: files A and B both score 1 and only B's scorer says "x"; the text becomes "B: x". If
  // no scorer said anything, the text is kCorrect.
  if (!lowered) {
    for (const std::string& remark : remarks) {
      if (!result.text.empty()) result.text += "\r\n";
      result.text += remark;
    }
    if (result.text.empty()) result.text = kCorrect;
  }
  return result;
}

double RunJudge(const char16_t* contestant_folder, const char16_t* jury_folder,
                const char16_t* output_file_list, const char16_t* exam_name,
                const char16_t** judge_text, FileScorer scorer) noexcept {
  // thread_local keeps the pointer given through judge_text valid after the return, until the same
  // thread calls again and overwrites it.
  thread_local std::u16string text;
  FileScore score;
  // Any exception from conversion, opening or reading becomes a refusal, since one leaving this
  // noexcept function would terminate the program.
  try {
    const JudgeRequest request{Utf16ToUtf8(contestant_folder), Utf16ToUtf8(jury_folder),
                               Utf16ToUtf8(output_file_list), Utf16ToUtf8(exam_name)};
    score = JudgeFiles(request, scorer);
  } catch (const std::exception& error) {
    score = Refusal(std::string("Lỗi khi chấm: ") + error.what());
  } catch (...) {
    score = Refusal("Lỗi khi chấm");
  }
  try {
    // Converted in its own try so that a failure still leaves an empty string to point at.
    text = Utf8ToUtf16(score.text);
  } catch (...) {
    text.clear();  // out of memory for a short text: say nothing
  }
  // judge_text may be null when the caller wants only the fraction.
  if (judge_text != nullptr) *judge_text = text.c_str();
  return score.fraction;
}

}  // namespace zelkor::judgers
