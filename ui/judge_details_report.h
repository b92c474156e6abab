#pragma once
// The text of the judging details: for each contestant asked for, the total
// (only when every task is asked for), and for each task asked for the
// outcome, the evaluator's message and every test result the filters let
// through, written into a rich-text document.
//
// Paragraphs carry first-line indents of 0 (contestant), 12 (task), 24
// (messages and test lines) and 36 (a test's message), in the document's
// pixels. Test results are styled by class: correct regular, wrong bold,
// partly correct italic.
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <map>
#include <string>
#include <vector>

#include "common/env_config.h"
#include "common/number_format.h"

class QTextDocument;

namespace zelkor {

class TContestInfo;
class TResultE;
class TExamSet;

// How a test result compares with its test's mark.
enum class TTestClass { Correct, Wrong, Partial };

// Wrong below 1e-9; otherwise correct from 1e-9 under the mark up;
// otherwise partly correct.
[[nodiscard]] TTestClass ClassifyTest(double evaluation, double mark);
// The report option that lets a class through.
[[nodiscard]] TReportOptions OptionOf(TTestClass testClass);

class TJudgeDetailsReport {
 public:
  TJudgeDetailsReport(TContestInfo& contest, TNumberFormat format, QFont font);

  // Replaces the document's text by the report of the contestants and tasks
  // named, in the order given, with the test results `options` lets through.
  void Write(QTextDocument& document, const std::vector<std::string>& contestants,
             const std::vector<std::string>& tasks, TReportOptionSet options);
  // The same for `count` contestants from position `first` on: from 0 the
  // document is started afresh, later parts are appended to it.
  void Write(QTextDocument& document, const std::vector<std::string>& contestants,
             const std::vector<std::string>& tasks, TReportOptionSet options, size_t first, size_t count);

 private:
  enum class TStyle { Regular, Bold, Italic };

  // A paragraph of text in a style with a first-line indent; line breaks in
  // the text start further paragraphs with the same formats.
  void AddLine(const QString& text, TStyle style, int indent);
  void WriteTask(const std::string& contestant, const std::string& task);
  void WriteTests(const TResultE& result);
  [[nodiscard]] QString Number(double value) const;

  TContestInfo& FContest;
  TNumberFormat FFormat;
  TReportOptionSet FOptions = 0;
  QTextCursor FCursor;
  QFont FFont;
  bool FFirstLine = true;
  QTextCharFormat FStyles[3];
  std::map<int, QTextBlockFormat> FIndents;
};

}  // namespace zelkor
