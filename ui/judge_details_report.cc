/*
 * Writes the judging details of the chosen contestants and tasks into a rich-text document through
 * one cursor that is held only during a Write call. Write visits each contestant, WriteTask visits
 * each of that contestant's tasks, and WriteTests visits each test of a judged task. All three add
 * their paragraphs through AddLine, which picks a prepared indent format and character style.
 * ClassifyTest and OptionOf sort a test result into correct, wrong or partial, and map that class
 * to the option bit the filter must contain for the test to appear.
 */
#include "ui/judge_details_report.h"

#include <QTextBlockFormat>
#include <QTextDocument>
#include <algorithm>

#include "common/contest_info.h"
#include "common/exam_info.h"
#include "common/exam_set.h"
#include "common/result_set.h"

namespace zelkor {

namespace {

// Tolerance for scores stored as doubles, so a score a rounding error below the mark still counts
// as full.
constexpr double kEpsilon = 1e-9;
// The four first-line indents, in pixels; the constructor prepares a block format for each, and
// AddLine is only ever given one of these values.
constexpr int kContestantIndent = 0;
constexpr int kTaskIndent = 12;
constexpr int kTestIndent = 24;
constexpr int kTestMessageIndent = 36;

QString StateText(const TResultE& result, const QString& evaluation) {
  switch (result.state) {
    case jsNotyetJudged:
      return QStringLiteral("Chưa chấm");
    case jsJudged:
      return evaluation;
    case jsCompileError:
      return QStringLiteral("ℱ Dịch lỗi");
    case jsNoSource:
      return QStringLiteral("∄ Không có bài");
    case jsFailure:
      return QStringLiteral("⚠ Lỗi nghiêm trọng");
    default:
      return QStringLiteral("???");
  }
}

// A stored message as paragraphs: line ends of any kind become '\n'.
QString MessageText(const std::string& text) {
  QString message = QString::fromStdString(text);
  // CRLF pairs are replaced before lone CRs, otherwise "a\r\nb" would become "a\n\nb" and gain an
  // empty paragraph.
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return message;
}

}  // namespace

// Wrong is tested first, so a test whose mark is 0 and which scored 0 is wrong, not correct.
// Example with mark 10: 0 is wrong, 9.9999999999 is correct, 5 is partial.
TTestClass ClassifyTest(double evaluation, double mark) {
  if (evaluation < kEpsilon) return TTestClass::Wrong;
  if (evaluation >= mark - kEpsilon) return TTestClass::Correct;
  return TTestClass::Partial;
}

// Partial breaks out of the switch and shares the final return, which also covers any value
// outside the three listed.
TReportOptions OptionOf(TTestClass testClass) {
  switch (testClass) {
    case TTestClass::Correct:
      return roCorrect;
    case TTestClass::Wrong:
      return roWrong;
    case TTestClass::Partial:
      break;
  }
  return roPartial;
}

// FStyles starts with three default character formats; only Bold and Italic are changed, so
// Regular adds nothing to the document's font.
TJudgeDetailsReport::TJudgeDetailsReport(TContestInfo& contest, TNumberFormat format, QFont font)
    : FContest(contest), FFormat(std::move(format)) {
  // The window's font is the document's default font; the formats carry
  // only what differs from it, which keeps them cheap to apply.
  FFont = std::move(font);
  FStyles[static_cast<int>(TStyle::Bold)].setFontWeight(QFont::Bold);
  FStyles[static_cast<int>(TStyle::Italic)].setFontItalic(true);
  // Fills FIndents with exactly the four indents AddLine uses; QTextBlockFormat::setTextIndent
  // indents only the first line of a paragraph.
  for (int indent : {kContestantIndent, kTaskIndent, kTestIndent, kTestMessageIndent}) {
    FIndents[indent].setTextIndent(indent);
  }
}

// Every score in the report goes through the number format given at construction.
QString TJudgeDetailsReport::Number(double value) const { return QString::fromStdString(FFormat.Format(value)); }

void TJudgeDetailsReport::AddLine(const QString& text, TStyle style, int indent) {
  // operator[] on the map: the four indents exist from the constructor, and any other value would
  // insert a format with no indent.
  QTextBlockFormat& block = FIndents[indent];
  const QTextCharFormat& chars = FStyles[static_cast<int>(style)];
  // The first paragraph is the document's own; every later one starts with
  // its formats in one step, which keeps writing a large report quick.
  if (FFirstLine) {
    // A cleared document already holds one empty block, which is given the indent instead of a new
    // block being added; that avoids an empty first line.
    FCursor.setBlockFormat(block);
    FFirstLine = false;
  } else {
    FCursor.insertBlock(block, chars);
  }
  // QTextCursor::insertText turns each '\n' into a new block with the current formats, so a
  // multi-line message becomes several paragraphs at the same indent.
  FCursor.insertText(text, chars);
}

void TJudgeDetailsReport::Write(QTextDocument& document, const std::vector<std::string>& contestants,
                                const std::vector<std::string>& tasks, TReportOptionSet options) {
  // The whole list in one part: from position 0, so the document is cleared first.
  Write(document, contestants, tasks, options, 0, contestants.size());
}

void TJudgeDetailsReport::Write(QTextDocument& document, const std::vector<std::string>& contestants,
                                const std::vector<std::string>& tasks, TReportOptionSet options, size_t first,
                                size_t count) {
  // Only the part that starts at 0 resets the document; later parts keep its text, undo setting
  // and font, and are appended to it.
  if (first == 0) {
    document.clear();
    // A report is never edited: without undo records writing is much faster.
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(FFont);
  }
  FOptions = options;
  FCursor = QTextCursor(&document);
  FCursor.movePosition(QTextCursor::End);
  // When appending, FFirstLine is false, so the first contestant starts a new paragraph after the
  // existing text rather than re-formatting the last one.
  FFirstLine = first == 0;
  // The whole part is inserted as one edit operation on the document.
  FCursor.beginEditBlock();
  // Only counts are compared: with 5 tasks in the exam set and 3 asked for, no total is shown,
  // because a sum over the whole exam set would not match the tasks listed.
  const bool allTasks = static_cast<int>(tasks.size()) == FContest.ExamSet().Count();
  // Clamps the part to the list: with 10 contestants, first 8 and count 5 write positions 8 and 9
  // only; a first of 10 or more writes nothing.
  const size_t last = std::min(contestants.size(), first + count);
  for (size_t i = first; i < last; ++i) {
    const std::string& name = contestants[i];
    const TResultC& contestant = FContest.ResultSet().ObjX(name);
    // An empty total leaves the contestant line ending in ": ".
    const QString total = allTasks ? Number(contestant.Evaluation) : QString();
    AddLine(QStringLiteral("■ ") + QString::fromStdString(name) + QStringLiteral(": ") + total, TStyle::Regular,
            kContestantIndent);
    for (const std::string& task : tasks) WriteTask(name, task);
  }
  FCursor.endEditBlock();
  // Drops the cursor so the report object no longer refers to the document between calls.
  FCursor = QTextCursor();
}

void TJudgeDetailsReport::WriteTask(const std::string& contestant, const std::string& task) {
  // The contestant and task are looked up with ObjX on every call; WriteTask relies only on the
  // names given.
  TResultC& owner = FContest.ResultSet().ObjX(contestant);
  TResultE& result = owner.ObjX(task);
  AddLine(QStringLiteral("● ") + QString::fromStdString(task) + QStringLiteral(": ") +
              StateText(result, Number(result.Evaluation)),
          TStyle::Regular, kTaskIndent);
  if (!result.EvaluationText.empty()) {
    // The message keeps its own lines; it ends its paragraph so that what
    // follows starts on a line of its own.
    QString message = MessageText(result.EvaluationText);
    // Only one trailing line end is removed, after CRLF and CR were turned into '\n'; "OK\r\n"
    // becomes "OK", so no empty paragraph follows the message.
    if (message.endsWith(QLatin1Char('\n'))) message.chop(1);
    AddLine(message, TStyle::Regular, kTestIndent);
  }
  // Compile errors, missing sources, failures and unjudged tasks list no tests.
  if (result.state == jsJudged) WriteTests(result);
}

void TJudgeDetailsReport::WriteTests(const TResultE& result) {
  // A result whose task is no longer in the exam set lists no tests.
  const TExamInfo* exam = FContest.ExamSet().Obj(result.Name());
  if (exam == nullptr) return;
  for (int i = 0; i < result.Count(); ++i) {
    const TResultT& test = *result.ObjI(i);
    const TTestInfo* info = exam->Obj(test.Name());
    // Tests that are in the result but not in the task's test list are skipped, because they have
    // no mark to compare against.
    if (info == nullptr) continue;
    const TTestClass testClass = ClassifyTest(test.Evaluation, info->GetActualMark());
    // FOptions is a bit set; a class is listed only when its option bit is set, so with only
    // roWrong set, correct and partial tests are left out.
    if ((FOptions & OptionOf(testClass)) == 0) continue;
    const TStyle style = testClass == TTestClass::Correct ? TStyle::Regular
                         : testClass == TTestClass::Wrong ? TStyle::Bold
                                                          : TStyle::Italic;
    AddLine(QStringLiteral("◆ ") + QString::fromStdString(test.Name()) + QStringLiteral(": ") + Number(test.Evaluation), style,
            kTestIndent);
    // Each listed test always adds a message paragraph at indent 36, even when its text is empty.
    AddLine(MessageText(test.EvaluationText), style, kTestMessageIndent);
  }
}

}  // namespace zelkor
