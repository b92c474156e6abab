#include "submit/submit_processor.h"

#include <sys/stat.h>

#include <exception>
#include <thread>

#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "submit/submit_files.h"

namespace zelkor {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Clears a flag when the scope ends, however it ends.
class TPassGuard {
 public:
  explicit TPassGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TPassGuard() { flag_ = false; }
  TPassGuard(const TPassGuard&) = delete;
  TPassGuard& operator=(const TPassGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TSubmitProcessor::TSubmitProcessor(TPostFunc post, TExamSet& exams, TResultSet& results, ISubmissionJudge& judge,
                                   TSubmitTimings timings)
    : FExams(exams),
      FResults(results),
      FJudge(judge),
      FTimings(timings),
      FTimer(post, [this] { TimerEvent(); }),
      FNotifier(post) {
  FTimer.SetInterval(FTimings.TimerInterval);
  FNotifier.SetNotifyFilters({nfFileNameChange});
  FNotifier.SetWatchSubTree(false);
  FNotifier.SetInterval(FTimings.WatchInterval);
  FNotifier.SetOnChange([this](TQDXShellChangeNotifier&) { WatcherChange(); });
}

TSubmitProcessor::~TSubmitProcessor() { StopMonitor(); }

bool TSubmitProcessor::OnlineJudgingEnabled() const {
  return !FExams.Dir().empty() && !FResults.Dir().empty() && !FSubmitDir.empty();
}

void TSubmitProcessor::UpdateMonitor() {
  if (OnlineJudgingEnabled()) {
    FNotifier.StartMonitor(FSubmitDir);
  } else {
    FNotifier.StopMonitor();
  }
}

void TSubmitProcessor::StopMonitor() {
  FNotifier.StopMonitor();
  FTimer.SetEnabled(false);
  FTimeCounter = 0;
}

void TSubmitProcessor::WatcherChange() {
  if (FTimer.Enabled()) return;
  FTimeCounter = 0;
  FTimer.SetEnabled(true);
}

void TSubmitProcessor::TimerEvent() {
  // The tick comes from the owner's loop, which has nobody to hand an
  // error to; the owner hears of it through OnPassError.
  try {
    TimerTick();
  } catch (const std::exception& e) {
    if (OnPassError) OnPassError(e.what());
  }
}

void TSubmitProcessor::TimerTick() {
  if ((CanRunPass && !CanRunPass()) || FInPass) return;
  if (!IsFolder(FSubmitDir)) {
    FTimeCounter = 0;
    FTimer.SetEnabled(false);
    return;
  }
  if (FTimeCounter < 2) {
    ++FTimeCounter;
    if (FTimeCounter < 2) return;
  }
  FTimeCounter = 0;
  ProcessSubmissions();
  if (ScanSubmissionDir(FSubmitDir).empty()) FTimer.SetEnabled(false);
}

void TSubmitProcessor::ProcessSubmissions() {
  if ((CanRunPass && !CanRunPass()) || FInPass) return;
  // Without both contest folders there is nowhere to file a submission to
  // (a contestant's folder would land at the root of the file system).
  if (!OnlineJudgingEnabled()) return;
  const TPassGuard guard(FInPass);
  for (const TSubmitRec& rec : ScanSubmissionDir(FSubmitDir)) {
    if (StopRequested && StopRequested()) return;
    if (!FileSubmission(rec).empty()) JudgeAndLog(rec);
  }
}

std::string TSubmitProcessor::FileSubmission(const TSubmitRec& rec) {
  const std::string path = rec.Dir + rec.FileName;
  if (IsFileLocked(path, true)) std::this_thread::sleep_for(FTimings.BusyFileWait);
  try {
    if (FExams.Obj(rec.EName) == nullptr) {
      (void)DeleteOnce(path);
      return {};
    }
    const std::string logs = rec.Dir + kLogsFolderName;
    (void)ForceDirectories(logs);
    (void)MakeLogName(logs, rec.FileName);  // removes the log of an earlier submission of this file
    TResultC* contestant = FResults.Obj(rec.CName);
    if (contestant != nullptr) {
      ArchiveOldSubmissions(contestant->Dir(), contestant->Name(), rec.EName);
    } else {
      contestant = &AddContestant(rec.CName);
    }
    AcceptSubmission(rec, contestant->Dir());
    if (OnContestChanged) OnContestChanged();
    return contestant->Name();
  } catch (const std::exception&) {
    return {};  // left in the folder for a later pass
  }
}

TResultC& TSubmitProcessor::AddContestant(const std::string& cname) {
  // A folder already there in another letter case is that contestant's:
  // the contestant takes its spelling instead of getting a second folder.
  std::string name = FindFileNoCase(FResults.Dir(), cname);
  if (name.empty() || !IsFolder(JoinPath(FResults.Dir(), name))) name = cname;
  TResultC& contestant = FResults.ObjF(name);
  (void)ForceDirectories(contestant.Dir());  // a failure shows when the file is moved
  if (OnContestantAdded) OnContestantAdded();
  return contestant;
}

void TSubmitProcessor::JudgeAndLog(const TSubmitRec& rec) {
  std::string failure;
  try {
    FJudge.JudgePair(rec.CName, rec.EName);
  } catch (const std::exception& e) {
    failure = e.what();
    if (OnJudgeError) OnJudgeError(failure);
  }
  TResultC& contestant = FResults.ObjF(rec.CName);
  TResultE& result = contestant.ObjF(rec.EName);
  if (!failure.empty() && result.state == jsNotyetJudged) {
    // Judging broke off: say so in the result and its log rather than
    // leaving "not judged yet" behind for good.
    result.state = jsFailure;
    result.EvaluationText = failure;
    result.Clear();
    result.Evaluation = 0;
    contestant.UpdateScore();
  }
  if (OnContestChanged) OnContestChanged();
  std::vector<std::string> lines;
  result.ReportText(lines, FNumberFormat);

  const std::string logs = rec.Dir + kLogsFolderName;
  (void)ForceDirectories(logs);
  const std::string log_name = MakeLogName(logs, rec.FileName);
  WriteSubmissionLog(logs, log_name, lines);
  if (OnJudged) OnJudged({rec, contestant.Name(), result.state, result.Evaluation, JoinPath(logs, log_name)});
}

}  // namespace zelkor
