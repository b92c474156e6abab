#pragma once
// Announces, on the window's thread, that a judging batch is about to write
// a contest from another thread and that it has ended. Views of the contest
// stop reading it in between (see contest_table_model.h).
#include <QObject>

namespace zelkor {

class TContestInfo;

class TJudgingNotifier : public QObject {
  Q_OBJECT

 public:
  // The one notifier of the program; lives until the program ends.
  static TJudgingNotifier& Instance();

 signals:
  // Emitted before the engine's thread starts and after it has ended.
  void BatchStarting(const zelkor::TContestInfo* contest);
  void BatchEnded(const zelkor::TContestInfo* contest);
};

}  // namespace zelkor
