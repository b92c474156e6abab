// The compiler rules dialog driven by keys: cell normalisation, line keys,
// the rebuild of the rules in grid order, and the configuration file
// written on confirmation only.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "common/env_config.h"
#include "judge/compiler_config.h"
#include "startup/configuration_file.h"
#include "tests/test_support.h"
#include "ui/compiler_config_dialog.h"

namespace zelkor {

using testing::ReadFile;
using testing::TempDir;

// QtTest runs each private slot as a test function, with init before it and cleanup after it. The
// helpers in the plain private section are not run as tests.
class CompilerConfigDialogTest : public QObject {
  Q_OBJECT

 private:
  void SetRules(std::initializer_list<std::pair<const char*, const char*>> rules) {
    FCompilers.Clear();
    for (const auto& [ext, cmd] : rules) FCompilers.Add(std::make_unique<TCompilerNode>(ext, cmd));
  }
  // Each rule is rendered as "ext|cmd" in list order, so comparisons show both fields and their
  // order.
  QStringList Rules() const {
    QStringList out;
    for (int i = 0; i < FCompilers.Count(); ++i) {
      out << QString::fromStdString(FCompilers.Items(i).ext + "|" + FCompilers.Items(i).cmd);
    }
    return out;
  }
  // DataLoad fills the grid from FCompilers. Waiting for the window to become active and focusing
  // the grid lets the simulated keys reach the grid.
  void OpenDialog() {
    FDialog = std::make_unique<TCompilerConfigDialog>(FCompilers, nullptr);
    FDialog->DataLoad();
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowActive(FDialog.get()));
    FDialog->Grid()->setFocus();
  }
  // Edits a cell the way a user does: Enter, the text, Enter.
  void TypeIntoCell(int line, int column, const QString& text) {
    TKeyValueGrid* grid = FDialog->Grid();
    grid->setCurrentCell(line, column);
    QTest::keyClick(grid, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor != nullptr);
    // Selecting all and pressing Backspace clears the old cell text before the new text is typed.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text back on the next turn of the event loop.
    QTRY_VERIFY(grid->indexWidget(grid->currentIndex()) == nullptr);
  }
  // Runs EditCompilerConfig, pressing the given button once it shows.
  bool RunAndPress(bool confirm) {
    // The zero-delay timer fires only once the event loop runs, from within EditCompilerConfig
    // while its dialog is the active modal widget. Ctrl+Delete removes the current line, the first
    // one here, before the chosen button is clicked.
    QTimer::singleShot(0, this, [confirm] {
      auto* dialog = qobject_cast<TCompilerConfigDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      QTest::keyClick(dialog->Grid(), Qt::Key_Delete, Qt::ControlModifier);
      (confirm ? dialog->OkButton() : dialog->CancelButton())->click();
    });
    // The return value is true when the dialog was confirmed, which the tests check for both
    // buttons.
    return EditCompilerConfig(FCompilers, FEnvironment, nullptr, {}, FConfigFile);
  }

  TCompilerConfig FCompilers;
  TEnvConfig FEnvironment;
  std::unique_ptr<TempDir> FDir;
  std::string FConfigFile;
  std::unique_ptr<TCompilerConfigDialog> FDialog;

 private slots:
  void init() {
    FDir = std::make_unique<TempDir>();
    FConfigFile = *FDir / "Zelkor.cfg";
    // Every test starts from three rules and a fresh temporary file path. The ";python" command
    // must survive saving unchanged.
    SetRules({{".cpp", "g++ -O2 %NAME%.cpp"}, {".pas", "fpc %NAME%.pas"}, {".py", ";python"}});
  }
  void cleanup() {
    // The dialog is released before the temporary directory it may refer to.
    FDialog.reset();
    FDir.reset();
  }

  void layoutAndTexts() {
    OpenDialog();
    QCOMPARE(FDialog->windowTitle(), QStringLiteral("Cấu hình bộ dịch"));
    TKeyValueGrid* grid = FDialog->Grid();
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Loại file"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Lệnh dịch"));
    QCOMPARE(grid->rowCount(), 3);
    // LineText shows a line as type, '=', command.
    QCOMPARE(grid->LineText(1), QStringLiteral(".pas=fpc %NAME%.pas"));
    QVERIFY(FDialog->HelpLabel()->text().contains(QStringLiteral("Chuyển lên: CTRL + U")));
    QVERIFY(FDialog->OkButton()->isDefault());
    QCOMPARE(FDialog->OkButton()->text(), QStringLiteral("Ghi nhận"));
    QCOMPARE(FDialog->CancelButton()->text(), QStringLiteral("Hủy bỏ"));
  }

  // A typed type is trimmed and given a leading dot, and an empty one becomes ".". A command is
  // trimmed only, and '=' inside it is kept, so the command is never cut at an '='.
  void editedCellsAreNormalised_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rule");
    QTest::newRow("type without dot") << 0 << "java" << ".java|g++ -O2 %NAME%.cpp";
    QTest::newRow("type with blanks") << 0 << "  .cc " << ".cc|g++ -O2 %NAME%.cpp";
    QTest::newRow("empty type") << 0 << "" << ".|g++ -O2 %NAME%.cpp";
    QTest::newRow("command trimmed") << 1 << "  clang++ %NAME%.cpp  " << ".cpp|clang++ %NAME%.cpp";
    QTest::newRow("command with =") << 1 << "g++ -std=c++20 -DX=1 %NAME%.cpp"
                                    << ".cpp|g++ -std=c++20 -DX=1 %NAME%.cpp";
  }
  void editedCellsAreNormalised() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, rule);
    OpenDialog();
    TypeIntoCell(0, column, typed);
    FDialog->DataSave();
    QCOMPARE(Rules().value(0), rule);
    QCOMPARE(Rules().size(), 3);
  }

  // The untrimmed, dotless type "  cpp " must already show as ".cpp" when the editor opens.
  void editorStartsWithNormalisedText() {
    SetRules({{"  cpp ", " g++ x "}});
    OpenDialog();
    TKeyValueGrid* grid = FDialog->Grid();
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral(".cpp"));
  }

  // Ctrl+U moves the current line up, Ctrl+D moves it down and Ctrl+Delete removes it. Moving past
  // either edge changes nothing. The current row follows the moved line: Ctrl+U on .py (row 2)
  // gives .cpp .py .pas with row 1 current.
  void lineKeys_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("current");
    QTest::newRow("Ctrl+U on the first line") << 0 << int(Qt::Key_U) << ".cpp .pas .py" << 0;
    QTest::newRow("Ctrl+D on the last line") << 2 << int(Qt::Key_D) << ".cpp .pas .py" << 2;
    QTest::newRow("Ctrl+U") << 2 << int(Qt::Key_U) << ".cpp .py .pas" << 1;
    QTest::newRow("Ctrl+D") << 0 << int(Qt::Key_D) << ".pas .cpp .py" << 1;
    QTest::newRow("Ctrl+Delete") << 1 << int(Qt::Key_Delete) << ".cpp .py" << 1;
  }
  void lineKeys() {
    QFETCH(int, line);
    QFETCH(int, key);
    QFETCH(QString, order);
    QFETCH(int, current);
    OpenDialog();
    TKeyValueGrid* grid = FDialog->Grid();
    grid->setCurrentCell(line, 1);
    QTest::keyClick(grid, Qt::Key(key), Qt::ControlModifier);
    FDialog->DataSave();
    QStringList exts;
    for (const QString& rule : Rules()) exts << rule.section(QLatin1Char('|'), 0, 0);
    QCOMPARE(exts.join(QLatin1Char(' ')), order);
    QCOMPARE(grid->currentRow(), current);
    QCOMPARE(grid->currentColumn(), 1);
  }

  void addedLinesAreDroppedUnlessFilledIn() {
    OpenDialog();
    TKeyValueGrid* grid = FDialog->Grid();
    grid->setCurrentCell(2, 0);
    // Down on the last line appends a new line and moves onto it.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->currentRow(), 3);
    TypeIntoCell(3, 1, QStringLiteral("javac %NAME%.java"));
    // Insert puts an empty line above the current one; it stays empty.
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->currentRow(), 1);
    QVERIFY(grid->LineText(1).isEmpty());
    FDialog->DataSave();
    // The appended line has a command, so it is saved with an empty type rather than ".". The
    // empty line inserted at row 1 is dropped.
    QCOMPARE(Rules(), (QStringList{".cpp|g++ -O2 %NAME%.cpp", ".pas|fpc %NAME%.pas", ".py|;python",
                                   "|javac %NAME%.java"}));
  }

  // Down on an empty grid creates the first line.
  void downOnEmptyGridAddsALine() {
    SetRules({});
    OpenDialog();
    QTest::keyClick(FDialog->Grid(), Qt::Key_Down);
    QCOMPARE(FDialog->Grid()->rowCount(), 1);
  }

  void confirmingWritesTheFileInGridOrder() {
    // Ctrl+Delete on the first line, then Ghi nhận.
    QVERIFY(RunAndPress(true));
    QCOMPARE(Rules(), (QStringList{".pas|fpc %NAME%.pas", ".py|;python"}));
    TCompilerConfig stored;
    TEnvConfig env;
    ReadConfigurationFile(stored, env, FConfigFile);
    QCOMPARE(stored.Count(), 2);
    QCOMPARE(QString::fromStdString(stored.Items(1).cmd), QStringLiteral(";python"));
  }

  void confirmingAnEmptyGridSavesNoRules() {
    SetRules({{".cpp", "g++"}});
    // Deleting the only line and confirming saves zero rules, both in memory and in the file.
    QVERIFY(RunAndPress(true));
    QCOMPARE(FCompilers.Count(), 0);
    TCompilerConfig stored;
    TEnvConfig env;
    ReadConfigurationFile(stored, env, FConfigFile);
    QCOMPARE(stored.Count(), 0);
  }

  void cancellingChangesNothing() {
    // The file is written first so that cancelling can be checked byte for byte. Cancelling leaves
    // both the three rules and the file unchanged.
    SaveConfiguration(FCompilers, FEnvironment, FConfigFile);
    const std::string before = ReadFile(FConfigFile);
    QVERIFY(!RunAndPress(false));
    QCOMPARE(FCompilers.Count(), 3);
    QVERIFY(ReadFile(FConfigFile) == before);
  }

  void helpButtonAsksForItsAnchor() {
    QString asked;
    // The help callback receives the dialog's anchor; the dialog need not be shown for the button
    // to work.
    TCompilerConfigDialog dialog(FCompilers, [&](const QString& anchor) { asked = anchor; });
    dialog.HelpButton()->click();
    QCOMPARE(asked, QStringLiteral("CompilerConfig"));
  }
};

}  // namespace zelkor

QTEST_MAIN(zelkor::CompilerConfigDialogTest)
#include "compiler_config_dialog_test.moc"
