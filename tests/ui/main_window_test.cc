// The main window driven as a user would: the tool panel at several widths,
// the title, the command line, opening a contest file, the commands'
// enabled rules and closing with unsaved changes.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <set>

#include "common/result_set.h"
#include "platform/file_utils.h"
#include "tests/ui/window_fixture.h"
#include "ui/app_fonts.h"
#include "ui/contest_commands.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"
#include "ui/main_window.h"
#include "ui/tool_panel.h"
#include "ui/visual_styles.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

// The commands whose buttons are visible, by name.
std::set<QString> VisibleButtons(const TToolPanel& panel) {
  // Collects the visible buttons into a set keyed by each button's action name, so the comparison
  // ignores left-to-right order; empty slots and hidden buttons are both left out.
  std::set<QString> names;
  // Runs over every slot, the help slot at the end included, so help counts as visible like any
  // other button.
  for (int i = 0; i < panel.SlotCount(); ++i)
    if (QToolButton* b = panel.Button(i); b != nullptr && !b->isHidden()) names.insert(b->defaultAction()->objectName());
  return names;
}

}  // namespace

// Drives one TMainForm per test against a single TProgramObjects and temporary home made once in
// initTestCase. Before each test, init resets the contest and the environment, so what one test
// loads or changes does not carry into the next. Forms live in unique_ptrs and are destroyed when
// each test returns.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // The test home outlives every test: the saved example contest and the unpack folder sit under
  // it.
  std::unique_ptr<TWindowHome> home_;
  std::unique_ptr<TProgramObjects> objects_;
  // Absolute path of the example contest saved once; the opening, title and command-line tests
  // load it.
  std::string contest_file_;

  TContestInfo& Contest() { return objects_->Contest(); }
  // Shows the form at once; the parameters are only stored here, and tests that need them call
  // ProcessCommandLine themselves.
  std::unique_ptr<TMainForm> NewForm(std::vector<std::string> params = {}) {
    auto form = std::make_unique<TMainForm>(*objects_, std::move(params));
    form->show();
    return form;
  }

 private slots:
  // Runs once before all tests, so the example contest file is written a single time and reused.
  void initTestCase() {
    home_ = std::make_unique<TWindowHome>();
    objects_ = MakeProgramObjects();
    objects_->Environment().DecompressDir = *home_ / "data/unpacked/";
    contest_file_ = *home_ / "example.contest";
    SaveExampleContest(Contest(), contest_file_);
  }

  // BuildDefault puts the environment back to its defaults; the unpack folder is set afterwards so
  // it still points under the test home.
  void init() {
    Contest().Reset();
    objects_->Environment().BuildDefault();
    objects_->Environment().DecompressDir = *home_ / "data/unpacked/";
  }

  // Inner width of the panel, in button sides and gaps, and the commands
  // whose buttons stay. The help button is always among them.
  void toolPanelLayout_data() {
    // A row's panel width is sides × button side + gaps × gap + extra pixels + frame, so extra −1
    // lands one pixel short of a layout.
    QTest::addColumn<int>("sides");
    QTest::addColumn<int>("gaps");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QStringList>("visible");
    const QStringList all = {"actReloadExams", "actReloadContestants", "actRefreshExams", "actRefreshContestants",
                             "actNewContest", "actOpenContest", "actSaveContest", "actJudge", "actOnlineJudge",
                             "actExportToExcel", "actCompilerConfig", "actSecurity", "actSettings", "actHelp"};
    // Refresh tasks is the first button dropped when the fourteen no longer fit.
    QStringList all_but_refresh = all;
    all_but_refresh.removeAll("actRefreshExams");
    const QStringList eight = {"actReloadExams", "actReloadContestants", "actRefreshContestants", "actNewContest",
                               "actOpenContest", "actJudge", "actExportToExcel", "actHelp"};
    // Below eight buttons, open contest is the next to go.
    QStringList seven = eight;
    seven.removeAll("actOpenContest");
    QTest::newRow("wide: all fourteen") << 20 << 0 << 0 << all;
    QTest::newRow("exactly all fourteen") << 14 << 4 << 0 << all;
    QTest::newRow("one pixel short: refresh tasks goes first") << 14 << 4 << -1 << all_but_refresh;
    QTest::newRow("exactly eight") << 8 << 3 << 0 << eight;
    QTest::newRow("one pixel short of eight: open goes") << 8 << 3 << -1 << seven;
    QTest::newRow("load tasks and help") << 2 << 1 << 0 << QStringList{"actReloadExams", "actHelp"};
    QTest::newRow("too narrow for anything: help stays") << 1 << 0 << 0 << QStringList{"actHelp"};
  }

  void toolPanelLayout() {
    QFETCH(int, sides);
    QFETCH(int, gaps);
    QFETCH(int, extra);
    QFETCH(QStringList, visible);
    // Dropping the form's minimum size keeps it from constraining the narrow widths tried below.
    auto form = NewForm();
    form->setMinimumSize(0, 0);
    TToolPanel* panel = form->ControlPanel();
    const QRect inner = panel->contentsRect();
    // The inner height is the button side and the inner top margin serves as the gap unit.
    const int side = inner.height();
    const int gap = inner.top();
    const int frame = panel->width() - inner.width();
    // With an inner height of 30, a top margin of 3 and a frame of 6, the row "exactly eight"
    // gives 8×30 + 3×3 + 0 + 6 = 255 pixels, and its short row gives 254.
    const int width = sides * side + gaps * gap + extra + frame;
    panel->resize(width, panel->height());
    // Laid out directly, so the check runs against this width without waiting for a resize event.
    panel->AlignToolBtns();

    const std::set<QString> expected(visible.begin(), visible.end());
    QCOMPARE(VisibleButtons(*panel), expected);
    // Help sits in the last slot and keeps its right edge on the inner right edge at every width.
    QToolButton* help = panel->Button(panel->SlotCount() - 1);
    QCOMPARE(help->geometry().right(), panel->contentsRect().right());
    // Visible buttons are squares of the panel's inner height, left to
    // right without overlapping (help aside, at the right edge).
    int right = -1;
    // Stops before the last slot, so help is left out; right starts at −1 so a button at x 0
    // passes.
    for (int i = 0; i + 1 < panel->SlotCount(); ++i) {
      QToolButton* b = panel->Button(i);
      if (b == nullptr || b->isHidden()) continue;
      QCOMPARE(b->size(), QSize(side, side));
      QVERIFY(b->x() > right);
      right = b->geometry().right();
    }
    // With help alone, no other button sets right, and the second test accepts that row whatever
    // help's position.
    QVERIFY(right < help->x() || visible.size() == 1);
  }

  void narrowingHidesAndWideningShowsAgain() {
    auto form = NewForm();
    // At the design width, refresh tasks (slot 2) is hidden; QTRY waits for the resize and the
    // relayout to reach the window.
    form->resize(TMainForm::kDesignWidth, 500);
    QTRY_COMPARE(form->width(), TMainForm::kDesignWidth);
    QTRY_VERIFY(form->ControlPanel()->Button(2)->isHidden());  // refresh tasks
    form->resize(2400, 500);
    QTRY_VERIFY(!form->ControlPanel()->Button(2)->isHidden());
    QCOMPARE(VisibleButtons(*form->ControlPanel()).size(), size_t{14});
  }

  // Opening a file adds ✓ and its path to the title; a failed open restores the plain title and
  // clears the contest's file name.
  void titleWithAndWithoutFile() {
    auto form = NewForm();
    QCOMPARE(form->windowTitle(), QString::fromUtf8("Zelkor - Chương trình chấm bài tự động"));
    form->OpenContestFile(contest_file_);
    QCOMPARE(form->windowTitle(),
             QString::fromUtf8("Zelkor - Chương trình chấm bài tự động ✓") + QString::fromStdString(contest_file_));
    form->OpenContestFile(*home_ / "missing.contest");
    QCOMPARE(form->windowTitle(), QString::fromUtf8("Zelkor - Chương trình chấm bài tự động"));
    QVERIFY(Contest().FileName().empty());
  }

  // The spy counts view rebuilds: loading the example (4 tasks, 7 contestants) rebuilds once and
  // leaves it unchanged, unlocked and ready to judge.
  void openingShowsTheContestWithOneRebuild() {
    auto form = NewForm();
    QSignalSpy rebuilt(form.get(), &TMainForm::ContestViewRebuilt);
    form->OpenContestFile(contest_file_);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(Contest().ExamSet().Count(), 4);
    QCOMPARE(Contest().ResultSet().Count(), 7);
    QVERIFY(!form->ContestChanged());
    QVERIFY(!form->GUILocked());
    QVERIFY(form->Commands()[actJudge]->isEnabled());
  }

  // The keyword matches in any letter case; the last row passes a bare name, to be found in the
  // current folder.
  void commandLineLoad_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("relative");
    QTest::newRow("/LOAD") << "/LOAD" << false;
    QTest::newRow("/load") << "/load" << false;
    QTest::newRow("/LoAd relative to the current folder") << "/LoAd" << true;
  }

  void commandLineLoad() {
    QFETCH(QString, keyword);
    QFETCH(bool, relative);
    const QString cwd = QDir::currentPath();
    // Changing to the test home makes "example.contest" name the saved file. The old folder is
    // restored before the checks, since a failed QCOMPARE returns at once and would leave it
    // changed.
    QDir::setCurrent(QString::fromStdString(*home_ / ""));
    const std::string file = relative ? "example.contest" : contest_file_;
    // Only the first /LOAD and its file count; the first parameter and the second /LOAD pair must
    // have no effect.
    auto form = NewForm({"ignored", keyword.toStdString(), file, "/LOAD", "second-is-ignored.contest"});
    form->ProcessCommandLine();
    QDir::setCurrent(cwd);
    // Compared with the absolute path even in the relative row, so the stored name is absolute.
    QCOMPARE(Contest().FileName(), contest_file_);
    QVERIFY(form->windowTitle().endsWith(QString::fromUtf8("✓") + QString::fromStdString(contest_file_)));
  }

  // Nothing after /LOAD, a file that does not exist and a folder must each be passed over without
  // a rebuild or a file name.
  void commandLineLoadIgnoresWhatItCannotOpen_data() {
    QTest::addColumn<QStringList>("params");
    QTest::newRow("no file after it") << QStringList{"/LOAD"};
    QTest::newRow("missing file") << QStringList{"/LOAD", "/nonexistent/x.contest"};
    QTest::newRow("a folder") << QStringList{"/load", QDir::tempPath()};
  }

  void commandLineLoadIgnoresWhatItCannotOpen() {
    QFETCH(QStringList, params);
    std::vector<std::string> list;
    for (const QString& p : params) list.push_back(p.toStdString());
    auto form = NewForm(list);
    QSignalSpy rebuilt(form.get(), &TMainForm::ContestViewRebuilt);
    form->ProcessCommandLine();
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(Contest().FileName().empty());
  }

  // /CLEAN is accepted in any letter case.
  void commandLineClean_data() {
    QTest::addColumn<QString>("keyword");
    QTest::newRow("/CLEAN") << "/CLEAN";
    QTest::newRow("/clean") << "/clean";
    QTest::newRow("/Clean") << "/Clean";
  }

  void commandLineClean() {
    QFETCH(QString, keyword);
    auto form = NewForm({keyword.toStdString()});
    TEnvConfig& env = objects_->Environment();
    env.SubmitDir = "/somewhere";
    env.StyleName = "Tablet Dark";
    // The dark style is applied first, so the check on CurrentStyleName shows that the command
    // itself put Default back.
    ApplyVisualStyle(env.StyleName);
    env.ToolBarVisible = false;
    form->ProcessCommandLine();
    QVERIFY(env.SubmitDir.empty());
    QCOMPARE(env.StyleName, std::string("Default"));
    QCOMPARE(CurrentStyleName(), std::string("Default"));
    QVERIFY(env.ToolBarVisible);
  }

  // The ten styles, each marked dark or light.
  void visualStyles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    const std::pair<const char*, bool> styles[] = {
        {"Default", false},           {"Charcoal Dark Slate", true}, {"Glossy", true},
        {"Glow", true},               {"Golden Graphite", true},     {"Lavender Classico", false},
        {"Luna", false},              {"Sky", false},                {"Tablet Dark", true},
        {"Tablet Light", false}};
    for (const auto& [name, dark] : styles) QTest::newRow(name) << QString(name) << dark;
  }

  // Each style is a look of its own, light or dark, text readable on it.
  void visualStyles() {
    QFETCH(QString, name);
    QFETCH(bool, dark);
    // The list holds exactly ten names, with Default first.
    QCOMPARE(StyleNames().size(), size_t{10});
    QCOMPARE(StyleNames().front(), std::string("Default"));
    // Lookup and apply both ignore letter case and give back the name as listed.
    QCOMPARE(FindStyleName(name.toUpper().toStdString()), name.toStdString());
    QCOMPARE(ApplyVisualStyle(name.toLower().toStdString()), name.toStdString());
    const QPalette p = QApplication::palette();
    const int window = p.color(QPalette::Window).lightness(), base = p.color(QPalette::Base).lightness();
    const int text = p.color(QPalette::WindowText).lightness();
    // Lightness runs from 0 to 255; here a style counts as dark when its window and base colours
    // fall below 100.
    QCOMPARE(window < 100, dark);
    QCOMPARE(base < 100, dark);
    // Text must differ from its background by more than 120 in lightness to count as readable.
    QVERIFY(std::abs(text - window) > 120);
    QVERIFY(std::abs(p.color(QPalette::Text).lightness() - base) > 120);
    // The static set survives from one data row to the next, so each style's mix of window and
    // highlight colours must differ from every earlier style's.
    static std::set<QRgb> looks;
    QVERIFY2(looks.insert(p.color(QPalette::Window).rgb() ^ (p.color(QPalette::Highlight).rgb() << 1)).second,
             "two styles look the same");
    // Default is put back so later tests start from the plain look.
    ApplyVisualStyle("Default");
  }

  // The configured name is looked up when the form is made: a known name in another letter case is
  // applied under its listed name, and an unknown one becomes Default.
  void configuredStyleAppliedAtStartOrDefault_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("applied");
    QTest::newRow("known, other letter case") << "tablet DARK" << "Tablet Dark";
    QTest::newRow("unknown falls back") << "Aqua Graphite" << "Default";
  }

  void configuredStyleAppliedAtStartOrDefault() {
    QFETCH(QString, configured);
    QFETCH(QString, applied);
    objects_->Environment().StyleName = configured.toStdString();
    auto form = NewForm();
    // The name applied is also written back into the environment.
    QCOMPARE(QString::fromStdString(objects_->Environment().StyleName), applied);
    QCOMPARE(QString::fromStdString(CurrentStyleName()), applied);
    ApplyVisualStyle("Default");
  }

  // Judging, rejudging, deleting marks, details and export wait for both folders; refresh tasks
  // needs only the task folder; online judging stays off. Loading folders marks the contest
  // changed.
  void enabledRulesFollowTheFolders() {
    auto form = NewForm();
    const TMainCommands& c = form->Commands();
    const TCommandId needs_both[] = {actJudge, actRejudge, actDeleteMark, actDetails, actExportToExcel};
    for (TCommandId id : needs_both) QVERIFY(!c[id]->isEnabled());
    QVERIFY(!c[actRefreshExams]->isEnabled());
    form->LoadExamDir(SourceDir() + "/examples/tasks");
    QVERIFY(c[actRefreshExams]->isEnabled());
    QVERIFY(!c[actJudge]->isEnabled());
    form->LoadContestantDir(SourceDir() + "/examples/contestants");
    for (TCommandId id : needs_both) QVERIFY(c[id]->isEnabled());
    QVERIFY(!c[actOnlineJudge]->isEnabled());
    QVERIFY(form->ContestChanged());
    for (TCommandId id : {actNewContest, actOpenContest, actSaveContest, actHelp, actSelectAll})
      QVERIFY(c[id]->isEnabled());
  }

  // The fonts beside the program are registered under their face names and
  // draw the Vietnamese letters and the table's symbols themselves.
  void fontsComeFromTheProgramFolder() {
    // The trailing slash makes the folder a path prefix; both fonts must report they came from
    // files.
    TAppFonts fonts(BinDir() + "/");
    QCOMPARE(fonts.GuiFont(), frFromFile);
    QCOMPARE(fonts.DocFont(), frFromFile);
    const QFont font = QApplication::font();
    QCOMPARE(QFontInfo(font).family(), QString("GUIFont"));
    // The application font is the GUI face at 13 pixels.
    QCOMPARE(font.pixelSize(), 13);
    for (const char* face : {"GUIFont", "DOCFont"}) {
      const QFontMetrics metrics{QFont(face)};
      // inFontUcs4 asks the face itself, so a glyph taken from a fallback font fails the check.
      for (char32_t ch : std::u32string_view(U"ảằễịọụỹđƯ✓ℱ∄⚠◯‣")) QVERIFY2(metrics.inFontUcs4(ch), face);
    }
  }

  void everyCommandHasCaptionAndPicture() {
    auto form = NewForm();
    std::set<size_t> pictures;
    // Every command needs a caption and a picture that covers more than a twentieth of its area:
    // at 64 × 64, over 204 of 4096 pixels not fully transparent.
    for (int id = 0; id < kCommandCount; ++id) {
      QAction* a = form->Commands()[static_cast<TCommandId>(id)];
      QVERIFY2(!a->text().isEmpty(), qPrintable(a->objectName()));
      const QImage image = a->icon().pixmap(64, 64).toImage();
      QVERIFY2(!image.isNull(), qPrintable(a->objectName()));
      int drawn = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
      QVERIFY2(drawn > image.width() * image.height() / 20, qPrintable(a->objectName()));
      // Picture bits are hashed into a set; if its size equals the command count, no two commands
      // share a picture.
      pictures.insert(qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
    }
    QCOMPARE(pictures.size(), size_t{kCommandCount});
    QCOMPARE(form->Commands()[actJudge]->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(form->Commands()[actHelp]->shortcut(), QKeySequence(Qt::Key_F1));
  }

  // Ctrl+Alt+Q in any window of the program puts that window's picture on
  // the clipboard.
  void snapshotKeysWorkInEveryWindow() {
    // The keys go to a dialog owned by the form, not to the form itself.
    auto form = NewForm();
    QDialog other(form.get());
    other.resize(200, 120);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Clearing first means any image found afterwards came from the key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    const QImage image = QApplication::clipboard()->image();
    QVERIFY(!image.isNull());
    // The picture has the dialog's frame size, window border included.
    QCOMPARE(image.size(), other.frameGeometry().size());
  }

  // The help tab opens at the top; jumping to the "Security" anchor sets the fragment, and QTRY
  // waits for the scroll that follows.
  void helpOpensTheHelpTab() {
    auto form = NewForm();
    form->Run(actHelp);
    QCOMPARE(form->WorkSpace()->currentWidget(), static_cast<QWidget*>(form->HelpView()));
    QVERIFY(form->HelpView()->toPlainText().contains(QString::fromUtf8("Cấu hình bài thi")));
    QCOMPARE(form->HelpView()->verticalScrollBar()->value(), 0);
    form->ShowHelp("Security");
    QCOMPARE(form->HelpView()->source().fragment(), QString("Security"));
    QTRY_VERIFY(form->HelpView()->verticalScrollBar()->value() > 0);
  }

  // Answers to the close question, and whether the window stays.
  void closeWithUnsavedChanges_data() {
    // Answers go in order to the close question and then to the save dialog; hasFile gives the
    // contest a file name before closing.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel keeps the window") << QList<int>{QMessageBox::Cancel} << true << true << false;
    QTest::newRow("no closes without saving") << QList<int>{QMessageBox::No} << true << false << false;
    QTest::newRow("yes saves into the file and closes") << QList<int>{QMessageBox::Yes} << true << false << true;
    QTest::newRow("yes, then the save dialog cancelled, keeps the window")
        << QList<int>{QMessageBox::Yes, QMessageBox::Cancel} << false << true << false;
    QTest::newRow("yes, then a file chosen, saves and closes")
        << QList<int>{QMessageBox::Yes, QMessageBox::Save} << false << false << true;
  }

  void closeWithUnsavedChanges() {
    QFETCH(QList<int>, answers);
    QFETCH(bool, hasFile);
    QFETCH(bool, stays);
    QFETCH(bool, saved);
    // A name of its own for each case: the file dialog would ask before
    // replacing a file an earlier case saved.
    static int round = 0;
    const std::string target = *home_ / ("closing" + std::to_string(++round) + ".contest");
    auto form = NewForm();
    form->LoadExamDir(SourceDir() + "/examples/tasks");
    form->LoadContestantDir(SourceDir() + "/examples/contestants");
    // With a file name, Yes saves straight to it; without one, the save dialog comes next.
    if (hasFile) Contest().SetFileName(target);
    QVERIFY(form->ContestChanged());

    std::vector<TDialogStep> steps;
    // Each step carries its button and the target path, for the dialog that asks for a file.
    for (int a : answers) steps.push_back({static_cast<QMessageBox::StandardButton>(a), QString::fromStdString(target)});
    TDialogAnswerer answerer(steps);
    const bool closed = form->close();
    // A message box the steps did not expect fails the test, showing every text seen.
    QVERIFY2(answerer.Unexpected() == 0, qPrintable(answerer.Texts().join(" | ")));
    QCOMPARE(answerer.Answered(), steps.size());
    QCOMPARE(answerer.Texts().first(), QString::fromUtf8("Bạn có muốn ghi lại kỳ thi này không?"));
    // close() returns false exactly when the window stays open.
    QCOMPARE(!closed, stays);
    QCOMPARE(form->isVisible(), stays);
    QCOMPARE(std::filesystem::exists(target), saved);
    // Only saving clears the changed flag; Cancel and No leave it set.
    QCOMPARE(form->ContestChanged(), !saved);
    if (saved && !hasFile) QCOMPARE(form->windowTitle(), ContestCaption(target));
    // Reloading the file shows that every one of the 7 contestants was written.
    if (saved) {
      Contest().Reset();
      QVERIFY(Contest().FileLoad(target));
      QCOMPARE(Contest().ResultSet().Count(), 7);
    }
  }

  // F9 judges the selected contestants on the selected tasks in the
  // judging window; the rows show the scores zelkor-cli prints for them.
  void judgeWithF9() {
    // After Deselect all, only an and hoa are selected and UOCSO is excluded. The window must be
    // active so F9 reaches its shortcut.
    auto form = NewForm();
    form->OpenContestFile(contest_file_);
    form->Run(actDeselectAll);
    Contest().ResultSet().Obj("an")->Enabled = true;
    Contest().ResultSet().Obj("hoa")->Enabled = true;
    Contest().ExamSet().Obj("UOCSO")->Enabled = false;
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->MainList(), Qt::Key_F9);
    QVERIFY(form->ContestChanged());
    TContestTableModel* model = form->TableModel();
    const int an = model->RowOf("an"), hoa = model->RowOf("hoa"), binh = model->RowOf("binh");
    // An's total of 8.00 is 3 + 2 + 3 from its three judged cells; the blank cell is the task left
    // out. Binh was not selected, so nothing is filled in.
    QCOMPARE(model->RowTexts(an), (QStringList{"an", "✓ 3.00", "✓ 2.00", "✓ 3.00", "", "8.00"}));
    QCOMPARE(model->RowTexts(hoa), (QStringList{"hoa", "✓ 0.00", "∄", "ℱ", "", "0.00"}));
    QCOMPARE(model->RowTexts(binh), (QStringList{"binh", "", "", "", "", "0.00"}));
  }

  // Marks removed for the contestant and task picked with the mouse: a
  // right click on a cell, on a task's header, on the name header.
  void deleteMarksFromTheContextMenu() {
    // Each contestant gets DAYSO and TONG judged at 1 mark each, so every total starts at 2.
    auto form = NewForm();
    form->OpenContestFile(contest_file_);
    for (int i = 0; i < Contest().ResultSet().Count(); ++i) {
      TResultC& c = *Contest().ResultSet().ObjI(i);
      for (const char* task : {"DAYSO", "TONG"}) {
        TResultE& e = c.ObjF(task);
        e.state = jsJudged;
        e.Evaluation = 1;
      }
      c.UpdateScore();
    }
    form->UpdateAllGUI();
    TContestTableView* view = form->MainList();
    TContestTableModel* model = form->TableModel();
    // A right click on a header, as the header sees it.
    auto header_click = [](QHeaderView* header, int x) {
      const QPoint pos(x, header->height() / 2);
      QContextMenuEvent event(QContextMenuEvent::Mouse, pos, header->viewport()->mapToGlobal(pos));
      QApplication::sendEvent(header->viewport(), &event);
    };
    // The context menu is closed so the next click or command is not caught by its popup.
    auto close_menu = [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    };
    // A cell: that contestant's result on that task only.
    const int an = model->RowOf("an");
    const int dayso = TContestTableModel::GetExamCol(Contest().ExamSet().IndexOf("DAYSO"));
    // A right click at the cell's centre picks both its contestant and its task.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(model->index(an, dayso)).center());
    close_menu();
    QCOMPARE(view->ActiveC(), std::string("an"));
    QCOMPARE(view->ActiveE(), std::string("DAYSO"));
    form->Run(actDeleteMark);
    QVERIFY(Contest().ResultSet().Obj("an")->Obj("DAYSO") == nullptr);
    QVERIFY(Contest().ResultSet().Obj("an")->Obj("TONG") != nullptr);
    // Only an's DAYSO mark is gone, so its total drops from 2 to 1; the current row stays on an.
    QCOMPARE(Contest().ResultSet().Obj("an")->Evaluation, 1.0);
    QCOMPARE(view->currentIndex().row(), an);
    QVERIFY(form->ContestChanged());
    // A task's header: that task for everyone.
    const int tong = TContestTableModel::GetExamCol(Contest().ExamSet().IndexOf("TONG"));
    QHeaderView* header = view->horizontalHeader();
    // Five pixels into the TONG section, so the click falls inside it.
    header_click(header, header->sectionViewportPosition(tong) + 5);
    close_menu();
    QVERIFY(view->ActiveC().empty());
    QCOMPARE(view->ActiveE(), std::string("TONG"));
    // The task configuration command shows when a task is picked and hides again for the name
    // header.
    QVERIFY(form->Commands()[actExamConfig]->isVisible());
    form->Run(actDeleteMark);
    for (int i = 0; i < Contest().ResultSet().Count(); ++i)
      QVERIFY(Contest().ResultSet().ObjI(i)->Obj("TONG") == nullptr);
    // Removing TONG for everyone leaves each contestant with only DAYSO, so binh's total is 1.
    QCOMPARE(Contest().ResultSet().Obj("binh")->Evaluation, 1.0);
    // The name header: everything of everyone.
    header_click(header, 5);
    close_menu();
    QVERIFY(view->ActiveC().empty() && view->ActiveE().empty());
    QVERIFY(!form->Commands()[actExamConfig]->isVisible());
    form->Run(actDeleteMark);
    for (int i = 0; i < Contest().ResultSet().Count(); ++i) {
      QCOMPARE(Contest().ResultSet().ObjI(i)->Count(), 0);
      QCOMPARE(Contest().ResultSet().ObjI(i)->Evaluation, 0.0);
    }
  }

  // The lists the judging commands build: selected ones in name order, or
  // the contestant and task picked with the mouse, selected or not.
  void judgingLists() {
    // Folders are set on the contest directly, with no form. The expected lists show that after
    // smInverse only TONG and DAYSO remain selected.
    Contest().ExamSet().SetDir(SourceDir() + "/examples/tasks");
    Contest().ResultSet().SetDir(SourceDir() + "/examples/contestants");
    SelectContestants(Contest(), smNone);
    Contest().ResultSet().Obj("khanh")->Enabled = true;
    Contest().ResultSet().Obj("binh")->Enabled = true;
    SelectExams(Contest(), smInverse);
    Contest().ExamSet().Obj("TONG")->Enabled = true;
    Contest().ExamSet().Obj("DAYSO")->Enabled = true;
    auto text = [](const std::vector<TJudgePair>& pairs) {
      QStringList l;
      for (const TJudgePair& p : pairs) l << QString::fromStdString(p.CName + "/" + p.EName);
      return l;
    };
    // Selected contestants in name order, each paired with the selected tasks in the same order.
    QCOMPARE(text(JudgePairs(Contest())), (QStringList{"binh/DAYSO", "binh/TONG", "khanh/DAYSO", "khanh/TONG"}));
    // A picked contestant is judged even when unselected, on the selected tasks only.
    QCOMPARE(text(RejudgePairs(Contest(), "an", "")), (QStringList{"an/DAYSO", "an/TONG"}));
    // A picked task, UOCSO, is used even when unselected, for the selected contestants only.
    QCOMPARE(text(RejudgePairs(Contest(), "", "UOCSO")), (QStringList{"binh/UOCSO", "khanh/UOCSO"}));
    // Picking both gives that single pair, whatever is selected.
    QCOMPARE(text(RejudgePairs(Contest(), "chi", "HAIFILE")), (QStringList{"chi/HAIFILE"}));
  }

  // Yes to saving, then Cancel in the save dialog (the contest has no file name) abandons the new
  // contest: the four tasks stay and the contest is still changed.
  void newContestOnChangedContestCanBeCancelled() {
    auto form = NewForm();
    form->LoadExamDir(SourceDir() + "/examples/tasks");
    TDialogAnswerer answerer({{QMessageBox::Yes, {}}, {QMessageBox::Cancel, {}}});
    form->Run(actNewContest);
    QCOMPARE(answerer.Answered(), size_t{2});
    QCOMPARE(Contest().ExamSet().Count(), 4);
    QVERIFY(form->ContestChanged());
  }
};

// The application is created and every private slot run as a test; the moc include is needed
// because the Q_OBJECT class lives in this .cc file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
