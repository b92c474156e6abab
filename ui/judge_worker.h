#pragma once
// Runs one judging batch on a thread of its own and brings what the engine
// reports over to the window's thread.
//
// Theory of operation. The window's thread starts Run on a fresh thread and
// goes back to its event loop; it never waits for the engine. The engine's
// reports go to this object on the judging thread:
//   - the name‣task‣test, the status and the progress are only stored (under
//     a lock) and the window is told once that something changed; it reads
//     the latest values when it gets round to it, so a flood of reports
//     never piles up in its queue;
//   - the end of a pair is handed over blocking: the engine waits while the
//     window refreshes that contestant's row, so the window reads the
//     contest only while nobody writes it;
//   - Stop only sets a flag, which the engine sees at its next report, and
//     at least every 50 ms while a compiler or a program runs.
// Finished comes last, after the engine (and its workspace) is gone.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "judge/judge_engine.h"

namespace zelkor {

class TProgramObjects;

class TJudgeWorker : public QObject, public IJudgeObserver {
  Q_OBJECT

 public:
  // What the window shows.
  struct TView {
    QString Name;    // contestant‣task‣test
    QString Status;
    double Progress = 0;  // 0 to 1
  };

  TJudgeWorker(TProgramObjects& objects, std::vector<TJudgePair> list, QObject* parent = nullptr);

  // The batch; call on the judging thread.
  void Run();
  // Asks the engine to stop; any thread.
  void Stop() { FStop = true; }
  [[nodiscard]] bool Stopping() const { return FStop; }
  // The latest values; clears the pending change so the next one is told.
  [[nodiscard]] TView TakeView();

  // After Finished: whether every pair was judged, and the error that ended
  // the batch (empty for none).
  [[nodiscard]] bool Judged() const { return FJudged; }
  [[nodiscard]] const QString& ErrorMsg() const { return FErrorMsg; }
  [[nodiscard]] const QStringList& Messages() const { return FMessages; }

  void JudgeInit(TJudgeEngine& sender) override;
  void JudgeNotify(TJudgeEngine& sender, TJudgeAction action, const std::string& CName, const std::string& EName,
                   const std::string& tname, bool& UserCancel) override;
  void JudgeProgress(TJudgeEngine& sender, double prg) override;
  void JudgeStatus(TJudgeEngine& sender, const std::string& status) override;
  void JudgePump(TJudgeEngine& sender, bool& UserCancel) override;

 signals:
  // The engine began the batch (priority and core dumps are set).
  void Started();
  // The view changed; TakeView has the values.
  void Changed();
  // A contestant's pair ended; connected blocking (see above).
  void PairEnded(const QString& cname);
  void Finished();

 private:
  void Update(const std::function<void(TView&)>& change);
  void RunEngine();

  TProgramObjects& FObjects;
  const std::vector<TJudgePair> FList;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FChangePosted{false};
  std::mutex FLock;
  TView FView;
  bool FJudged = false;
  QString FErrorMsg;
  QStringList FMessages;  // security logon messages, shown at the end
};

}  // namespace zelkor
