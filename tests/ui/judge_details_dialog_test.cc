// The judging details window on a small contest: texts, indents and styles
// of every line, the mark boundaries of the three test classes, the filters
// kept for the run, Copy, and the keys that close it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "startup/program_objects.h"
#include "tests/test_support.h"
#include "ui/judge_details_dialog.h"
#include "ui/judge_details_report.h"

namespace zelkor {

using testing::TempDir;
using testing::WriteFile;

// One paragraph of the report as the user sees it: text, first-line indent
// and style ("" regular, "b" bold, "i" italic; an empty paragraph shows
// no style).
struct TLine {
  QString Text;
  int Indent;
  QString Style;
  // The defaulted equality compares text, indent and style, so QCOMPARE can compare whole lists of
  // lines.
  bool operator==(const TLine&) const = default;
};

QDebug operator<<(QDebug debug, const TLine& line) {
  return debug << line.Text << line.Indent << line.Style;
}

// QCOMPARE calls this to print a mismatched line as "text @indent style". QTest::toString returns
// a newly allocated string that QTest frees.
char* toString(const TLine& line) {
  return QTest::toString(QStringLiteral("%1 @%2 %3").arg(line.Text).arg(line.Indent).arg(line.Style));
}

// Style is taken from the last fragment of each block, because each loop turn overwrites it. Bold
// is tested before italic. A block with no fragments keeps "", so an empty paragraph shows no
// style. The indent is the first-line text indent truncated to int.
QList<TLine> Lines(const QTextDocument& document) {
  QList<TLine> lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString style;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      style = format.fontWeight() >= QFont::Bold ? "b" : format.fontItalic() ? "i" : "";
    }
    lines << TLine{block.text(), int(block.blockFormat().textIndent()), style};
  }
  return lines;
}

class JudgeDetailsDialogTest : public QObject {
  Q_OBJECT

 private:
  TContestInfo& Contest() { return FObjects->Contest(); }
  // The marks go to tests t1, t2, and so on, in order. Scores are recomputed first for the task
  // and then for the contestant, so {1, 0.5, 0} gives the task 1.50.
  TResultE& Judged(const char* contestant, const char* task, std::initializer_list<double> marks) {
    TResultC& c = Contest().ResultSet().ObjF(contestant);
    TResultE& e = c.ObjF(task);
    e.state = jsJudged;
    int i = 1;
    for (double mark : marks) e.ObjF("t" + std::to_string(i++)).Evaluation = mark;
    e.UpdateScore();
    c.UpdateScore();
    return e;
  }
  // Builds the dialog without showing it and initialises it with the given filter classes. It then
  // returns the lines of the reporter's document. By default all three classes are shown.
  QList<TLine> Report(std::vector<std::string> contestants, std::vector<std::string> tasks,
                      TReportOptionSet options = roCorrect | roWrong | roPartial) {
    TJudgeDetailsDialog dialog(Contest(), FObjects->Environment(), std::move(contestants), std::move(tasks));
    dialog.Init(options);
    return Lines(*dialog.Reporter()->document());
  }
  // Runs ShowJudgeDetails, letting `act` work on the window while it shows.
  void RunDetails(std::function<void(TJudgeDetailsDialog&)> act) {
    // The single-shot lambda runs once ShowJudgeDetails has opened its modal window. The Close
    // click lets ShowJudgeDetails return unless act already closed the window.
    QTimer::singleShot(0, this, [act] {
      auto* dialog = qobject_cast<TJudgeDetailsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      act(*dialog);
      if (dialog->isVisible()) dialog->CloseButton()->click();
    });
    ShowJudgeDetails(Contest(), FObjects->Environment(), {"x"}, {"A"}, nullptr);
  }

  std::unique_ptr<TempDir> FDir;
  std::unique_ptr<TProgramObjects> FObjects;

 private slots:
  // There is no contestants folder here. Contestants and their results exist only as created in
  // the tests through ObjF.
  void init() {
    FDir = std::make_unique<TempDir>();
    // Tasks A (tests t1..t3, mark 1 each), B and C (t1).
    for (const char* test : {"A/t1", "A/t2", "A/t3", "B/t1", "C/t1"}) {
      WriteFile(FDir->path() / "tasks" / test / "in.txt", "1");
    }
    TStartupOptions options;
    options.UseConfigurationFile = false;
    FObjects = std::make_unique<TProgramObjects>(options);
    Contest().ExamSet().SetDir(FDir->path() / "tasks");
  }
  void cleanup() {
    FObjects.reset();
    FDir.reset();
  }

  // Each test's mark is 1. Anything within 1e-9 below the mark, or above it, is regular (correct).
  // 1e-8 below the mark and 1e-9 are italic (partial). 1e-10, zero and negatives are bold (wrong).
  void testClassBoundaries_data() {
    QTest::addColumn<double>("evaluation");
    QTest::addColumn<QString>("style");
    QTest::newRow("exactly the mark") << 1.0 << "";
    QTest::newRow("1e-9 below the mark") << 1.0 - 1e-9 << "";
    QTest::newRow("1e-8 below the mark") << 1.0 - 1e-8 << "i";
    QTest::newRow("above the mark") << 1.5 << "";
    QTest::newRow("1e-9") << 1e-9 << "i";
    QTest::newRow("1e-10") << 1e-10 << "b";
    QTest::newRow("zero") << 0.0 << "b";
    QTest::newRow("negative") << -1.0 << "b";
  }
  // The four lines are contestant, task, the single test, and that test's text paragraph. The test
  // line carries the class style, and the text paragraph is indented 36.
  void testClassBoundaries() {
    QFETCH(double, evaluation);
    QFETCH(QString, style);
    Judged("x", "A", {evaluation});
    const QList<TLine> lines = Report({"x"}, {"A"});
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[2].Style, style);
    QCOMPARE(lines[3].Indent, 36);
  }

  // With one task in the report, the contestant line ends at "x: " with no total. Each test line,
  // at indent 24, is followed by its text paragraph at 36, even when the text is empty. The
  // partial test's text is italic like its line. Task B is judged but not asked for, so it shows
  // nothing.
  void oneCellShowsNoTotal() {
    TResultE& e = Judged("x", "A", {1, 0.5, 0});
    e.ObjF("t2").EvaluationText = "Sai dòng 2";
    Judged("x", "B", {1});
    QCOMPARE(Report({"x"}, {"A"}),
             (QList<TLine>{{"■ x: ", 0, ""},
                           {"● A: 1.50", 12, ""},
                           {"◆ t1: 1.00", 24, ""},
                           {"", 36, ""},
                           {"◆ t2: 0.50", 24, "i"},
                           {"Sai dòng 2", 36, "i"},
                           {"◆ t3: 0.00", 24, "b"},
                           {"", 36, ""}}));
  }

  // Filter options 0 hide every test line. With several tasks the contestant line shows the total.
  // The compile output is split at CRLF into lines at indent 24, and its trailing empty line does
  // not appear. A contestant with no results totals 0.00, and each of its tasks shows "Chưa chấm".
  void everyTaskShowsTheTotalAndEveryState() {
    Judged("x", "A", {1, 1, 1});
    TResultE& b = Contest().ResultSet().ObjF("x").ObjF("B");
    b.state = jsCompileError;
    b.EvaluationText = "a.cpp:1: error\r\nsecond line\r\n";
    Contest().ResultSet().ObjF("x").ObjF("C").state = jsFailure;
    Contest().ResultSet().ObjF("x").UpdateScore();
    const QList<TLine> lines = Report({"x", "nobody"}, {"A", "B", "C"}, 0);
    QCOMPARE(lines, (QList<TLine>{{"■ x: 3.00", 0, ""},
                                  {"● A: 3.00", 12, ""},
                                  {"● B: ℱ Dịch lỗi", 12, ""},
                                  {"a.cpp:1: error", 24, ""},
                                  {"second line", 24, ""},
                                  {"● C: ⚠ Lỗi nghiêm trọng", 12, ""},
                                  {"■ nobody: 0.00", 0, ""},
                                  {"● A: Chưa chấm", 12, ""},
                                  {"● B: Chưa chấm", 12, ""},
                                  {"● C: Chưa chấm", 12, ""}}));
  }

  // With only correct tests shown, t2 (mark 0) is dropped, and t9, which has a result but no
  // folder, is not listed. The six lines are x, A, t1, t1's text, B and C.
  void otherStatesAndVanishedTests() {
    TResultE& a = Judged("x", "A", {1, 0});
    a.ObjF("t9").Evaluation = 1;  // a test no longer in the task
    Contest().ResultSet().ObjF("x").ObjF("B").state = jsNoSource;
    Contest().ResultSet().ObjF("x").ObjF("C").state = jsUnknown;
    const QList<TLine> lines = Report({"x"}, {"A", "B", "C"}, roCorrect);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[2].Text, QStringLiteral("◆ t1: 1.00"));
    QCOMPARE(lines[4].Text, QStringLiteral("● B: ∄ Không có bài"));
    QCOMPARE(lines[5].Text, QStringLiteral("● C: ???"));
  }

  // Unchecking Wrong removes t3 and its text paragraph, going from 8 lines to 6. Unchecking
  // Partial removes t2, going to 4. The boxes' state is stored in ReportOptions when the window
  // closes, and the next run starts with only Correct checked.
  void filtersRebuildAndStayForTheRun() {
    Judged("x", "A", {1, 0.5, 0});
    FObjects->Environment().ReportOptions = roCorrect | roWrong | roPartial;
    RunDetails([](TJudgeDetailsDialog& d) {
      QCOMPARE(Lines(*d.Reporter()->document()).size(), 8);
      d.WrongBox()->click();
      QCOMPARE(Lines(*d.Reporter()->document()).size(), 6);
      QVERIFY(!d.Reporter()->toPlainText().contains(QStringLiteral("t3")));
      d.PartialBox()->click();
      QCOMPARE(Lines(*d.Reporter()->document()).size(), 4);
    });
    QCOMPARE(FObjects->Environment().ReportOptions, TReportOptionSet(roCorrect));
    RunDetails([](TJudgeDetailsDialog& d) {
      QVERIFY(d.CorrectBox()->isChecked());
      QVERIFY(!d.WrongBox()->isChecked());
      QVERIFY(!d.PartialBox()->isChecked());
      QCOMPARE(Lines(*d.Reporter()->document()).size(), 4);
    });
  }

  void enterAndEscapeClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  // Either key, pressed in the reporter, closes the window. The Wrong box unchecked just before
  // closing is still saved to ReportOptions.
  void enterAndEscapeClose() {
    QFETCH(int, key);
    Judged("x", "A", {0});
    FObjects->Environment().ReportOptions = roCorrect | roWrong | roPartial;
    bool closedByKey = false;
    RunDetails([&](TJudgeDetailsDialog& d) {
      d.WrongBox()->click();
      QTest::keyClick(d.Reporter(), Qt::Key(key));
      closedByKey = !d.isVisible();
    });
    QVERIFY(closedByKey);
    QCOMPARE(FObjects->Environment().ReportOptions, TReportOptionSet(roCorrect | roPartial));
  }

  // 400 contestants are each judged on A (1.50), B (1.00) and C (0.00), so c1000 totals 2.50.
  // Right after Init the dialog shows only an opening part that is a prefix of the whole report.
  // QTRY_VERIFY runs the event loop until the text is complete and equal to a reference document
  // written directly by TJudgeDetailsReport.
  void largeReportShowsItsOpeningThenCompletes() {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
      names.push_back("c" + std::to_string(1000 + i));
      Judged(names.back().c_str(), "A", {1, 0.5, 0});
      Judged(names.back().c_str(), "B", {1});
      Judged(names.back().c_str(), "C", {0});
    }
    QTextDocument whole;
    TJudgeDetailsReport(Contest(), TNumberFormat(), QFont()).Write(whole, names, {"A", "B", "C"}, roCorrect | roWrong);
    TJudgeDetailsDialog dialog(Contest(), FObjects->Environment(), names, {"A", "B", "C"});
    dialog.Init(roCorrect | roWrong);
    QVERIFY(!dialog.IsComplete());
    const QString opening = dialog.Reporter()->toPlainText();
    QVERIFY(opening.startsWith(QStringLiteral("■ c1000: 2.50\n● A: 1.50\n◆ t1: 1.00")));
    QVERIFY(whole.toPlainText().startsWith(opening));
    QVERIFY(opening.size() < whole.toPlainText().size());
    QTRY_VERIFY(dialog.IsComplete());
    QCOMPARE(dialog.Reporter()->toPlainText(), whole.toPlainText());
    // A filter click while the text is written starts it over; Copy waits
    // for the whole of it.
    dialog.PartialBox()->click();
    // The Partial click restarts the text, so it is incomplete again. The Copy click completes it
    // before copying, and the clipboard then matches a full write with all three classes.
    QVERIFY(!dialog.IsComplete());
    dialog.CopyButton()->click();
    QVERIFY(dialog.IsComplete());
    TJudgeDetailsReport(Contest(), TNumberFormat(), QFont())
        .Write(whole, names, {"A", "B", "C"}, roCorrect | roWrong | roPartial);
    QCOMPARE(QApplication::clipboard()->mimeData()->text(), whole.toPlainText());
  }

  // With the caret at position 5 and nothing selected, Copy puts the whole report on the clipboard
  // as both HTML and plain text. The caret stays at 5 with no selection left.
  void copyPutsRichAndPlainText() {
    Judged("x", "A", {1, 0});
    TJudgeDetailsDialog dialog(Contest(), FObjects->Environment(), {"x"}, {"A"});
    dialog.Init(roCorrect | roWrong);
    QTextCursor caret = dialog.Reporter()->textCursor();
    caret.setPosition(5);
    dialog.Reporter()->setTextCursor(caret);
    dialog.CopyButton()->click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied->hasHtml());
    QVERIFY(copied->html().contains(QStringLiteral("t2: 0.00")));
    QVERIFY(copied->text().startsWith(QStringLiteral("■ x: \n● A: 1.00\n◆ t1: 1.00")));
    QCOMPARE(dialog.Reporter()->textCursor().position(), 5);
    QVERIFY(!dialog.Reporter()->textCursor().hasSelection());
  }
};

}  // namespace zelkor

// QTEST_MAIN creates the application needed by the dialogs and the clipboard, and it runs the
// slots.
QTEST_MAIN(zelkor::JudgeDetailsDialogTest)
#include "judge_details_dialog_test.moc"
