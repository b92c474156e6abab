#pragma once
// The judging window: a small frameless window (384 x 144) that judges a
// list of contestant/task pairs on the program's contest, shows
// contestant‣task‣test, a progress bar, "Thời gian chấm: hh:mm:ss" and the
// status, and offers "Ngừng chấm" (also Escape). It is dragged by its frame
// and is partly transparent while judging. The engine runs on a thread of
// its own (ui/judge_worker.h), so the window repaints and its stop button
// answers at every moment, also while a compiler or a program runs.
//
// For the batch, core dumps are off for the whole process and the judging
// thread runs at a lower priority (judge/judging_priority.h). When the
// batch ended by an error, an error box shows it; then the window closes.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "judge/judge_engine.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace zelkor {

class TProgramObjects;
class TJudgeWorker;

inline constexpr const char* kJudgeFormCaption = "Chấm bài";
inline constexpr const char* kStopCaption = "Ngừng chấm";
inline constexpr const char* kJudgingTimeLabel = "Thời gian chấm: ";

// Judges the pairs in a modal judging window and returns when the batch has
// ended: true when every pair was judged and no error ended it. onPairEnd
// gets each contestant whose pair ended, on the window's thread, while the
// engine waits: the place to refresh that contestant's row. While a batch
// runs, another call returns false at once and judges nothing.
bool ShowJudgeForm(QWidget* parent, TProgramObjects& objects, const std::vector<TJudgePair>& list,
                   std::function<void(const std::string& cname)> onPairEnd);

// "Thời gian chấm: hh:mm:ss" of elapsed milliseconds, hours of a day (24
// hours and more wrap to 00).
[[nodiscard]] QString JudgingTimeText(qint64 elapsedMs);

class TJudgeForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 384;
  static constexpr int kHeight = 144;
  static constexpr double kJudgingOpacity = 204.0 / 255.0;

  TJudgeForm(QWidget* parent, TProgramObjects& objects, const std::vector<TJudgePair>& list,
             std::function<void(const std::string& cname)> onPairEnd);
  ~TJudgeForm() override;

  [[nodiscard]] bool Judged() const { return FJudged; }
  [[nodiscard]] bool Running() const { return FThread != nullptr; }

 public slots:
  // Escape and the stop button: ask the engine to stop.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A frameless window draws its own border.
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void StartJudging();
  void Started();
  void ShowView();
  void ShowTime();
  void PairEnded(const QString& cname);
  void Finished();
  // Moves the window by a drag of its frame, snapping to the screen's edges.
  void DragTo(const QPoint& cursor);

  std::function<void(const std::string&)> FOnPairEnd;
  std::unique_ptr<TJudgeWorker> FWorker;
  std::unique_ptr<QThread> FThread;  // while the batch runs
  bool FStarted = false;
  bool FJudged = false;
  qint64 FStartTime = 0;
  QTimer FClock;
  QGroupBox* FFrame = nullptr;
  QLabel* FName = nullptr;
  QProgressBar* FGauge = nullptr;
  QLabel* FTime = nullptr;
  QLabel* FStatus = nullptr;
  QPushButton* FStop = nullptr;
  bool FDragging = false;
  QPoint FLastCorner;
  QPoint FLastCursor;
};

}  // namespace zelkor
