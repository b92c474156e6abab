/*
 * Implements the judging details window. BuildText starts a fresh build for the ticked filters: it
 * writes contestants into a private QTextDocument one slice at a time until the document holds
 * kFirstShownParagraphs blocks or every contestant is written. If the build is not complete by
 * then, a separate report writes the same first contestants into an opening document that is shown
 * at once. A zero-interval timer then runs ContinueText for one slice per pass of the event loop,
 * until ShowBuilt swaps in the whole document. FReport, FBuilding, FNext and FOptionsBuilt hold
 * that build's state, and FinishText completes it at once, as CopyAll needs.
 */
#include "ui/judge_details_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "common/number_format.h"
#include "ui/judge_details_report.h"

namespace zelkor {

TJudgeDetailsDialog::TJudgeDetailsDialog(TContestInfo& contest, const TEnvConfig& environment,
                                         std::vector<std::string> contestants, std::vector<std::string> tasks,
                                         QWidget* parent)
    : QDialog(parent),
      FContest(contest),
      FNumberFormat(environment.NumberFormat),
      FContestants(std::move(contestants)),
      FTasks(std::move(tasks)),
      FReporter(new QTextEdit(this)),
      FCorrect(new QCheckBox(QStringLiteral("Hiện test đúng"), this)),
      FWrong(new QCheckBox(QStringLiteral("Hiện test sai"), this)),
      FPartial(new QCheckBox(QStringLiteral("Hiện test đúng một phần"), this)),
      FCopy(new QPushButton(QStringLiteral("Copy"), this)),
      FClose(new QPushButton(QStringLiteral("Đóng"), this)) {
  setWindowTitle(QString::fromUtf8(kJudgeDetailsCaption));
  resize(512, 384);
  FReporter->setGeometry(8, 8, 496, 296);
  FReporter->setReadOnly(true);
  FReporter->setLineWrapMode(QTextEdit::NoWrap);
  FReporter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FReporter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FCorrect->setGeometry(16, 312, 160, 24);
  FWrong->setGeometry(180, 312, 160, 24);
  FPartial->setGeometry(344, 312, 160, 24);
  FCopy->setGeometry(4, 348, 104, 32);
  FClose->setGeometry(404, 348, 104, 32);
  FClose->setDefault(true);
  FCopy->setAutoDefault(false);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCopy, &QPushButton::clicked, this, &TJudgeDetailsDialog::CopyAll);
  // With interval 0 the timer fires on every pass of the event loop, so each slice runs between
  // user events.
  FBuildTimer.setInterval(0);
  connect(&FBuildTimer, &QTimer::timeout, this, &TJudgeDetailsDialog::ContinueText);
  // Enter and Escape close the window whichever control has the focus.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  FClose->setFocus();
}

void TJudgeDetailsDialog::Init(TReportOptionSet options) {
  // The boxes are set before toggled is connected, so restoring them does not start three
  // rebuilds; BuildText runs once below.
  FCorrect->setChecked((options & roCorrect) != 0);
  FWrong->setChecked((options & roWrong) != 0);
  FPartial->setChecked((options & roPartial) != 0);
  for (QCheckBox* box : {FCorrect, FWrong, FPartial}) {
    connect(box, &QCheckBox::toggled, this, &TJudgeDetailsDialog::BuildText);
  }
  BuildText();
}

TJudgeDetailsDialog::~TJudgeDetailsDialog() = default;

TReportOptionSet TJudgeDetailsDialog::ReportOptions() const {
  return (FCorrect->isChecked() ? roCorrect : 0u) | (FWrong->isChecked() ? roWrong : 0u) |
         (FPartial->isChecked() ? roPartial : 0u);
}

void TJudgeDetailsDialog::BuildText() {
  // The text is written into documents of their own and only then handed to
  // the view: a document that no view lays out while it grows is written
  // many times faster. A large report first shows its opening part at once;
  // the whole text is written a slice at a time between the window's
  // events and replaces it when complete.
  FBuildTimer.stop();
  // Each build gets a new report object and a snapshot of the filters, so later slices are written
  // with the filters in force when the build began.
  FReport = std::make_unique<TJudgeDetailsReport>(FContest, TNumberFormat(FNumberFormat), font());
  FOptionsBuilt = ReportOptions();
  FBuilding = std::make_unique<QTextDocument>();
  FNext = 0;
  while (FNext < FContestants.size() && FBuilding->blockCount() < kFirstShownParagraphs) WriteSlice();
  // Everything fitted under the limit, so the finished document is shown directly at the top.
  if (FNext >= FContestants.size()) return ShowBuilt(true);
  auto opening = std::make_unique<QTextDocument>();
  // A separate report object writes contestants [0, FNext) for the opening, leaving FReport's
  // state to continue the build.
  TJudgeDetailsReport(FContest, TNumberFormat(FNumberFormat), font())
      .Write(*opening, FContestants, FTasks, FOptionsBuilt, 0, FNext);
  Show(std::move(opening), true);
  FBuildTimer.start();
}

void TJudgeDetailsDialog::WriteSlice() {
  // With 20 contestants the slices cover 0–1, 1–9, 9–17 and 17–20, the last one clamped by min.
  const size_t count = FNext == 0 ? 1 : kSliceContestants;
  FReport->Write(*FBuilding, FContestants, FTasks, FOptionsBuilt, FNext, count);
  FNext = std::min(FContestants.size(), FNext + count);
}

void TJudgeDetailsDialog::ContinueText() {
  WriteSlice();
  if (FNext >= FContestants.size()) ShowBuilt(false);
}

void TJudgeDetailsDialog::FinishText() {
  // With no build running (FBuilding is null after ShowBuilt), there is nothing to finish.
  if (!FBuilding) return;
  while (FNext < FContestants.size()) WriteSlice();
  ShowBuilt(false);
}

bool TJudgeDetailsDialog::IsComplete() const { return !FBuilding; }

void TJudgeDetailsDialog::ShowBuilt(bool atStart) {
  FBuildTimer.stop();
  // Releasing FReport and moving FBuilding out leaves FBuilding null, which IsComplete reports as
  // done.
  FReport.reset();
  Show(std::move(FBuilding), atStart);
}

void TJudgeDetailsDialog::Show(std::unique_ptr<QTextDocument> document, bool atStart) {
  // The scroll position is read before the swap so that, when the full text replaces the opening,
  // the reader keeps their place.
  const int scrolled = FReporter->verticalScrollBar()->value();
  document->setParent(FReporter);
  // The view's first document belongs to the view, which deletes it when
  // it gets another; later ones are ours.
  QTextDocument* previous = FReporter->document();
  const bool ours = previous->parent() == FReporter;
  FReporter->setDocument(document.release());
  // The old document is deleted only after setDocument, so the view never points at a deleted
  // document.
  if (ours) delete previous;
  FReporter->moveCursor(QTextCursor::Start);
  if (!atStart) FReporter->verticalScrollBar()->setValue(scrolled);
}

void TJudgeDetailsDialog::CopyAll() {
  // Finishing first makes the clipboard receive the whole report, not just the opening part.
  FinishText();
  const QTextCursor caret = FReporter->textCursor();
  FReporter->selectAll();
  FReporter->copy();
  // selectAll moved the caret, so the saved cursor is restored.
  FReporter->setTextCursor(caret);
}

bool TJudgeDetailsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The key is consumed so the focused control does not also act on it. Escape also goes through
    // accept here.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowJudgeDetails(TContestInfo& contest, TEnvConfig& environment, const std::vector<std::string>& contestants,
                      const std::vector<std::string>& tasks, QWidget* parent) {
  TJudgeDetailsDialog dialog(contest, environment, contestants, tasks, parent);
  dialog.Init(environment.ReportOptions);
  dialog.exec();
  // The filters are read after exec returns, however the window was closed.
  environment.ReportOptions = dialog.ReportOptions();
}

}  // namespace zelkor
