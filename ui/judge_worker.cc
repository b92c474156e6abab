/*
 * Carries one judging batch from the judging thread to the window. Run lowers the priority, and
 * RunEngine builds the security mode and the engine with this object as its observer. The observer
 * calls merge name, status and progress into a locked view and post at most one Changed until
 * TakeView clears it. They also hand each pair's end over and set UserCancel once Stop is set.
 * Judged, ErrorMsg and Messages are filled before Finished is emitted.
 */
#include "ui/judge_worker.h"

#include "startup/program_objects.h"
#include "judge/judge_security_mode.h"
#include "judge/judging_priority.h"

namespace zelkor {
namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TJudgeWorker::TJudgeWorker(TProgramObjects& objects, std::vector<TJudgePair> list, QObject* parent)
    : QObject(parent), FObjects(objects), FList(std::move(list)) {}

TJudgeWorker::TView TJudgeWorker::TakeView() {
  // Cleared before reading, so an update that lands after the read posts a new Changed instead of
  // being lost.
  FChangePosted = false;
  std::lock_guard<std::mutex> lock(FLock);
  return FView;
}

void TJudgeWorker::Update(const std::function<void(TView&)>& change) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    change(FView);
  }
  // exchange(true) emits only when no Changed is pending, so a burst of reports posts one event.
  if (!FChangePosted.exchange(true)) emit Changed();
}

void TJudgeWorker::Run() {
  {
    TJudgingPriority lowered;
    // The priority object's scope closes before Finished, so the window hears of the end only
    // after it is gone.
    RunEngine();
  }
  emit Finished();
}

void TJudgeWorker::RunEngine() {
  TEnvConfig& env = FObjects.Environment();
  // Logon messages are collected here and shown when the batch has ended.
  std::mutex messages_lock;
  QStringList messages;
  try {
    // The logon callback takes a lock because it may be called from any thread while the engine
    // runs.
    TJudgeSecurityMode security(env, FindJavaExe(), FindPythonExe(), [&](const std::string& message) {
      std::lock_guard<std::mutex> lock(messages_lock);
      messages << Text(message);
    });
    TJudgeEngine engine(FObjects.Contest(), FObjects.Compilers(), FObjects.Checkers(), env.ContestHouse, &security);
    engine.SetObserver(this);
    FJudged = engine.Run(FList);
    if (engine.ErrorCode() != 0) FErrorMsg = Text(engine.ErrorMsg());
  } catch (const std::exception& e) {
    // An exception means the batch counts as not judged, and its text becomes the error shown at
    // the end.
    FJudged = false;
    FErrorMsg = Text(e.what());
  }
  std::lock_guard<std::mutex> lock(messages_lock);
  FMessages = messages;
}

void TJudgeWorker::JudgeInit(TJudgeEngine&) {
  Update([](TView& view) { view = TView(); });
  emit Started();
}

void TJudgeWorker::JudgeNotify(TJudgeEngine&, TJudgeAction action, const std::string& CName,
                               const std::string& EName, const std::string& tname, bool& UserCancel) {
  if (FStop) UserCancel = true;
  if (action == jaBeginJudge) {
    QString name;
    // Example: "an", "bai1" and "test03" give "an‣bai1‣test03"; with only a test name the text
    // starts with "‣".
    if (!CName.empty() || !EName.empty()) name = Text(CName) + QStringLiteral("‣") + Text(EName);
    if (!tname.empty()) name += QStringLiteral("‣") + Text(tname);
    Update([&](TView& view) { view.Name = name; });
  } else if (action == jaEndJudge && tname.empty() && !CName.empty()) {
    // An end with no test name is a whole pair's end; PairEnded blocks until the window has
    // handled it.
    emit PairEnded(Text(CName));
  }
}

void TJudgeWorker::JudgeProgress(TJudgeEngine&, double prg) {
  Update([prg](TView& view) { view.Progress = prg; });
}

void TJudgeWorker::JudgeStatus(TJudgeEngine&, const std::string& status) {
  const QString text = Text(status);
  Update([&](TView& view) { view.Status = text; });
}

void TJudgeWorker::JudgePump(TJudgeEngine&, bool& UserCancel) {
  if (FStop) UserCancel = true;
}

}  // namespace zelkor
