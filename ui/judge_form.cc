/*
 * Runs a judging batch behind a modal, frameless window. ShowJudgeForm refuses to nest, turns core
 * dumps off and announces the batch for the window's whole life. Once shown, the form runs the
 * worker on a thread of its own and answers its signals: Started starts the clock, Changed pulls
 * the latest view, PairEnded calls the caller's callback while the engine waits, and Finished
 * joins the thread, shows messages and closes the window. Stop and Escape only ask the worker to
 * stop; mouse events on the frame drag the window and snap it to the screen's edges.
 */
#include "ui/judge_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QTime>
#include <cstdlib>

#include "startup/program_objects.h"
#include "judge/core_dump_guard.h"
#include "ui/judge_worker.h"
#include "ui/judging_notifier.h"

namespace zelkor {
namespace {

// The progress bar runs from 0 to 1000, so the worker's 0-to-1 progress shows in steps of 0.1 %.
constexpr int kGaugeSteps = 1000;
constexpr int kClockInterval = 250;  // ms between updates of the elapsed time
constexpr int kSnapDistance = 12;    // px from a screen edge that snaps to it
// Milliseconds in a day, the range QTime can show.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Snaps one coordinate of the window to the screen's edge when it comes
// close.
int Snapped(int pos, int size, int low, int high) {
  // The near edge is checked first. Example with a screen from 0 to 1920 and a width of 384: a
  // left edge at 1530 ends at 1914, within 12 of 1920, so it snaps to 1536.
  if (std::abs(pos - low) <= kSnapDistance) return low;
  if (std::abs(pos + size - high) <= kSnapDistance) return high - size;
  return pos;
}

// Announces the batch to the views of the contest for its whole length.
class TBatchAnnouncement {
 public:
  // Emits BatchStarting on construction and BatchEnded on destruction, so the end is announced
  // even when the window's run throws.
  explicit TBatchAnnouncement(const TContestInfo& contest) : contest_(contest) {
    emit TJudgingNotifier::Instance().BatchStarting(&contest_);
  }
  ~TBatchAnnouncement() { emit TJudgingNotifier::Instance().BatchEnded(&contest_); }
  TBatchAnnouncement(const TBatchAnnouncement&) = delete;
  TBatchAnnouncement& operator=(const TBatchAnnouncement&) = delete;

 private:
  const TContestInfo& contest_;
};

}  // namespace

QString JudgingTimeText(qint64 elapsedMs) {
  // The double modulo keeps negative values in range: 90 061 000 ms gives 01:01:01, and -1000
  // gives 23:59:59.
  const qint64 ms = ((elapsedMs % kDayMs) + kDayMs) % kDayMs;
  return QString::fromUtf8(kJudgingTimeLabel) +
         QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)).toString(QStringLiteral("hh:mm:ss"));
}

bool ShowJudgeForm(QWidget* parent, TProgramObjects& objects, const std::vector<TJudgePair>& list,
                   std::function<void(const std::string& cname)> onPairEnd) {
  // Two engines must never write the contest at once: a batch asked for
  // while one runs (a timer firing under the judging window) is refused.
  static bool running = false;
  if (running) return false;
  running = true;
  // The scope guard clears the flag on every way out, exceptions included, so a failed batch does
  // not block later ones.
  const auto done = qScopeGuard([] { running = false; });
  TCoreDumpGuard core_dumps_off;
  TBatchAnnouncement announcement(objects.Contest());
  // Declared last, so it is destroyed first: its destructor has waited for the judging thread
  // before the announcement's destructor emits BatchEnded and core dumps come back on.
  TJudgeForm form(parent, objects, list, std::move(onPairEnd));
  form.exec();
  return form.Judged();
}

TJudgeForm::TJudgeForm(QWidget* parent, TProgramObjects& objects, const std::vector<TJudgePair>& list,
                       std::function<void(const std::string& cname)> onPairEnd)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FOnPairEnd(std::move(onPairEnd)),
      FWorker(std::make_unique<TJudgeWorker>(objects, list)) {
  setWindowTitle(QString::fromUtf8(kJudgeFormCaption));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  BuildControls();
  FClock.setInterval(kClockInterval);
  connect(&FClock, &QTimer::timeout, this, &TJudgeForm::ShowTime);
  // Started, Changed and Finished are emitted on the judging thread, so they are queued to run on
  // the window's thread.
  connect(FWorker.get(), &TJudgeWorker::Started, this, &TJudgeForm::Started, Qt::QueuedConnection);
  connect(FWorker.get(), &TJudgeWorker::Changed, this, &TJudgeForm::ShowView, Qt::QueuedConnection);
  // Blocking queued: the judging thread waits until PairEnded has run on the window's thread,
  // which therefore reads the contest while the engine is not writing it.
  connect(FWorker.get(), &TJudgeWorker::PairEnded, this, &TJudgeForm::PairEnded, Qt::BlockingQueuedConnection);
  connect(FWorker.get(), &TJudgeWorker::Finished, this, &TJudgeForm::Finished, Qt::QueuedConnection);
}

TJudgeForm::~TJudgeForm() {
  // The window goes only after the batch ended; should it go earlier, the
  // engine is stopped and waited for, with pair ends no longer handed over.
  if (FThread) {
    FWorker->Stop();
    // After the disconnect, no new pair end is handed to this window while it is being destroyed.
    disconnect(FWorker.get(), nullptr, this, nullptr);
    while (!FThread->wait(20)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// Child widgets are owned by the dialog through Qt parenting; the frame covers the whole window
// and is watched for drags.
void TJudgeForm::BuildControls() {
  FFrame = new QGroupBox(QString::fromUtf8(kJudgeFormCaption), this);
  FFrame->setObjectName(QStringLiteral("QDX_GroupBox1"));
  FFrame->setGeometry(0, 0, kWidth, kHeight);
  FFrame->installEventFilter(this);
  FName = new QLabel(FFrame);
  FName->setObjectName(QStringLiteral("labName1"));
  FName->setGeometry(8, 36, kWidth - 16, 18);
  FGauge = new QProgressBar(FFrame);
  FGauge->setObjectName(QStringLiteral("Gauge1"));
  FGauge->setGeometry(8, 56, 368, 16);
  FGauge->setRange(0, kGaugeSteps);
  FGauge->setTextVisible(false);
  FTime = new QLabel(JudgingTimeText(0), FFrame);
  FTime->setObjectName(QStringLiteral("labTime"));
  FTime->setAlignment(Qt::AlignRight | Qt::AlignTop);
  FTime->setGeometry(176, 74, 200, 18);
  FStatus = new QLabel(FFrame);
  FStatus->setObjectName(QStringLiteral("labStatus"));
  FStatus->setGeometry(8, 80, 168, 18);
  FStop = new QPushButton(QString::fromUtf8(kStopCaption), FFrame);
  FStop->setObjectName(QStringLiteral("btnStop"));
  FStop->setGeometry(140, 104, 120, 32);
  // Not an auto-default button, so Enter does not stop judging.
  FStop->setAutoDefault(false);
  connect(FStop, &QPushButton::clicked, this, &TJudgeForm::reject);
}

void TJudgeForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Guards against a second show starting a second batch; FStarted also tells reject whether an
  // engine exists to stop.
  if (FStarted) return;
  FStarted = true;
  // Judging starts once the window is on the screen.
  QTimer::singleShot(0, this, &TJudgeForm::StartJudging);
}

void TJudgeForm::StartJudging() {
  // FThread being non-null is what Running and the destructor test; the worker is owned by the
  // form and outlives the thread.
  FThread.reset(QThread::create([worker = FWorker.get()] { worker->Run(); }));
  FThread->start();
}

void TJudgeForm::Started() {
  setWindowOpacity(kJudgingOpacity);
  FGauge->setValue(0);
  // FStartTime stays 0 until this point, which ShowTime takes as "not started yet".
  FStartTime = QDateTime::currentMSecsSinceEpoch();
  ShowTime();
  FClock.start();
}

void TJudgeForm::ShowView() {
  // TakeView clears the pending change, so the next update from the worker posts another Changed.
  const TJudgeWorker::TView view = FWorker->TakeView();
  FName->setText(FName->fontMetrics().elidedText(view.Name, Qt::ElideMiddle, FName->width()));
  FStatus->setText(view.Status);
  // Rounds to the nearest step: a progress of 0.4567 gives 456.7 + 0.5, which truncates to 457.
  FGauge->setValue(static_cast<int>(view.Progress * kGaugeSteps + 0.5));
  ShowTime();
}

void TJudgeForm::ShowTime() {
  if (FStartTime != 0) FTime->setText(JudgingTimeText(QDateTime::currentMSecsSinceEpoch() - FStartTime));
}

void TJudgeForm::PairEnded(const QString& cname) {
  if (!FOnPairEnd) return;
  // The callback runs inside Qt's event dispatch with the engine blocked; an exception must not
  // escape there.
  try {
    FOnPairEnd(cname.toStdString());
  } catch (const std::exception&) {
    // A row that cannot be refreshed now is shown when the batch has ended.
  }
}

void TJudgeForm::Finished() {
  // Finished is queued, so the thread may still be returning from Run; waiting before the reset
  // keeps the QThread from being destroyed while it runs.
  FThread->wait();
  FThread.reset();
  FClock.stop();
  // Shows the last values even if no Changed came after the final update.
  ShowView();
  setWindowOpacity(1.0);
  FJudged = FWorker->Judged();
  const QString title = QApplication::applicationDisplayName();
  for (const QString& message : FWorker->Messages()) QMessageBox::warning(this, title, message);
  if (!FWorker->ErrorMsg().isEmpty()) QMessageBox::critical(this, title, FWorker->ErrorMsg());
  // done() hides the dialog without a close event, so the ignored closeEvent does not stop it.
  // Accepted also follows a stop by the user; Judged tells the caller the outcome.
  done(QDialog::Accepted);
}

void TJudgeForm::reject() {
  // Before the thread exists there is nothing to stop, so the dialog closes as usual and the batch
  // reports false.
  if (!FStarted) return QDialog::reject();
  // The window closes by itself when the engine has stopped.
  FWorker->Stop();
  // Disabling the button makes a repeated request impossible; Escape may still call this, which
  // only sets the flag again.
  FStop->setEnabled(false);
}

void TJudgeForm::closeEvent(QCloseEvent* event) {
  // Only the end of the batch closes the window.
  event->ignore();
}

void TJudgeForm::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  // Shrinks the rectangle by one pixel so the right and bottom lines of the one-pixel pen fall
  // inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TJudgeForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FFrame) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Only the left button drags; other buttons go on to the dialog.
      if (mouse->button() != Qt::LeftButton) break;
      FDragging = true;
      FLastCursor = mouse->globalPosition().toPoint();
      FLastCorner = pos();
      // The press is consumed so that the group box does not handle it.
      return true;
    }
    case QEvent::MouseMove:
      if (FDragging) DragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return FDragging;
    case QEvent::MouseButtonRelease:
      // A release without a drag is left to the dialog.
      if (!FDragging) break;
      FDragging = false;
      return true;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TJudgeForm::DragTo(const QPoint& cursor) {
  // The window moves by the cursor's offset since the press, measured from where the window was at
  // the press.
  QPoint target = FLastCorner + cursor - FLastCursor;
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: an area from 0 to 1919 gives a right edge
    // of 1920.
    target.setX(Snapped(target.x(), width(), area.left(), area.right() + 1));
    target.setY(Snapped(target.y(), height(), area.top(), area.bottom() + 1));
  }
  move(target);
}

}  // namespace zelkor
