// zelkor-cli watch, run as users run it: real C submissions dropped into a
// submission folder are filed, judged by the real engine oldest first and
// logged; the contest is saved; bad input is one line; Ctrl+C stops the
// watch after saving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "startup/configuration_file.h"
#include "common/env_config.h"
#include "common/result_set.h"
#include "judge/compiler_config.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::BinDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Solutions of TONG, reading TONG.INP and writing TONG.OUT.
constexpr char kSum[] = R"(#include <stdio.h>
int main(void) {
  long long a, b;
  FILE* in = fopen("TONG.INP", "r");
  FILE* out = fopen("TONG.OUT", "w");
  if (!in || !out || fscanf(in, "%lld %lld", &a, &b) != 2) return 1;
  fprintf(out, "%lld\n", a + b);
  return 0;
}
)";
constexpr char kDifference[] = R"(#include <stdio.h>
int main(void) {
  long long a, b;
  FILE* in = fopen("TONG.INP", "r");
  FILE* out = fopen("TONG.OUT", "w");
  if (!in || !out || fscanf(in, "%lld %lld", &a, &b) != 2) return 1;
  fprintf(out, "%lld\n", a - b);
  return 0;
}
)";

using TRun = testing::CliRun;

// Splits text at each '\n' with getline, dropping the newline; a last line without '\n' still
// counts, and empty text gives an empty vector, so an empty standard output compares equal to {}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lists only the folder's direct entries, so sub-folders appear by name and are not entered;
// sorting makes the comparisons independent of the order the directory yields.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes a file look as if it arrived `seconds` from now: the later of its
// creation and last-write time orders the submissions.
void SetArrival(const std::string& file, int seconds) {
  // utimensat takes access time in times[0] and modification time in times[1]; both get now +
  // seconds, and flag 0 follows symbolic links. With a positive offset the set time lies after the
  // file's creation, so it decides the order: with offsets 20, 10 and 5, binh's TONG (10) comes
  // before an's TONG (20).
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// The task TONG with the default settings (files TONG.INP and TONG.OUT,
// the first evaluator, mark 1 per test) and three tests of a + b; a
// contestants folder and a submission folder; all inside the test folder.
class CliWatchTest : public ::testing::Test {
 protected:
  // Builds tasks/TONG/Test01 to Test03, each holding TONG.INP and the expected TONG.OUT; the
  // "Test0" prefix gives two-digit names only up to nine tests. Both folders are created empty
  // because a missing submission folder is rejected as bad input.
  CliWatchTest() {
    const std::vector<std::pair<std::string, std::string>> tests = {{"1 2", "3"}, {"100 250", "350"}, {"-5 5", "0"}};
    for (size_t i = 0; i < tests.size(); ++i) {
      const std::string test = tasks_ + "/TONG/Test0" + std::to_string(i + 1);
      WriteFile(test + "/TONG.INP", tests[i].first + "\n");
      WriteFile(test + "/TONG.OUT", tests[i].second + "\n");
    }
    fs::create_directories(contestants_);
    fs::create_directories(submit_);
  }

  // Starts zelkor-cli with its own configuration, data and temporary
  // folders inside the test folder; output goes to files.
  pid_t Start(const std::vector<std::string>& args) { return testing::StartCli(dir_, args); }
  // Finish waits for the started process and collects its exit status and output; Cli does both,
  // so it blocks until the command ends.
  TRun Finish(pid_t pid) { return testing::FinishCli(dir_, pid); }
  TRun Cli(const std::vector<std::string>& args) { return Finish(Start(args)); }
  // The three folder options most tests share; the bad-input test writes its own lists so it can
  // drop or alter one of them.
  std::vector<std::string> FolderArgs() const {
    return {"--tasks", tasks_, "--contestants", contestants_, "--submit", submit_};
  }
  // Drops a submission the way an upload should: written beside the
  // folder, then renamed into it.
  void Drop(const std::string& name, const std::string& text) {
    // The file is written under dir_, outside submit_, and then renamed into submit_, so the
    // watcher never meets a half-written submission. Both paths lie in the same test folder, so
    // the rename is a single step. Each Drop reuses the staging name, and the rename moves the
    // file away again.
    const std::string staging = dir_ / "upload.part";
    WriteFile(staging, text);
    fs::rename(staging, submit_ + "/" + name);
  }
  // The contest file as zelkor-cli show prints it.
  std::string Shown(const std::string& contest_file) {
    // Runs "show" as a separate process; EXPECT rather than ASSERT, so the output is still
    // returned to the caller when the status is wrong.
    TRun run = Cli({"show", contest_file});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  // The log is named after the whole submission file name, extension included: "[an][TONG].c"
  // gives submit/Logs/[an][TONG].c.log.
  std::string Log(const std::string& submission) const { return submit_ + "/Logs/" + submission + ".log"; }

  // The files the started process writes its standard output and error to; the Ctrl+C test polls
  // them while the watch is still running.
  std::string Out() const { return dir_ / "stdout"; }
  std::string Err() const { return dir_ / "stderr"; }

  // Must stay declared first: the path members below are initialized from dir_ in declaration
  // order.
  TempDir dir_;
  std::string tasks_ = dir_ / "tasks";
  std::string contestants_ = dir_ / "contestants";
  std::string submit_ = dir_ / "submit";
};

// Every case must exit with status 2, print nothing on standard output, and print exactly one line
// on standard error that contains the case's message.
TEST_F(CliWatchTest, BadInputIsOneLineAndExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string file = dir_ / "x.contest";
  // The third case gives both --contest and --tasks, the fourth --contest without --save, and the
  // last two name folders that do not exist.
  const std::vector<Case> cases = {
      {{"--tasks", tasks_, "--contestants", contestants_}, "missing --submit"},
      {{"--submit", submit_}, "missing contest"},
      {{"--contest", file, "--tasks", tasks_, "--submit", submit_, "--save", file}, "either --contest or"},
      {{"--contest", file, "--submit", submit_}, "--contest needs --save"},
      {{"--tasks", tasks_, "--contestants", contestants_, "--submit", dir_ / "none"}, "submission folder"},
      {{"--tasks", tasks_, "--contestants", contestants_, "--submit", submit_, "--every", "1"}, "unknown argument"},
      {{"--tasks", tasks_, "--contestants", contestants_, "--submit"}, "'--submit' needs a value"},
      {{"--tasks", dir_ / "none", "--contestants", contestants_, "--submit", submit_}, "task folder"},
  };
  // "watch" is put in front, so each case lists only the options that follow it.
  for (const Case& c : cases) {
    std::vector<std::string> args{"watch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TRun run = Cli(args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    const std::vector<std::string> lines = Lines(run.err);
    // ASSERT returns from the test body, so an error of several lines ends the loop and skips the
    // remaining cases.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }
}

// an already has a TONG.c here, which the new submission must move into an/$History. KHONGCO
// arrives first (offset 5) but is not a task of the contest, so it prints no line; binh (10) is
// judged before an (20).
TEST_F(CliWatchTest, OnceJudgesOldestFirstFilesAndLogsAndSaves) {
  WriteFile(contestants_ + "/an/TONG.c", "earlier source");
  const std::vector<std::pair<std::string, int>> dropped = {
      {"[an][TONG].c", 20}, {"[binh][TONG].c", 10}, {"[an][KHONGCO].c", 5}};
  Drop("[an][TONG].c", kDifference);
  Drop("[binh][TONG].c", kSum);
  Drop("[an][KHONGCO].c", kSum);
  for (const auto& [name, arrival] : dropped) SetArrival(submit_ + "/" + name, arrival);
  // None of these is a submission: a name without the bracket pattern, a .LOG file and a file in a
  // sub-folder. All three must be left where they are.
  WriteFile(submit_ + "/ghi chú.txt", "not a submission");
  WriteFile(submit_ + "/[an][TONG].LOG", "not a submission either");
  WriteFile(submit_ + "/sub/[chi][TONG].c", kSum);
  const std::string saved = dir_ / "out.contest";

  std::vector<std::string> args{"watch"};
  for (const std::string& a : FolderArgs()) args.push_back(a);
  // The loop variable is taken by value, so each const char* in the braced list becomes a
  // std::string.
  for (const std::string a : {"--save", saved.c_str(), "--once"}) args.push_back(a);
  TRun run = Cli(args);
  ASSERT_EQ(run.status, 0) << run.err << run.out;

  // Each judged submission prints one line: contestant, task, score and log path, separated by
  // tabs.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"binh\tTONG\t3.00\t" + Log("[binh][TONG].c"),
                                                      "an\tTONG\t0.00\t" + Log("[an][TONG].c")}))
      << "oldest first, one line each";
  EXPECT_EQ(Names(submit_), (std::vector<std::string>{"Logs", "[an][TONG].LOG", "ghi chú.txt", "sub"}))
      << "the task not in the contest is deleted; bad names, logs and sub-folders stay";
  EXPECT_EQ(Names(submit_ + "/Logs"), (std::vector<std::string>{"[an][TONG].c.log", "[binh][TONG].c.log"}));
  EXPECT_TRUE(fs::exists(submit_ + "/sub/[chi][TONG].c"));
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix: a UTF-8 byte order mark,
  // the result line, then CRLF.
  EXPECT_EQ(ReadFile(Log("[binh][TONG].c")).rfind("\xEF\xBB\xBF" "binh‣TONG: 3.00\r\n", 0), 0u);
  EXPECT_EQ(ReadFile(Log("[an][TONG].c")).rfind("\xEF\xBB\xBF" "an‣TONG: 0.00\r\n", 0), 0u);

  EXPECT_EQ(ReadFile(contestants_ + "/binh/TONG.c"), kSum) << "a new contestant gets a folder";
  EXPECT_EQ(ReadFile(contestants_ + "/an/TONG.c"), kDifference);
  // The earlier source must be the only entry, under a name that ends with the submission's file
  // name.
  const std::vector<std::string> history = Names(contestants_ + "/an/$History");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0].ends_with("[an][TONG].c")) << history[0];
  EXPECT_EQ(ReadFile(contestants_ + "/an/$History/" + history[0]), "earlier source");

  const std::string shown = Shown(saved);
  EXPECT_NE(shown.find("binh‣TONG: 3.00"), std::string::npos) << shown;
  EXPECT_NE(shown.find("an‣TONG: 0.00"), std::string::npos) << shown;
}

TEST_F(CliWatchTest, ContestFileIsJudgedIntoTheSavedContest) {
  const std::string original = dir_ / "contest.contest", saved = dir_ / "judged.contest";
  // The contest file is made by "save" from the task folder and the empty contestants folder, so
  // it holds no result for an yet.
  ASSERT_EQ(Cli({"save", "--tasks", tasks_, "--contestants", contestants_, original}).status, 0);
  Drop("[an][tong].c", kSum);

  TRun run = Cli({"watch", "--contest", original, "--submit", submit_, "--save", saved, "--once"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  // The printed line names the task TONG, while the saved result and the log header below use the
  // submission's spelling, tong.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"an\tTONG\t3.00\t" + Log("[an][tong].c")}));
  // The result takes the task's spelling of the submission, like its file.
  EXPECT_NE(Shown(saved).find("an‣tong: 3.00"), std::string::npos);
  EXPECT_EQ(ReadFile(Log("[an][tong].c")).rfind("\xEF\xBB\xBF" "an‣tong: 3.00\r\n", 0), 0u);
  // The original contest shows no result for an: the judged contest went only to the --save file.
  EXPECT_EQ(Shown(original).find("an‣"), std::string::npos) << "the contest file given is not changed";
}

// The user's compiler rules (here: C cannot compile) and number format
// (three decimals) judge and show the submissions, unless --no-config.
TEST_F(CliWatchTest, TheUsersConfigurationJudgesTheSubmissions) {
  {
    // Inserted at index 0, this rule is matched before the default .c rule; its compiler path does
    // not exist, so every .c submission fails to compile. "%.3n" asks for three decimals. The file
    // goes to the configuration folder Start gives the command inside the test folder.
    TCompilerConfig rules;
    rules.Insert(0, std::make_unique<TCompilerNode>(".c", "\"/nonexistent/zelkor-gcc\" \"%NAME%%EXT%\""));
    TEnvConfig env;
    env.NumberFormat = "%.3n";
    fs::create_directories(dir_ / "config/zelkor");
    SaveConfiguration(rules, env, dir_ / "config/zelkor/Zelkor.cfg");
  }
  Drop("[an][TONG].c", kSum);
  // The offset of -10 seconds dates an's file back, and binh's file is dropped after it; an's line
  // comes first in the expected output.
  SetArrival(submit_ + "/[an][TONG].c", -10);
  // The C source is also valid C++, so the default .cpp rule compiles it and it scores 3.000 in
  // the configured format.
  Drop("[binh][TONG].cpp", kSum);
  std::vector<std::string> args{"watch"};
  for (const std::string& a : FolderArgs()) args.push_back(a);
  args.push_back("--once");
  TRun run = Cli(args);
  ASSERT_EQ(run.status, 0) << run.err;
  // A submission that fails to compile prints its judge state's name where the score would be, and
  // its log names the compiler the rule tried to run.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"an\tTONG\t" + std::string(JudgeStateName(jsCompileError)) +
                                                          "\t" + Log("[an][TONG].c"),
                                                      "binh\tTONG\t3.000\t" + Log("[binh][TONG].cpp")}));
  EXPECT_NE(ReadFile(Log("[an][TONG].c")).find("/nonexistent/zelkor-gcc"), std::string::npos);

  // The first run has already taken an's and binh's files out of the folder, so this run sees only
  // chi's file. With --no-config the default .c rule compiles it, and the score has two decimals.
  Drop("[chi][TONG].c", kSum);
  args.push_back("--no-config");
  run = Cli(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"chi\tTONG\t3.00\t" + Log("[chi][TONG].c")}));
}

// Without --once the watch runs until SIGINT. Standard error is polled every 50 ms for up to 30 s
// for "watching", and standard output for up to 60 s for a finished line. The second wait does not
// assert: the expectations below report a submission that was never judged.
TEST_F(CliWatchTest, WatchJudgesWhatArrivesUntilCtrlC) {
  const std::string saved = dir_ / "out.contest";
  std::vector<std::string> args{"watch"};
  for (const std::string& a : FolderArgs()) args.push_back(a);
  args.push_back("--save");
  args.push_back(saved);
  const pid_t pid = Start(args);
  // Once the watch has said so on standard error, a file dropped is seen
  // by the watcher (the polling alone would find it too, later).
  const auto started = [&] { return ReadFile(Err()).find("watching") != std::string::npos; };
  for (int i = 0; i < 600 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(started()) << ReadFile(Err());
  Drop("[an][TONG].c", kSum);
  // A line counts only once its newline has been written, so a line still being written is not
  // taken for a result.
  const auto judged = [&] { return !ReadFile(Out()).empty() && ReadFile(Out()).back() == '\n'; };
  for (int i = 0; i < 1200 && !judged(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // SIGINT is what Ctrl+C sends; the watch must save the contest and then exit with status 0.
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  TRun run = Finish(pid);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"an\tTONG\t3.00\t" + Log("[an][TONG].c")}));
  EXPECT_EQ(ReadFile(contestants_ + "/an/TONG.c"), kSum);
  EXPECT_NE(Shown(saved).find("an‣TONG: 3.00"), std::string::npos);
}

}  // namespace
}  // namespace zelkor
