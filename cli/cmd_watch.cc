// zelkor-cli watch: judges online submissions. Source files dropped into
// the submission folder under names like "[an][BAI1].cpp" are filed into
// the contestant's folder, judged one by one and given a result log in the
// folder's "Logs"; one line per judged submission goes to standard output.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/config_option.h"
#include "cli/contest_source.h"
#include "cli/stop_signal.h"
#include "common/exam_set.h"
#include "common/progress.h"
#include "judge/core_dump_guard.h"
#include "judge/judge_engine.h"
#include "judge/judge_security_mode.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "startup/program_objects.h"
#include "submit/engine_submission_judge.h"
#include "submit/owner_queue.h"
#include "submit/submit_processor.h"

namespace zelkor::cli {
namespace {

constexpr const char* kWatchUsage =
    "(--contest FILE.contest | --tasks DIR --contestants DIR) --submit DIR [--save OUT.contest] [--once] "
    "[--config FILE | --no-config]  "
    "judge the submissions dropped into a folder";

constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;

struct TWatchArguments {
  std::string contest;
  std::string tasks;
  std::string contestants;
  std::string submit;
  std::string save;
  bool once = false;
  TConfigChoice config;
};

// Fills `parsed`; returns an error text, or empty.
std::string ParseArguments(const std::vector<std::string>& args, TWatchArguments& parsed) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--once") {
      parsed.once = true;
      continue;
    }
    if (std::string problem; TakeConfigOption(args, i, parsed.config, problem)) {
      if (!problem.empty()) return problem;
      continue;
    }
    std::string* value = arg == "--contest"       ? &parsed.contest
                         : arg == "--tasks"       ? &parsed.tasks
                         : arg == "--contestants" ? &parsed.contestants
                         : arg == "--submit"      ? &parsed.submit
                         : arg == "--save"        ? &parsed.save
                                                  : nullptr;
    if (value == nullptr) return "unknown argument '" + arg + "'";
    if (i + 1 >= args.size() || args[i + 1].empty()) return "'" + arg + "' needs a value";
    if (!value->empty()) return "'" + arg + "' given twice";
    *value = args[++i];
  }
  const bool folders = !parsed.tasks.empty() || !parsed.contestants.empty();
  if (!parsed.contest.empty() && folders) return "give either --contest or --tasks and --contestants, not both";
  if (parsed.contest.empty() && (parsed.tasks.empty() || parsed.contestants.empty()))
    return std::string("missing contest; usage: zelkor-cli watch ") + kWatchUsage;
  if (parsed.submit.empty()) return std::string("missing --submit; usage: zelkor-cli watch ") + kWatchUsage;
  // A contest file is unpacked into a scratch folder that goes at exit:
  // the sources filed there and their results would go with it.
  if (!parsed.contest.empty() && parsed.save.empty())
    return "--contest needs --save: the submissions filed into the contest would be lost at exit";
  return {};
}

// A contest file saved before anybody took part unpacks without a
// contestants folder, which would leave online judging off; the first
// submission's contestant needs one to be created in.
std::string EnsureContestantsFolder(TContestInfo& contest) {
  if (!contest.ResultSet().Dir().empty() || contest.UnpackedDir().empty()) return {};
  const std::string folder = JoinPath(contest.UnpackedDir(), "Contestants");
  if (!ForceDirectories(folder)) return ErrnoText("cannot create folder '" + folder + "'", errno);
  contest.ResultSet().SetDir(folder);
  return {};
}

// Saves the contest after each judged submission and at the end, so that
// what was judged survives a crash; a failed save is reported and tried
// again at the next occasion.
class TContestSaver {
 public:
  TContestSaver(TContestInfo& contest, std::string file) : contest_(contest), file_(std::move(file)) {}
  void Save() {
    if (file_.empty()) return;
    TNoProgress progress;  // never cancels: Ctrl+C must not cut a save short
    ok_ = contest_.FileSave(file_, progress);
    if (!ok_)
      std::fprintf(stderr, "zelkor-cli: cannot save contest '%s': %s\n", file_.c_str(), contest_.LastError().c_str());
  }
  [[nodiscard]] bool LastSaveOk() const { return ok_; }

 private:
  TContestInfo& contest_;
  std::string file_;
  bool ok_ = true;
};

// "an<TAB>BAI1<TAB>3.00<TAB>/…/Logs/[an][BAI1].cpp.log": the contestant and
// the task as the contest spells them, the score when judged, else the
// state of the result, and the log.
void PrintOutcome(const TSubmitOutcome& outcome, const TExamSet& exams, const TNumberFormat& format) {
  const TExamInfo* exam = exams.Obj(outcome.Submission.EName);
  const std::string task = exam != nullptr ? exam->Name() : outcome.Submission.EName;
  const std::string score = outcome.State == jsJudged ? format.Format(outcome.Evaluation) : JudgeStateName(outcome.State);
  std::printf("%s\t%s\t%s\t%s\n", outcome.ContestantName.c_str(), task.c_str(), score.c_str(),
              outcome.LogFile.c_str());
  std::fflush(stdout);
}

// Runs the owner queue until a stop is requested: the watcher's and the
// pass timer's work arrives there.
void WatchLoop(TOwnerQueue& queue, const TStopSignal& stop) {
  while (!stop.Raised()) {
    pollfd fds[2] = {{queue.WaitHandle(), POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) ThrowErrno("cannot wait for the submission folder");
    if (stop.Raised()) break;
    try {
      queue.ProcessPending();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelkor-cli: %s\n", e.what());
    }
  }
}

int RunWatch(const std::vector<std::string>& args) {
  TWatchArguments parsed;
  if (std::string problem = ParseArguments(args, parsed); !problem.empty()) return Fail(problem);
  if (std::string problem = MissingFolder("submission folder", parsed.submit); !problem.empty()) return Fail(problem);

  // The user's configuration is read as chosen, never written.
  TStartupOptions options;
  options.UseConfigurationFile = false;
  TProgramObjects program(options);
  if (std::string problem = ApplyConfiguration(parsed.config, program.Compilers(), program.Environment());
      !problem.empty())
    return Fail(problem);
  TScratchFolder scratch("watch");
  if (std::string problem = OpenContest(parsed.contest, parsed.tasks, parsed.contestants, program, scratch);
      !problem.empty())
    return Fail(problem);
  TContestInfo& contest = program.Contest();
  if (std::string problem = EnsureContestantsFolder(contest); !problem.empty()) return Fail(problem);
  TEnvConfig& env = program.Environment();
  env.ContestHouse = scratch.Sub("house");
  const TNumberFormat format = program.NumberFormat();
  TContestSaver saver(contest, parsed.save);

  TStopSignal stop;
  TCoreDumpGuard core_dumps_off;
  TJudgeSecurityMode security(env, FindJavaExe(), FindPythonExe(), [](const std::string& message) {
    std::fprintf(stderr, "zelkor-cli: %s\n", message.c_str());
  });
  TEngineSubmissionJudge judge(contest, program.Compilers(), program.Checkers(), env.ContestHouse, &security);
  TOwnerQueue queue;
  TSubmitProcessor processor(queue.Poster(), contest.ExamSet(), contest.ResultSet(), judge);
  processor.SetSubmitDir(std::filesystem::absolute(parsed.submit).lexically_normal().string());
  processor.SetNumberFormat(format);
  // Ctrl+C lets the submission being judged finish, be logged and saved;
  // the pass ends before the next one, which stays in the folder.
  processor.StopRequested = [&stop] { return stop.Raised(); };
  processor.OnJudged = [&](const TSubmitOutcome& outcome) {
    PrintOutcome(outcome, contest.ExamSet(), format);
    saver.Save();
  };
  processor.OnJudgeError = [](const std::string& message) {
    std::fprintf(stderr, "zelkor-cli: judging failed: %s\n", message.c_str());
  };
  processor.OnPassError = [](const std::string& message) { std::fprintf(stderr, "zelkor-cli: %s\n", message.c_str()); };

  int status = 0;
  if (parsed.once) {
    try {
      processor.ProcessSubmissions();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelkor-cli: %s\n", e.what());
      status = kExitFailed;
    }
    if (status == 0 && stop.Raised()) status = kExitInterrupted;
  } else {
    processor.UpdateMonitor();
    // Submissions already waiting are taken up like ones that just came.
    processor.WatcherChange();
    std::fprintf(stderr, "zelkor-cli: watching '%s'; Ctrl+C stops\n", processor.SubmitDir().c_str());
    WatchLoop(queue, stop);
    processor.StopMonitor();
  }
  saver.Save();
  if (!saver.LastSaveOk()) return kExitFailed;
  return status;
}

}  // namespace

static CommandRegistrar watch_registrar{"watch", kWatchUsage, RunWatch};

}  // namespace zelkor::cli
