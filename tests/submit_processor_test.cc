/*
 * Runs the submission controller over real temporary folders: a contest with tasks BAI1 and BAI2
 * and the contestant an, plus a submission folder with its Logs folder. The judge defined here
 * takes the filed source text as the score of the one test and records each call. Tests can then
 * check the order of judging, what was on disk at that moment, and the resulting logs and scores.
 * The fixture's callbacks collect outcomes, judge errors, added contestants and contest changes.
 * Later tests step the timer tick by tick, and the last one runs the folder watch through the
 * owner queue.
 */
#include "submit/submit_processor.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "submit/submit_files.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelkor::testing::ReadFile;
using zelkor::testing::TempDir;
using zelkor::testing::WriteFile;

// is_directory is used rather than exists, so a plain file where a folder is expected gives an
// empty list instead of an exception from directory_iterator.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void SetWriteTime(const fs::path& file, int offset) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += offset;
  times[1] = times[0];
  // With flags 0 a link would be followed; the submissions here are plain files.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Judges by reading the contestant's filed source: its text is the score
// of the one test. Records what it saw.
class FakeJudge : public ISubmissionJudge {
 public:
  // One record per judging: the names as given, the source text found, and whether a log for this
  // pair was already in the logs folder.
  struct Call {
    std::string cname, ename, source;
    bool old_log_present;
  };

  FakeJudge(TResultSet& results, fs::path logs) : results_(results), logs_(std::move(logs)) {}

  void JudgePair(const std::string& cname, const std::string& ename) override {
    // The contestant must already be in the results; the controller adds new contestants before
    // judging.
    TResultC* c = results_.Obj(cname);
    if (c == nullptr) throw std::logic_error("judged a contestant that is not in the contest: " + cname);
    std::string source;
    // Any regular file that matches the task counts; when several match, the last one seen wins.
    for (const auto& e : fs::directory_iterator(c->Dir())) {
      if (e.is_regular_file() && IsTaskFileName(e.path().filename().string(), ename))
        source = ReadFile(e.path());
    }
    bool old_log = false;
    // Any log whose name starts with [cname][ename] counts, whatever follows.
    for (const std::string& name : Names(logs_)) old_log = old_log || name.starts_with("[" + cname + "][" + ename + "]");
    calls.push_back({cname, ename, source, old_log});
    // The throw comes after the call is recorded but before the results are touched, so the task's
    // result is left for the controller to set.
    if (!fail_with.empty()) throw Error(fail_with);
    TResultE& e = c->ObjF(ename);
    e.state = jsJudged;
    // An empty source scores 0; otherwise the text must parse as a number, so "7.5" scores 7.5.
    // The task's score and then the contestant's score are recomputed.
    e.ObjF("Test01").Evaluation = source.empty() ? 0 : std::stod(source);
    e.UpdateScore();
    c->UpdateScore();
  }

  std::vector<Call> calls;
  // When not empty, JudgePair throws Error with this message.
  std::string fail_with;

 private:
  TResultSet& results_;
  fs::path logs_;
};

// A contest with tasks BAI1 and BAI2 and the contestant an, a submission
// folder, and the controller over them. Retries fail at once.
class SubmitProcessorTest : public ::testing::Test {
 protected:
  SubmitProcessorTest() {
    TRetrySettings fast;
    fast.Attempts = 1;
    fast.Delay = 0ms;
    saved_retry_ = SetRetrySettings(fast);
    // Each task is a folder with a Test01 folder, and the contestant an exists as a folder.
    fs::create_directories(tasks_ / "BAI1/Test01");
    fs::create_directories(tasks_ / "BAI2/Test01");
    fs::create_directories(contestants_ / "an");
    fs::create_directories(submit_);
    exams_.SetDir(tasks_.string());
    results_.SetDir(contestants_.string());
    processor_.SetSubmitDir(submit_.string());
    processor_.SetNumberFormat(format_);
    // The callbacks only collect what they receive, so tests can inspect it after the pass.
    processor_.OnJudged = [this](const TSubmitOutcome& o) { outcomes_.push_back(o); };
    processor_.OnContestantAdded = [this] { ++rows_added_; };
    processor_.OnContestChanged = [this] { changed_ = true; };
    processor_.OnJudgeError = [this](const std::string& m) { judge_errors_.push_back(m); };
  }
  ~SubmitProcessorTest() override { SetRetrySettings(saved_retry_); }

  // The expected log of a judged result with one test.
  std::string JudgedLog(const std::string& c, const std::string& e, double score) const {
    // After the byte order mark come the total line, the Test01 line and an empty line, each
    // ending in CR LF. The score goes through format_, the same format handed to the processor, so
    // both sides render it alike.
    const std::string s = format_.Format(score);
    return "\xEF\xBB\xBF" + c + "‣" + e + ": " + s + "\r\n" + c + "‣" + e + "‣Test01: " + s + "\r\n\r\n";
  }
  // Submits a file now, with an arrival `age` seconds after the others.
  void Submit(const std::string& name, const std::string& text, int order = 0) {
    WriteFile(submit_ / name, text);
    // With order 0, the file keeps the times it got when written.
    if (order != 0) SetWriteTime(submit_ / name, order);
  }

  // Members are built in the order declared. The paths need dir_, judge_ needs results_ and logs_,
  // and processor_ needs queue_, exams_, results_ and judge_, so this order must be kept.
  TempDir dir_;
  fs::path tasks_ = dir_.path() / "tasks";
  fs::path contestants_ = dir_.path() / "contestants";
  fs::path submit_ = dir_.path() / "submit";
  fs::path logs_ = submit_ / "Logs";
  TRetrySettings saved_retry_;
  TNumberFormat format_{"%.2f"};
  TExamSet exams_;
  TResultSet results_;
  FakeJudge judge_{results_, logs_};
  TOwnerQueue queue_;
  TSubmitProcessor processor_{queue_.Poster(), exams_, results_, judge_, TSubmitTimings{50, 0, 10ms}};
  std::vector<TSubmitOutcome> outcomes_;
  std::vector<std::string> judge_errors_;
  int rows_added_ = 0;
  bool changed_ = false;
};

TEST_F(SubmitProcessorTest, TwoSubmissionsAreJudgedOldestFirstEachWithItsLog) {
  // BAI2 is written first but gets the later time, so BAI1 is judged first.
  Submit("[an][BAI2].cpp", "4", 20);
  Submit("[an][BAI1].cpp", "7.5", 10);
  processor_.ProcessSubmissions();

  ASSERT_EQ(judge_.calls.size(), 2u);
  EXPECT_EQ(judge_.calls[0].ename, "BAI1");
  EXPECT_EQ(judge_.calls[0].source, "7.5") << "filed before judging";
  EXPECT_EQ(judge_.calls[1].ename, "BAI2");
  // Only Logs is left in the submission folder, and both files sit in an's folder under their task
  // names. The total of 11.5 is 7.5 + 4.
  EXPECT_EQ(Names(submit_), (std::vector<std::string>{"Logs"}));
  EXPECT_EQ(Names(contestants_ / "an"), (std::vector<std::string>{"BAI1.cpp", "BAI2.cpp"}));
  EXPECT_EQ(Names(logs_), (std::vector<std::string>{"[an][BAI1].cpp.log", "[an][BAI2].cpp.log"}));
  EXPECT_EQ(ReadFile(logs_ / "[an][BAI1].cpp.log"), JudgedLog("an", "BAI1", 7.5));
  EXPECT_EQ(ReadFile(logs_ / "[an][BAI2].cpp.log"), JudgedLog("an", "BAI2", 4));
  EXPECT_DOUBLE_EQ(results_.Obj("an")->Evaluation, 11.5);
  EXPECT_TRUE(changed_);
  ASSERT_EQ(outcomes_.size(), 2u);
  EXPECT_EQ(outcomes_[0].ContestantName, "an");
  EXPECT_EQ(outcomes_[0].State, jsJudged);
  EXPECT_DOUBLE_EQ(outcomes_[0].Evaluation, 7.5);
  EXPECT_EQ(outcomes_[0].LogFile, (logs_ / "[an][BAI1].cpp.log").string());
  // an was already a contestant, so no row is added.
  EXPECT_EQ(rows_added_, 0);
}

TEST_F(SubmitProcessorTest, AStopRequestEndsThePassAfterTheSubmissionBeingJudged) {
  Submit("[an][BAI1].cpp", "3", 10);
  Submit("[an][BAI2].cpp", "4", 20);
  // The request turns true once the first call is recorded and is honoured after that judging, so
  // BAI2 is never touched.
  processor_.StopRequested = [this] { return !judge_.calls.empty(); };
  processor_.ProcessSubmissions();

  ASSERT_EQ(judge_.calls.size(), 1u);
  EXPECT_EQ(judge_.calls[0].ename, "BAI1");
  EXPECT_EQ(Names(logs_), (std::vector<std::string>{"[an][BAI1].cpp.log"})) << "the judged one is logged";
  EXPECT_EQ(Names(submit_), (std::vector<std::string>{"Logs", "[an][BAI2].cpp"})) << "the rest waits, untouched";
  EXPECT_EQ(Names(contestants_ / "an"), (std::vector<std::string>{"BAI1.cpp"}));

  // Clearing the request lets the next pass go on with the remaining file.
  processor_.StopRequested = nullptr;
  processor_.ProcessSubmissions();
  EXPECT_EQ(judge_.calls.size(), 2u) << "a later pass takes it up";
  EXPECT_EQ(Names(submit_), (std::vector<std::string>{"Logs"}));
}

TEST_F(SubmitProcessorTest, ASecondSubmissionKeepsTheFirstInHistoryAndReplacesItsLog) {
  Submit("[an][BAI1].cpp", "3");
  // An older file of the same task with another extension is archived too on the first pass.
  WriteFile(contestants_ / "an/bai1.PAS", "an older pascal source");
  processor_.ProcessSubmissions();
  ASSERT_EQ(judge_.calls.size(), 1u);
  // After the first pass, the history holds only the Pascal file; the second pass adds the first
  // submission's BAI1.cpp.
  ASSERT_EQ(Names(contestants_ / "an/$History").size(), 1u);

  Submit("[an][BAI1].cpp", "9");
  processor_.ProcessSubmissions();
  ASSERT_EQ(judge_.calls.size(), 2u);
  EXPECT_FALSE(judge_.calls[1].old_log_present) << "the old log is removed before judging";
  EXPECT_EQ(ReadFile(contestants_ / "an/BAI1.cpp"), "9");
  const std::vector<std::string> history = Names(contestants_ / "an/$History");
  ASSERT_EQ(history.size(), 2u);
  std::vector<std::string> kept;
  for (const std::string& name : history) {
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{17}_\d{15}\[an\]\[BAI1\]\.(cpp|PAS))"))) << name;
    kept.push_back(ReadFile(contestants_ / "an/$History" / name));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"3", "an older pascal source"}));
  // The new log took the old one's place under the same name.
  EXPECT_EQ(Names(logs_), (std::vector<std::string>{"[an][BAI1].cpp.log"}));
  EXPECT_EQ(ReadFile(logs_ / "[an][BAI1].cpp.log"), JudgedLog("an", "BAI1", 9));
}

TEST_F(SubmitProcessorTest, ATaskNotInTheContestIsDeletedWithoutLog) {
  Submit("[an][BAI9].cpp", "1");
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
  // BAI9 has no folder under tasks_ and so is not judged: the file is deleted, no log is written,
  // and OnContestChanged is not called.
  EXPECT_FALSE(fs::exists(submit_ / "[an][BAI9].cpp"));
  EXPECT_TRUE(Names(logs_).empty());
  EXPECT_FALSE(changed_);
}

TEST_F(SubmitProcessorTest, ANewContestantIsCreatedWithItsFolder) {
  Submit("[chi][BAI1].cpp", "5");
  processor_.ProcessSubmissions();
  ASSERT_NE(results_.Obj("chi"), nullptr);
  // The new contestant is added once and gets a folder for its file.
  EXPECT_EQ(rows_added_, 1);
  EXPECT_EQ(Names(contestants_ / "chi"), (std::vector<std::string>{"BAI1.cpp"}));
  EXPECT_EQ(ReadFile(logs_ / "[chi][BAI1].cpp.log"), JudgedLog("chi", "BAI1", 5));
}

TEST_F(SubmitProcessorTest, ANewContestantTakesTheSpellingOfAFolderAlreadyThere) {
  fs::create_directories(contestants_ / "Binh");
  // Loading an empty ContestResult leaves the results without Binh, while the folder Binh is
  // already on disk.
  results_.XMLLoad(pugi::xml_document().append_child("ContestResult"));  // results without Binh
  ASSERT_EQ(results_.Obj("binh"), nullptr);
  Submit("[BINH][BAI1].cpp", "2");
  processor_.ProcessSubmissions();
  ASSERT_NE(results_.Obj("binh"), nullptr);
  EXPECT_EQ(results_.Obj("binh")->Name(), "Binh");
  // No folder in the submitted spelling BINH is made; uppercase sorts before lowercase, hence Binh
  // before an.
  EXPECT_EQ(Names(contestants_), (std::vector<std::string>{"Binh", "an"}));
  EXPECT_EQ(Names(contestants_ / "Binh"), (std::vector<std::string>{"BAI1.cpp"}));
}

TEST_F(SubmitProcessorTest, LetterCaseMatchesContestantAndTaskAndKeepsTheSubmittedSpelling) {
  WriteFile(contestants_ / "an/BAI1.cpp", "old");
  Submit("[AN][bai1].cpp", "6");
  processor_.ProcessSubmissions();
  ASSERT_EQ(judge_.calls.size(), 1u);
  // AN and bai1 match the existing an and BAI1, so no contestant is added.
  EXPECT_EQ(results_.Count(), 1);
  EXPECT_EQ(Names(contestants_ / "an"), (std::vector<std::string>{"$History", "bai1.cpp"}));
  EXPECT_EQ(ReadFile(contestants_ / "an/bai1.cpp"), "6");
  const std::vector<std::string> history = Names(contestants_ / "an/$History");
  ASSERT_EQ(history.size(), 1u);
  // The old file is archived under the task as submitted (bai1), and the new file is stored as
  // bai1.cpp.
  EXPECT_TRUE(std::regex_match(history[0], std::regex(R"(\d{17}_\d{15}\[an\]\[bai1\]\.cpp)"))) << history[0];
  // The outcome reports the stored spelling an.
  EXPECT_EQ(outcomes_.at(0).ContestantName, "an");
}

TEST_F(SubmitProcessorTest, LogsBadNamesAndSubFoldersAreLeftAlone) {
  // Besides log files and incomplete names, the list includes names that would leave or name the
  // contestants folder ([..], [.], [an][..]) and names holding a backslash or a control character.
  const std::vector<std::string> untouched = {
      "[an][BAI1].log", "[an][BAI1].LOG", "[an].cpp", "[][BAI1].cpp", "an][BAI1].cpp", "[an][].cpp",
      "[..][BAI1].cpp", "[.][BAI1].cpp", "[an][..].cpp", "[a\\b][BAI1].cpp", "[a\x01][BAI1].cpp"};
  for (const std::string& name : untouched) Submit(name, "1");
  WriteFile(submit_ / "sub/[an][BAI1].cpp", "1");
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
  for (const std::string& name : untouched) EXPECT_TRUE(fs::exists(submit_ / name)) << name;
  EXPECT_TRUE(fs::exists(submit_ / "sub/[an][BAI1].cpp"));
  EXPECT_EQ(Names(contestants_), (std::vector<std::string>{"an"}));
  EXPECT_TRUE(Names(contestants_ / "an").empty());
  // Nothing was filed one level up, where [..] would have led.
  EXPECT_FALSE(fs::exists(dir_.path() / "BAI1.cpp"));
  EXPECT_TRUE(Names(logs_).empty());
}

TEST_F(SubmitProcessorTest, AFileThatCannotBeMovedWaitsForALaterPass) {
  WriteFile(contestants_ / "an/BAI1.cpp", "previous");
  // The plain file $History keeps the old BAI1.cpp from being archived, so the new file cannot be
  // filed.
  WriteFile(contestants_ / "an/$History", "a file in the way of the history folder");
  Submit("[an][BAI1].cpp", "8");
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
  // Nothing is judged or logged, and both files keep their content.
  EXPECT_EQ(ReadFile(submit_ / "[an][BAI1].cpp"), "8");
  EXPECT_EQ(ReadFile(contestants_ / "an/BAI1.cpp"), "previous");
  EXPECT_TRUE(Names(logs_).empty());

  fs::remove(contestants_ / "an/$History");
  processor_.ProcessSubmissions();
  ASSERT_EQ(judge_.calls.size(), 1u);
  EXPECT_EQ(ReadFile(contestants_ / "an/BAI1.cpp"), "8");
  ASSERT_EQ(Names(contestants_ / "an/$History").size(), 1u);
  EXPECT_EQ(ReadFile(contestants_ / "an/$History" / Names(contestants_ / "an/$History")[0]), "previous");
}

TEST_F(SubmitProcessorTest, AFileStillInUseIsProcessedAfterTheWait) {
  Submit("[an][BAI1].cpp", "4");
  const int fd = ::open((submit_ / "[an][BAI1].cpp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The exclusive lock is held through the whole pass and released only afterwards.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  processor_.ProcessSubmissions();
  ::close(fd);
  // The file is still judged in that same pass.
  EXPECT_EQ(judge_.calls.size(), 1u);
  EXPECT_EQ(ReadFile(contestants_ / "an/BAI1.cpp"), "4");
}

TEST_F(SubmitProcessorTest, AFailedJudgingIsLoggedAsAFailure) {
  judge_.fail_with = "Không thể tạo thư mục làm việc";
  Submit("[an][BAI1].cpp", "4");
  processor_.ProcessSubmissions();
  // The judge's message reaches OnJudgeError once.
  EXPECT_EQ(judge_errors_, (std::vector<std::string>{judge_.fail_with}));
  const TResultE* result = results_.Obj("an")->Obj("BAI1");
  ASSERT_NE(result, nullptr);
  // The task's result ends up marked as a failure.
  EXPECT_EQ(result->state, jsFailure);
  // The log holds the failure line followed by the judge's message.
  EXPECT_EQ(ReadFile(logs_ / "[an][BAI1].cpp.log"),
            "\xEF\xBB\xBF" "an‣BAI1: ⚠ Lỗi nghiêm trọng\r\n" + judge_.fail_with + "\r\n");
}

TEST_F(SubmitProcessorTest, ALogThatCannotBeWrittenEndsThePass) {
  // A plain file where the Logs folder should be makes writing the first log fail.
  WriteFile(logs_, "a file where the logs folder should be");
  Submit("[an][BAI1].cpp", "1", 10);
  Submit("[an][BAI2].cpp", "2", 20);
  EXPECT_THROW(processor_.ProcessSubmissions(), Error);
  // Only BAI1 was judged before the exception left the pass.
  EXPECT_EQ(judge_.calls.size(), 1u);
  EXPECT_TRUE(fs::exists(submit_ / "[an][BAI2].cpp")) << "waits for the next pass";

  fs::remove(logs_);
  processor_.ProcessSubmissions();
  // BAI1 is not judged again: the second pass judges only BAI2, and only BAI2's log exists.
  EXPECT_EQ(judge_.calls.size(), 2u);
  EXPECT_EQ(Names(logs_), (std::vector<std::string>{"[an][BAI2].cpp.log"}));
}

TEST_F(SubmitProcessorTest, WithoutContestFoldersOrSubmissionFolderAPassDoesNothing) {
  Submit("[an][BAI1].cpp", "1");
  // Without a contestants folder, online judging is off and a pass leaves the submission alone.
  results_.SetDir("");
  EXPECT_FALSE(processor_.OnlineJudgingEnabled());
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
  EXPECT_TRUE(fs::exists(submit_ / "[an][BAI1].cpp"));

  results_.SetDir(contestants_.string());
  // An empty submission folder path, or CanRunPass returning false, also makes a pass do nothing.
  processor_.SetSubmitDir("");
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
  processor_.CanRunPass = [] { return false; };
  processor_.SetSubmitDir(submit_.string());
  processor_.ProcessSubmissions();
  EXPECT_TRUE(judge_.calls.empty());
}

// The timer rules, tick by tick.
TEST_F(SubmitProcessorTest, EverySecondTickRunsAPassWhileSubmissionsRemain) {
  WriteFile(contestants_ / "an/$History", "blocks filing, so the submission remains");
  WriteFile(contestants_ / "an/BAI1.cpp", "previous");
  Submit("[an][BAI1].cpp", "1");
  // The watcher event starts the timer.
  processor_.WatcherChange();
  EXPECT_TRUE(processor_.TimerRunning());
  processor_.TimerTick();  // first tick: counts
  EXPECT_TRUE(fs::exists(submit_ / "[an][BAI1].cpp"));
  // Removing the blocker lets the pass on the second tick file and judge the submission.
  fs::remove(contestants_ / "an/$History");
  processor_.TimerTick();  // second tick: a pass
  EXPECT_EQ(judge_.calls.size(), 1u);
  EXPECT_FALSE(processor_.TimerRunning()) << "nothing acceptable remains";
}

TEST_F(SubmitProcessorTest, TimerKeepsRunningWhileASubmissionCannotBeFiled) {
  WriteFile(contestants_ / "an/$History", "in the way");
  WriteFile(contestants_ / "an/BAI1.cpp", "previous");
  Submit("[an][BAI1].cpp", "1");
  processor_.WatcherChange();
  processor_.TimerTick();
  processor_.TimerTick();
  EXPECT_TRUE(judge_.calls.empty());
  // A submission that stays unfiled keeps the timer alive through later passes.
  EXPECT_TRUE(processor_.TimerRunning());
  processor_.TimerTick();
  processor_.TimerTick();
  EXPECT_TRUE(processor_.TimerRunning());
}

TEST_F(SubmitProcessorTest, BadNamesDoNotKeepTheTimerRunning) {
  Submit("[an].cpp", "1");
  Submit("[an][BAI1].LOG", "1");
  processor_.WatcherChange();
  processor_.TimerTick();
  processor_.TimerTick();
  // Only unacceptable files remain, so the pass leaves nothing to wait for and the timer stops.
  EXPECT_FALSE(processor_.TimerRunning());
}

TEST_F(SubmitProcessorTest, TimerStopsWhenTheFolderIsGone) {
  processor_.WatcherChange();
  fs::remove_all(submit_);
  processor_.TimerTick();
  // A tick on a missing submission folder stops the timer.
  EXPECT_FALSE(processor_.TimerRunning());
}

TEST_F(SubmitProcessorTest, TicksWhileAnotherWindowIsActiveDoNothing) {
  bool may_run = false;
  processor_.CanRunPass = [&] { return may_run; };
  Submit("[an][BAI1].cpp", "1");
  processor_.WatcherChange();
  // While CanRunPass refuses, no pass runs and the timer stays on.
  for (int i = 0; i < 5; ++i) processor_.TimerTick();
  EXPECT_TRUE(judge_.calls.empty());
  EXPECT_TRUE(processor_.TimerRunning());
  may_run = true;
  processor_.TimerTick();  // the counter did not move meanwhile: this is the first
  EXPECT_TRUE(judge_.calls.empty());
  processor_.TimerTick();
  EXPECT_EQ(judge_.calls.size(), 1u);
}

TEST_F(SubmitProcessorTest, ASecondWatcherEventDoesNotRestartTheCount) {
  Submit("[an][BAI1].cpp", "1");
  processor_.WatcherChange();
  processor_.TimerTick();
  processor_.WatcherChange();  // the timer runs: nothing changes
  processor_.TimerTick();
  // The second tick after the first event runs the pass.
  EXPECT_EQ(judge_.calls.size(), 1u);
}

// The whole road: a file dropped into the watched folder is judged by the
// timer on the owner's loop, and pass errors reach OnPassError.
TEST_F(SubmitProcessorTest, DroppedFileIsJudgedThroughTheWatchAndTheTimer) {
  std::vector<std::string> pass_errors;
  processor_.OnPassError = [&](const std::string& m) { pass_errors.push_back(m); };
  // UpdateMonitor starts watching the submission folder; work is posted to queue_ and runs only
  // inside WaitAndProcess.
  processor_.UpdateMonitor();
  ASSERT_TRUE(processor_.Monitoring());
  Submit("[an][BAI1].cpp", "3");
  // One ten-second deadline covers both waits below, and each WaitAndProcess call waits at most 20
  // ms.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (outcomes_.empty() && std::chrono::steady_clock::now() < deadline) queue_.WaitAndProcess(20ms);
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_TRUE(fs::exists(logs_ / "[an][BAI1].cpp.log"));

  fs::remove_all(logs_);
  // A plain file in place of Logs makes the next pass throw; the error reaches OnPassError instead
  // of escaping the loop.
  WriteFile(logs_, "in the way");
  Submit("[an][BAI2].cpp", "3");
  while (pass_errors.empty() && std::chrono::steady_clock::now() < deadline) queue_.WaitAndProcess(20ms);
  EXPECT_EQ(pass_errors.size(), 1u);
  // Stopping the watch stops the timer too.
  processor_.StopMonitor();
  EXPECT_FALSE(processor_.Monitoring());
  EXPECT_FALSE(processor_.TimerRunning());
}

}  // namespace
}  // namespace zelkor
