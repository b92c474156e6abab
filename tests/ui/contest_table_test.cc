// The contest table driven as a user drives it: texts of every judge state,
// rebuilding after a load, selection marks, header clicks, right clicks,
// drops, hints and automatic scrolling.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "startup/program_objects.h"
#include "tests/test_support.h"
#include "tests/ui/desktop_opener.h"
#include "ui/auto_scroll.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"
#include "ui/judging_notifier.h"

namespace zelkor {

using testing::TempDir;
using testing::WriteFile;

// Qt Test fixture. Qt Test calls init before each private slot and cleanup after it, so every test
// starts with a fresh temporary folder, fresh program objects, and a model and view built on them.
// For data-driven tests this happens once per data row.
class ContestTableTest : public QObject {
  Q_OBJECT

 private:
  // Tasks A, B, C (one test each) and contestants x, y, z.
  void MakeFolders() {
    // Each task folder holds one test, t1, with an in.txt file. The contest table therefore shows
    // the name column, task columns A, B and C, and the total: five columns in all.
    for (const char* task : {"A", "B", "C"}) WriteFile(FDir->path() / "tasks" / task / "t1" / "in.txt", "1");
    // A second task folder that holds only task B. columnsFollowTheTaskSet switches to it to
    // shrink the table to three columns.
    WriteFile(FDir->path() / "few" / "B" / "t1" / "in.txt", "1");
    // Contestants x, y and z, each with an empty A.cpp. The tests take row 0 as x, row 1 as y and
    // row 2 as z.
    for (const char* c : {"x", "y", "z"}) WriteFile(FDir->path() / "contestants" / c / "A.cpp", "");
  }
  TContestInfo& Contest() { return FObjects->Contest(); }
  QString Caption(int column) const { return FModel->headerData(column, Qt::Horizontal).toString(); }
  QPoint CellCenter(int row, int column) const { return FView->visualRect(FModel->index(row, column)).center(); }
  // The x coordinate is 4 px in from the left edge of the name cell plus half of kMarkSize. That
  // is the middle of the selection mark when the mark is drawn 4 px from the cell's left edge.
  QPoint MarkPoint(int row) const {
    const QRect cell = FView->visualRect(FModel->index(row, 0));
    return {cell.left() + 4 + TContestTableModel::kMarkSize / 2, cell.center().y()};
  }
  // sectionViewportPosition is measured in header viewport coordinates and includes horizontal
  // scrolling. The point is therefore the centre of the section as it is currently shown.
  QPoint HeaderPoint(int column) const {
    QHeaderView* header = FView->horizontalHeader();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
  }
  // Builds the context-menu event directly and sends it to the header viewport, with the global
  // position mapped from the viewport. Right clicks on cells use QTest::mouseClick instead.
  void RightClickHeader(int column) {
    QHeaderView* header = FView->horizontalHeader();
    const QPoint pos = HeaderPoint(column);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, header->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(header->viewport(), &event);
  }
  // The drag-enter event goes first and the drop second, both carrying the same mime data. The
  // mime data lives on the stack, which works only because sendEvent delivers each event before
  // returning.
  void Drop(const QList<QUrl>& urls, const QPoint& pos) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FView->viewport(), &enter);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FView->viewport(), &drop);
  }

  // Owns the temporary folder that the task and contestant folders are written into. It is reset
  // last in cleanup.
  std::unique_ptr<TempDir> FDir;
  std::unique_ptr<TProgramObjects> FObjects;
  std::unique_ptr<TContestTableModel> FModel;
  // The view shows FModel through a raw pointer set with setModel. It must therefore be destroyed
  // before the model.
  std::unique_ptr<TContestTableView> FView;

 private slots:
  // The configuration file is switched off, so stored settings cannot change what the tests
  // expect. The view is shown at 640x320, and the call waits until the window is exposed. Only
  // then do visualRect, the mouse events and grab work on real geometry.
  void init() {
    FDir = std::make_unique<TempDir>();
    MakeFolders();
    TStartupOptions options;
    options.UseConfigurationFile = false;
    FObjects = std::make_unique<TProgramObjects>(options);
    Contest().ExamSet().SetDir(FDir->path() / "tasks");
    Contest().ResultSet().SetDir(FDir->path() / "contestants");
    // The model reads the contest and the environment when it is built. This is why
    // columnsFollowTheTaskSet sees five columns without calling ContestReloaded.
    FModel = std::make_unique<TContestTableModel>(Contest(), FObjects->Environment());
    FView = std::make_unique<TContestTableView>();
    FView->setModel(FModel.get());
    FView->resize(640, 320);
    FView->show();
    QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
  }
  // The order is view, model, program objects, then folder. Each object goes before the one it
  // points into.
  void cleanup() {
    FView.reset();
    FModel.reset();
    FObjects.reset();
    FDir.reset();
  }

  // After Reset the contest has no tasks and no contestants. ContestReloaded then leaves no rows
  // and only the name and total columns.
  void emptyContestShowsNameAndTotalOnly() {
    Contest().Reset();
    FModel->ContestReloaded();
    QCOMPARE(FModel->rowCount(), 0);
    QCOMPARE(FView->horizontalHeader()->count(), 2);
    QCOMPARE(Caption(0), QStringLiteral("Thí sinh"));
    QCOMPARE(Caption(1), QStringLiteral("Tổng điểm"));
  }

  // Only jsJudged shows its evaluation and adds it to the total. Every other state shows a symbol,
  // or nothing when not yet judged, and the total stays 0.00 whatever the evaluation. For example,
  // a compile error with evaluation 3.0 totals 0.00. A stored value of 9, outside the named
  // states, is shown as "?" just like jsUnknown.
  void cellTextOfEveryJudgeState_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("evaluation");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("total");
    QTest::newRow("not judged") << int(jsNotyetJudged) << 4.0 << QString() << "0.00";
    QTest::newRow("judged") << int(jsJudged) << 7.5 << "✓ 7.50" << "7.50";
    QTest::newRow("compile error") << int(jsCompileError) << 3.0 << "ℱ" << "0.00";
    QTest::newRow("no source") << int(jsNoSource) << 0.0 << "∄" << "0.00";
    QTest::newRow("failure") << int(jsFailure) << 0.0 << "⚠" << "0.00";
    QTest::newRow("unknown") << int(jsUnknown) << 2.0 << "?" << "0.00";
    QTest::newRow("stored state out of range") << 9 << 2.0 << "?" << "0.00";
  }
  // The state is written straight into y's result for task B and the score is recomputed.
  // RefreshContestant then makes the model read y again before its texts are checked.
  void cellTextOfEveryJudgeState() {
    QFETCH(int, state);
    QFETCH(double, evaluation);
    QFETCH(QString, cell);
    QFETCH(QString, total);
    TResultC& y = *Contest().ResultSet().Obj("y");
    TResultE& e = y.ObjF("B");
    e.state = static_cast<TJudgeState>(state);
    e.Evaluation = evaluation;
    y.UpdateScore();
    FModel->RefreshContestant("y");
    // y is row 1; B is column 2; A and C hold no result and show nothing.
    QCOMPARE(FModel->RowTexts(1), (QStringList{"y", "", cell, "", total}));
    QCOMPARE(FModel->data(FModel->index(1, 2)).toString(), cell);
  }

  // NumberFormat is a printf-style format applied to both the cells and the total. "%.1f pt" turns
  // 2.4 into "2.4 pt". The texts change without a refresh call, so RowTexts formats with the
  // current environment.
  void numberFormatOfTheEnvironment() {
    TResultC& x = *Contest().ResultSet().Obj("x");
    x.ObjF("A").state = jsJudged;
    x.ObjF("A").Evaluation = 2.4;
    x.UpdateScore();
    FObjects->Environment().NumberFormat = "%.1f pt";
    QCOMPARE(FModel->RowTexts(0), (QStringList{"x", "✓ 2.4 pt", "", "", "2.4 pt"}));
    // A "%d" format is not used. The text falls back to two decimals, so 2.4 becomes "2.40".
    FObjects->Environment().NumberFormat = "%d";  // unusable: the default
    QCOMPARE(FModel->RowTexts(0).last(), QStringLiteral("2.40"));
  }

  // The task captions carry "✓" while the task is enabled. After switching to the "few" folder and
  // calling ContestReloaded, only B remains: both the model and the header report three columns,
  // and z's row shrinks to name, empty B, total.
  void columnsFollowTheTaskSet() {
    QCOMPARE(FView->horizontalHeader()->count(), 5);
    QCOMPARE(Caption(1), QStringLiteral("✓ A"));
    QCOMPARE(Caption(4), QStringLiteral("Tổng điểm"));
    Contest().ExamSet().SetDir(FDir->path() / "few");
    FModel->ContestReloaded();
    QCOMPARE(FModel->columnCount(), 3);
    QCOMPARE(FView->horizontalHeader()->count(), 3);
    QCOMPARE(Caption(0), QStringLiteral("Thí sinh"));
    QCOMPARE(Caption(1), QStringLiteral("✓ B"));
    QCOMPARE(Caption(2), QStringLiteral("Tổng điểm"));
    QCOMPARE(FModel->RowTexts(2), (QStringList{"z", "", "0.00"}));
    // Every column is at least its caption wide.
    for (int column = 0; column < 3; ++column)
      QVERIFY(FView->columnWidth(column) >= FView->fontMetrics().horizontalAdvance(Caption(column)));
  }

  // The mark is the DecorationRole pixmap of the name cell, 24x24 pixels. Each click on it flips
  // y.Enabled and changes the picture. A click 6 px inside the right edge of the name cell only
  // selects y. Space flips the active row, so the signal count goes 2 after the clicks and 4 after
  // the keys. After clearSelection, Space emits nothing.
  void selectionMarkTogglesByClickAndSpace() {
    QSignalSpy toggled(FView.get(), &TContestTableView::SelectionToggled);
    TResultC& y = *Contest().ResultSet().Obj("y");
    const auto mark = [&] { return FModel->data(FModel->index(1, 0), Qt::DecorationRole).value<QPixmap>(); };
    const QPixmap on = mark();
    QCOMPARE(on.size(), QSize(24, 24));
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, MarkPoint(1));
    QVERIFY(!y.Enabled);
    QVERIFY(mark().toImage() != on.toImage());
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, MarkPoint(1));
    QVERIFY(y.Enabled);
    // A click on the name beside the mark selects the row, toggles nothing.
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, {FView->columnWidth(0) - 6, CellCenter(1, 0).y()});
    QVERIFY(y.Enabled);
    QCOMPARE(FView->ActiveC(), std::string("y"));
    QCOMPARE(toggled.count(), 2);
    QTest::keyClick(FView.get(), Qt::Key_Space);
    QVERIFY(!y.Enabled);
    QTest::keyClick(FView.get(), Qt::Key_Space);
    QVERIFY(y.Enabled);
    QCOMPARE(toggled.count(), 4);
    // Space without a selected row does nothing.
    FView->clearSelection();
    QTest::keyClick(FView.get(), Qt::Key_Space);
    QCOMPARE(toggled.count(), 4);
  }

  // A double click on cell (2, 3) emits DetailsRequested once with that row and column, and it
  // makes z and C the active contestant and task. A double click on row 0's mark leaves the count
  // at one.
  void doubleClickAsksForDetailsExceptOnTheMark() {
    QSignalSpy details(FView.get(), &TContestTableView::DetailsRequested);
    QTest::mouseDClick(FView->viewport(), Qt::LeftButton, {}, CellCenter(2, 3));
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.front(), (QList<QVariant>{2, 3}));
    QCOMPARE(FView->ActiveC(), std::string("z"));
    QCOMPARE(FView->ActiveE(), std::string("C"));
    QTest::mouseDClick(FView->viewport(), Qt::LeftButton, {}, MarkPoint(0));
    QCOMPARE(details.count(), 1);
  }

  // A click on a task section flips that task's Enabled flag and its caption mark between "✓" and
  // "◯". Clicks on the name and total sections change no caption and emit nothing. So only two
  // toggles are counted, and every task ends enabled.
  void headerClicksToggleTasksOnly() {
    TExamInfo& b = *Contest().ExamSet().Obj("B");
    QSignalSpy toggled(FView.get(), &TContestTableView::SelectionToggled);
    QTest::mouseClick(FView->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(2));
    QVERIFY(!b.Enabled);
    QCOMPARE(Caption(2), QStringLiteral("◯ B"));
    QTest::mouseClick(FView->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(2));
    QVERIFY(b.Enabled);
    QCOMPARE(Caption(2), QStringLiteral("✓ B"));
    for (int column : {0, 4}) {
      QTest::mouseClick(FView->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(column));
      QCOMPARE(Caption(column), column == 0 ? QStringLiteral("Thí sinh") : QStringLiteral("Tổng điểm"));
    }
    QCOMPARE(toggled.count(), 2);
    for (const TExamInfo& task : Contest().ExamSet()) QVERIFY(task.Enabled);
  }

  // The expected values for a right click follow a pattern. On a cell, the row's contestant
  // becomes active, and a task becomes active only in a task column. On the header, no contestant
  // stays active, and only a task section picks a task.
  void rightClicksPickContestantAndTask_data() {
    QTest::addColumn<bool>("onHeader");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("activeC");
    QTest::addColumn<QString>("activeE");
    QTest::newRow("task cell") << false << 1 << 3 << "y" << "C";
    QTest::newRow("name cell") << false << 2 << 0 << "z" << "";
    QTest::newRow("total cell") << false << 0 << 4 << "x" << "";
    QTest::newRow("task header") << true << -1 << 2 << "" << "B";
    QTest::newRow("name header") << true << -1 << 0 << "" << "";
    QTest::newRow("total header") << true << -1 << 4 << "" << "";
  }
  // The left click first picks x and A. Every data row then proves that the right click replaced
  // both values, including clearing them to "" where nothing is expected.
  void rightClicksPickContestantAndTask() {
    QFETCH(bool, onHeader);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, activeC);
    QFETCH(QString, activeE);
    // Something picked before, which the right click must replace.
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
    QCOMPARE(FView->ActiveE(), std::string("A"));
    QSignalSpy menu(FView.get(), &TContestTableView::ContextMenuAt);
    if (onHeader)
      RightClickHeader(column);
    else
      QTest::mouseClick(FView->viewport(), Qt::RightButton, {}, CellCenter(row, column));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(QString::fromStdString(FView->ActiveC()), activeC);
    QCOMPARE(QString::fromStdString(FView->ActiveE()), activeE);
  }

  // Three rows fill little of the 320 px view, so the point 3 px above the viewport's bottom edge
  // lies below every row. Pressing there clears both the active contestant and the active task.
  void pressBelowTheRowsPicksNothing() {
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, CellCenter(1, 2));
    QCOMPARE(FView->ActiveC(), std::string("y"));
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, {CellCenter(1, 2).x(), FView->viewport()->height() - 3});
    QCOMPARE(FView->ActiveC(), std::string());
    QCOMPARE(FView->ActiveE(), std::string());
  }

  // A folder emits PathDropped wherever it lands. The flag is true only on the name column, 0. A
  // .contest file on a task column and a ".ZIP" in capitals on the name column are accepted like
  // folders, so the extension test ignores case.
  void droppedFoldersAndContestFiles_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("onNameColumn");
    QTest::newRow("folder on names") << "folder" << 0 << true;
    for (int column : {1, 2, 3})
      QTest::newRow(qPrintable(QStringLiteral("folder on task %1").arg(column))) << "folder" << column << false;
    QTest::newRow("folder on total") << "folder" << 4 << false;
    QTest::newRow("contest file") << "Final.contest" << 2 << false;
    QTest::newRow("zip in capitals") << "OLD.ZIP" << 0 << true;
  }
  // A folder is created, or a file written with content "PK". Two URLs are dropped: the item first
  // and the tasks folder second. Exactly one signal follows, and it carries the first path and
  // whether the drop was on the name column.
  void droppedFoldersAndContestFiles() {
    QFETCH(QString, item);
    QFETCH(int, column);
    QFETCH(bool, onNameColumn);
    const QString path = QString::fromStdString(*FDir / item.toStdString());
    if (item == QLatin1String("folder"))
      std::filesystem::create_directories(path.toStdString());
    else
      WriteFile(path.toStdString(), "PK");
    const QString second = QString::fromStdString(*FDir / "tasks");
    QSignalSpy dropped(FView.get(), &TContestTableView::PathDropped);
    // Dropped below the last row: the column decides, not the row.
    Drop({QUrl::fromLocalFile(path), QUrl::fromLocalFile(second)},
         {CellCenter(0, column).x(), FView->viewport()->height() - 3});
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.front().at(0).toString(), path);
    QCOMPARE(dropped.front().at(1).toBool(), onNameColumn);
  }

  // TDesktopOpener registers itself as the handler of file URLs for QDesktopServices::openUrl. A
  // dropped text file emits no PathDropped and is handed to the desktop instead, and the opener
  // records it. Its destructor removes the handler when the test ends.
  void droppedOtherFileOpensWithTheDesktop() {
    TDesktopOpener desktop;
    const std::string notes = *FDir / "notes.txt";
    WriteFile(notes, "read me");
    QSignalSpy dropped(FView.get(), &TContestTableView::PathDropped);
    Drop({QUrl::fromLocalFile(QString::fromStdString(notes))}, CellCenter(1, 1));
    QCOMPARE(dropped.count(), 0);
    QCOMPARE(desktop.Opened, QStringList{QString::fromStdString(notes)});
  }

  // The dropped path was never created, so no signal is emitted.
  void droppedPathThatIsGoneIsIgnored() {
    QSignalSpy dropped(FView.get(), &TContestTableView::PathDropped);
    Drop({QUrl::fromLocalFile(QString::fromStdString(*FDir / "gone"))}, CellCenter(0, 0));
    QCOMPARE(dropped.count(), 0);
  }

  // A ToolTip help event on the name column shows kNameColumnHint, and one on task column 3 shows
  // kTaskColumnHint. QToolTip::text returns the tip currently shown.
  void hintsSayWhatToDrop() {
    for (int column : {0, 3}) {
      const QPoint pos = CellCenter(1, column);
      QHelpEvent help(QEvent::ToolTip, pos, FView->viewport()->mapToGlobal(pos));
      QApplication::sendEvent(FView->viewport(), &help);
      QCOMPARE(QToolTip::text(), QString::fromUtf8(column == 0 ? kNameColumnHint : kTaskColumnHint));
    }
  }

  // Column 2 (task B) is empty in every row, and the pixel 3 px inside its top-left corner avoids
  // any text. Row 0 is checked for red raised by 8 and row 1 for green lowered by 8, each clamped
  // to 0..255. For example, a white base gives row 0 red 255 (clamped) and row 1 green 247.
  void rowsAlternateAroundTheBase() {
    const QImage image = FView->viewport()->grab().toImage();
    const QColor base = FView->palette().color(QPalette::Base);
    // A pixel of an empty cell of row 0 and one of row 1 (away from text).
    const QRect r0 = FView->visualRect(FModel->index(0, 2)), r1 = FView->visualRect(FModel->index(1, 2));
    const QColor even = image.pixelColor(r0.left() + 3, r0.top() + 3);
    const QColor odd = image.pixelColor(r1.left() + 3, r1.top() + 3);
    QCOMPARE(even.red(), std::clamp(base.red() + 8, 0, 255));
    QCOMPARE(odd.green(), std::clamp(base.green() - 8, 0, 255));
  }

  // The single-shot lambda runs once the message box's modal loop starts. It reads the question
  // and clicks Yes, which turns automatic scrolling on. The second Ctrl+Alt+S must switch
  // scrolling off without a box, since nothing would answer one.
  void ctrlAltSAsksThenStopsAutomaticScrolling() {
    QString asked;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      asked = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(FView.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(asked, QStringLiteral("Bật chế độ cuộn tự động?"));
    QVERIFY(FView->AutoScroll());
    QTest::keyClick(FView.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!FView->AutoScroll());
  }

  // Each entry is the row after a pair of ticks. With three rows the walk goes 1, 2, stays at 2,
  // goes back 1, 0, stays at 0, and turns down to 1 again. With one row it stays at 0.
  void automaticScrollingWalksDownAndBack_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("moves");  // the row after each second tick
    QTest::newRow("three rows") << 3 << QList<int>{1, 2, 2, 1, 0, 0, 1};
    QTest::newRow("one row") << 1 << QList<int>{0, 0, 0};
  }
  // The first tick of each pair returns -1 and the second returns the row. Tick(0) returns -1
  // without counting toward a pair, so the pairs that follow still begin with -1. With one row,
  // Dir flips on every move.
  void automaticScrollingWalksDownAndBack() {
    QFETCH(int, rows);
    QFETCH(QList<int>, moves);
    TAutoScroll scroll;
    QCOMPARE(scroll.Tick(0), -1);  // no rows: no tick counts
    int dir = scroll.Dir();
    for (int expected : moves) {
      QCOMPARE(scroll.Tick(rows), -1);
      QCOMPARE(scroll.Tick(rows), expected);
      if (rows == 1) {
        QCOMPARE(scroll.Dir(), -dir);  // one row: every move turns round
        dir = scroll.Dir();
      }
    }
  }

  // The view is shrunk to the header plus one row plus 4 px, so row 2 starts out of sight.
  // ShowContestant scrolls until row 2 overlaps the viewport and selects only that row. An unknown
  // name leaves the selection on row 2.
  void showContestantScrollsToItAndSelectsIt() {
    FView->resize(640, FView->horizontalHeader()->height() + FView->rowHeight(0) + 4);
    QCoreApplication::processEvents();
    QVERIFY(!FView->viewport()->rect().contains(FView->visualRect(FModel->index(2, 0))));
    FView->ShowContestant("z");
    QVERIFY(FView->viewport()->rect().intersects(FView->visualRect(FModel->index(2, 0))));
    QCOMPARE(FView->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(FView->selectionModel()->selectedRows().front().row(), 2);
    FView->ShowContestant("nobody");
    QCOMPARE(FView->selectionModel()->selectedRows().front().row(), 2);
  }

  // Between BatchStarting and BatchEnded, a row keeps its texts from the batch's start until
  // RefreshContestant is called for that contestant. A contestant added during the batch gets no
  // row until then. After the refresh w takes row 0, ahead of x. Once BatchEnded is emitted, x's
  // new C failure shows without any refresh.
  void batchShowsRowsAsAtItsStartUntilTheirPairEnds() {
    TResultC& x = *Contest().ResultSet().Obj("x");
    emit TJudgingNotifier::Instance().BatchStarting(&Contest());
    // What the engine writes is not read until the pair's end is handed over.
    x.ObjF("A").state = jsJudged;
    x.ObjF("A").Evaluation = 1;
    x.UpdateScore();
    QCOMPARE(FModel->RowTexts(0), (QStringList{"x", "", "", "", "0.00"}));
    FModel->RefreshContestant("x");
    QCOMPARE(FModel->RowTexts(0), (QStringList{"x", "✓ 1.00", "", "", "1.00"}));
    // A contestant the engine added shows once its pair ends.
    Contest().ResultSet().ObjF("w").ObjF("B").state = jsNoSource;
    QCOMPARE(FModel->rowCount(), 3);
    FModel->RefreshContestant("w");
    QCOMPARE(FModel->rowCount(), 4);
    QCOMPARE(FModel->RowTexts(0), (QStringList{"w", "", "∄", "", "0.00"}));
    emit TJudgingNotifier::Instance().BatchEnded(&Contest());
    x.ObjF("C").state = jsFailure;
    QCOMPARE(FModel->RowTexts(1), (QStringList{"x", "✓ 1.00", "", "⚠", "1.00"}));
  }
};

}  // namespace zelkor

// QTEST_MAIN creates the application and runs the slots. The class is declared in this .cc file,
// so the moc output is included below it.
QTEST_MAIN(zelkor::ContestTableTest)
#include "contest_table_test.moc"
