#pragma once
// The online submission controller: watches the submission folder, runs
// processing passes at a steady cadence, and in each pass files every
// new submission into its contestant's folder, has it judged and writes
// its result log. It holds no window: the main window (or the command
// line) drives it on its own thread and is told what happened through the
// events below.
//
// A pass, for each acceptable submission in the folder, oldest first:
//   1. a file still in use gets one wait, then processing goes on;
//   2. a task not in the contest: the file is deleted (one attempt), no log;
//   3. an old log of the same file name is removed;
//   4. a known contestant's earlier files of the task go to "$History"; an
//      unknown contestant is created with its folder;
//   5. the file is moved into the contestant's folder as task + extension;
//   6. the contest is marked changed.
//   An error in steps 2-6 leaves the submission for a later pass, silently.
//   7. the pair is judged;
//   8. the task result's report is written as the log, ".tmp" then renamed.
//   An error writing the log ends the pass.
// Cadence: a watcher event starts a 500 ms timer; every second tick runs a
// pass, and the timer stops once the folder holds no acceptable submission
// (or is gone). So the first pass comes about a second after a change, then
// one about every second while submissions remain. Passes never overlap.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/exam_set.h"
#include "common/number_format.h"
#include "common/result_set.h"
#include "submit/owner_queue.h"
#include "submit/owner_timer.h"
#include "submit/shell_change_notifier.h"
#include "submit/submission_judge.h"
#include "submit/submit_name.h"

namespace zelkor {

// The periods of the controller; the product uses the defaults.
struct TSubmitTimings {
  int TimerInterval = 500;                        // ms between ticks of the pass timer
  int WatchInterval = 5000;                       // ms between polling wake-ups of the watcher
  std::chrono::milliseconds BusyFileWait{1000};   // the one wait for a file still in use
};

// One judged submission, reported after its log was written.
struct TSubmitOutcome {
  TSubmitRec Submission;
  std::string ContestantName;  // as kept in the result set
  TJudgeState State = jsNotyetJudged;
  double Evaluation = 0;
  std::string LogFile;  // full path of the log written
};

class TSubmitProcessor {
 public:
  // `post` hands work to the owner's thread, where every call of this
  // object and every event below happens. The sets and the judge must
  // outlive the controller.
  TSubmitProcessor(TPostFunc post, TExamSet& exams, TResultSet& results, ISubmissionJudge& judge,
                   TSubmitTimings timings = {});
  ~TSubmitProcessor();
  TSubmitProcessor(const TSubmitProcessor&) = delete;
  TSubmitProcessor& operator=(const TSubmitProcessor&) = delete;

  // The submission folder; empty = none. A running watch is not moved:
  // call StartMonitor again.
  [[nodiscard]] const std::string& SubmitDir() const { return FSubmitDir; }
  void SetSubmitDir(const std::string& dir) { FSubmitDir = dir; }
  // The number format of the scores in the logs.
  void SetNumberFormat(const TNumberFormat& format) { FNumberFormat = format; }

  // Online judging is possible when both contest folders and the
  // submission folder are set.
  [[nodiscard]] bool OnlineJudgingEnabled() const;
  // Starts watching the submission folder when online judging is enabled,
  // stops otherwise; the owner calls it whenever that may have changed.
  void UpdateMonitor();
  // Stops the watch and the pass timer; no event of this object follows.
  void StopMonitor();
  [[nodiscard]] bool Monitoring() const { return FNotifier.Monitoring(); }
  [[nodiscard]] bool TimerRunning() const { return FTimer.Enabled(); }

  // One processing pass over the submission folder. Does nothing when
  // CanRunPass says no, when a pass is already running, or when the
  // submission folder or a contest folder is not set. Raises the error
  // that ended the pass (a log that could not be written).
  void ProcessSubmissions();
  // The watcher's event: starts the pass timer unless it runs.
  void WatcherChange();
  // One tick of the pass timer. Raises what the pass raised.
  void TimerTick();

  // Events, all optional.
  std::function<bool()> CanRunPass;        // false while another window of the program has the user
  // Asked before each submission of a pass: true ends the pass there (the
  // program is closing); the submissions left wait, untouched, for a later
  // pass. The submission being judged is always finished and logged first.
  std::function<bool()> StopRequested;
  std::function<void()> OnContestantAdded;  // a contestant was created (new table row)
  std::function<void()> OnContestChanged;   // the contest changed
  std::function<void(const TSubmitOutcome&)> OnJudged;
  std::function<void(const std::string& message)> OnJudgeError;  // judging of a pair failed
  std::function<void(const std::string& message)> OnPassError;   // a pass run by the timer failed

 private:
  // Steps 1-6 of one submission; the contestant's name as stored, or
  // empty when the submission was not filed.
  std::string FileSubmission(const TSubmitRec& rec);
  TResultC& AddContestant(const std::string& cname);
  // Steps 7-8.
  void JudgeAndLog(const TSubmitRec& rec);
  void TimerEvent();

  TExamSet& FExams;
  TResultSet& FResults;
  ISubmissionJudge& FJudge;
  TSubmitTimings FTimings;
  std::string FSubmitDir;
  TNumberFormat FNumberFormat;
  int FTimeCounter = 0;
  bool FInPass = false;
  TOwnerTimer FTimer;
  TQDXShellChangeNotifier FNotifier;
};

}  // namespace zelkor
