/*
 * Creates the single notifier on first use and keeps it until exit.
 */
#include "ui/judging_notifier.h"

namespace zelkor {

TJudgingNotifier& TJudgingNotifier::Instance() {
  static TJudgingNotifier notifier;
  return notifier;
}

}  // namespace zelkor
