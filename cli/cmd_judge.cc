// zelkor-cli judge: judges contestants on tasks from the terminal and prints
// the score table (or the contest as JSON).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/config_option.h"
#include "cli/contest_document.h"
#include "cli/contest_source.h"
#include "cli/export_files.h"
#include "cli/judge_progress.h"
#include "cli/json_writer.h"
#include "cli/score_table.h"
#include "cli/secure_logon.h"
#include "cli/terminal_progress.h"
#include "judge/core_dump_guard.h"
#include "judge/judge_engine.h"
#include "judge/judge_security_mode.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "startup/program_objects.h"

namespace zelkor::cli {
namespace {

constexpr const char* kJudgeUsage =
    "(--contest FILE.contest | --tasks DIR --contestants DIR) [--contestant NAME]... [--task NAME]... "
    "[--save OUT.contest] [--xlsx OUT.xlsx] [--csv OUT.csv] [--json] [--secure [--secure-account NAME]] "
    "[--config FILE | --no-config]  "
    "judge and print the score table";

// Interruption has its own exit status, so a script can tell it apart from a batch that failed (1)
// or from bad input and failed exports (2).
constexpr int kExitInterrupted = 130;
constexpr int kExitBatchError = 1;

struct TJudgeArguments {
  std::string contest;
  std::string tasks;
  std::string contestants;
  std::string save;
  std::string xlsx;
  std::string csv;
  bool json = false;
  // When this is set, the batch refuses to run unless confinement can be had.
  bool secure = false;         // security mode for this batch
  std::string secure_account;  // its account; empty: the confinement alone
  std::vector<std::string> contestant_names;
  std::vector<std::string> task_names;
  TConfigChoice config;
};

// Fills `parsed`; returns an error text, or empty.
std::string ParseArguments(const std::vector<std::string>& args, TJudgeArguments& parsed) {
  // A flag is taken whole, and a valued option also takes the next argument: `i` moves past the
  // value, and TakeConfigOption moves it too.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      parsed.json = true;
      continue;
    }
    if (arg == "--secure") {
      parsed.secure = true;
      continue;
    }
    // The config options are tried before the value table, because TakeConfigOption reads and
    // advances `i` itself.
    if (std::string problem; TakeConfigOption(args, i, parsed.config, problem)) {
      if (!problem.empty()) return problem;
      continue;
    }
    std::string* value = arg == "--contest"       ? &parsed.contest
                         : arg == "--tasks"       ? &parsed.tasks
                         : arg == "--contestants" ? &parsed.contestants
                         : arg == "--save"        ? &parsed.save
                         : arg == "--xlsx"        ? &parsed.xlsx
                         : arg == "--csv"         ? &parsed.csv
                         : arg == "--secure-account" ? &parsed.secure_account
                                                  : nullptr;
    std::vector<std::string>* list = arg == "--contestant" ? &parsed.contestant_names
                                     : arg == "--task"     ? &parsed.task_names
                                                           : nullptr;
    if (value == nullptr && list == nullptr) return "unknown argument '" + arg + "'";
    // An empty value is refused because an empty field is how the check below tells an option that
    // was never given.
    if (i + 1 >= args.size() || args[i + 1].empty()) return "'" + arg + "' needs a value";
    if (value != nullptr) {
      // A single-valued option may appear once, while --contestant and --task add to their lists
      // on each repeat.
      if (!value->empty()) return "'" + arg + "' given twice";
      *value = args[++i];
    } else {
      list->push_back(args[++i]);
    }
  }
  // Folder mode needs both folders, and it cannot be mixed with --contest. For example, `--tasks
  // T` alone fails with the usage text.
  const bool folders = !parsed.tasks.empty() || !parsed.contestants.empty();
  if (!parsed.contest.empty() && folders) return "give either --contest or --tasks and --contestants, not both";
  if (parsed.contest.empty() && (parsed.tasks.empty() || parsed.contestants.empty()))
    return std::string("missing contest; usage: zelkor-cli judge ") + kJudgeUsage;
  if (!parsed.secure_account.empty() && !parsed.secure) return "--secure-account needs --secure";
  return {};
}

// The names chosen, in the set's name order and spelling; all when none is
// given. Returns an error text for a name the set does not hold.
template <class TSet>
std::string Selected(const TSet& set, const std::vector<std::string>& wanted, const char* what,
                     std::vector<std::string>& names) {
  // Every wanted name is checked before anything is chosen, so one bad name fails the whole
  // command.
  for (const std::string& name : wanted)
    if (set.Obj(name) == nullptr) return std::string("no ") + what + " named '" + name + "'";
  for (const auto& item : set) {
    bool chosen = wanted.empty();
    // Each set item is tested once, so a name given twice still adds that item only once.
    for (const std::string& name : wanted) chosen = chosen || set.Obj(name) == &item;
    if (chosen) names.push_back(item.Name());
  }
  return {};
}

void PrintResult(const TJudgeArguments& parsed, TProgramObjects& program) {
  TContestInfo& contest = program.Contest();
  if (parsed.json) {
    TJsonWriter writer;
    WriteContestJson(writer, contest, parsed.contest);
    std::fputs(writer.Text().c_str(), stdout);
  } else {
    std::fputs(ScoreTable(contest, program.NumberFormat()).c_str(), stdout);
  }
  std::fflush(stdout);
}

int RunJudge(const std::vector<std::string>& args) {
  TJudgeArguments parsed;
  if (std::string problem = ParseArguments(args, parsed); !problem.empty()) return Fail(problem);

  // The user's configuration is read as chosen, never written.
  TStartupOptions options;
  // Reading of the configuration is left to ApplyConfiguration below, which follows --config or
  // --no-config.
  options.UseConfigurationFile = false;
  TProgramObjects program(options);
  if (std::string problem = ApplyConfiguration(parsed.config, program.Compilers(), program.Environment());
      !problem.empty())
    return Fail(problem);
  // This one scratch folder serves both for unpacking the contest and as the judging "house" set
  // below.
  TScratchFolder scratch("judge");
  if (std::string problem = OpenContest(parsed.contest, parsed.tasks, parsed.contestants, program, scratch);
      !problem.empty())
    return Fail(problem);
  TContestInfo& contest = program.Contest();
  std::vector<std::string> cnames, enames;
  if (std::string problem = Selected(contest.ResultSet(), parsed.contestant_names, "contestant", cnames);
      !problem.empty())
    return Fail(problem);
  if (std::string problem = Selected(contest.ExamSet(), parsed.task_names, "task", enames); !problem.empty())
    return Fail(problem);
  // Every chosen contestant is judged on every chosen task, grouped by contestant. For example,
  // contestants a and b with tasks T1 and T2 give (a,T1), (a,T2), (b,T1), (b,T2).
  std::vector<TJudgePair> pairs;
  for (const std::string& c : cnames)
    for (const std::string& e : enames) pairs.push_back({c, e});

  TEnvConfig& env = program.Environment();
  env.ContestHouse = scratch.Sub("house");
  env.ActiveSecurity = parsed.secure;
  env.AdminUserName = parsed.secure_account;
  TInterruptFlag interrupt;
  // The progress line is drawn as a live terminal line only when stderr is a terminal.
  TJudgeProgressLine line(interrupt, ::isatty(STDERR_FILENO) == 1);
  bool judged = false;
  int32_t error_code = 0;
  std::string error_msg;
  {
    // The guard and the security mode live in this block, so they cover only the security setup
    // and the engine run, not the save and the printing.
    TCoreDumpGuard core_dumps_off;
    const std::string java = FindJavaExe(), python = FindPythonExe();
    // Asked for and not to be had: nothing is judged. Should a later logon
    // of the batch fail, the batch ends with that error instead of going on
    // unconfined.
    TJudgeSecurityMode security(env, java, python, {});
    security.SetRequired(parsed.secure);
    // A required confinement that cannot be had ends the command before the engine is built.
    if (std::string refusal = RequireSecureLogon(security.Mode(), parsed.secure, "nothing judged");
        !refusal.empty())
      return Fail(refusal);
    // An exception from building or running the engine is turned into error code 1. The save, the
    // exports and the printing below still happen with whatever results the contest holds by then.
    try {
      TJudgeEngine engine(contest, program.Compilers(), program.Checkers(), env.ContestHouse, &security);
      engine.SetObserver(&line);
      judged = engine.Run(pairs);
      error_code = engine.ErrorCode();
      error_msg = engine.ErrorMsg();
    } catch (const std::exception& e) {
      error_code = 1;
      error_msg = e.what();
    }
  }
  bool saved = true;
  if (!parsed.save.empty()) {
    TTerminalProgress progress;
    // A failed save is reported but does not stop the exports or the printed result.
    saved = contest.FileSave(parsed.save, progress);
    if (!saved)
      std::fprintf(stderr, "zelkor-cli: cannot save contest '%s': %s\n", parsed.save.c_str(),
                   contest.LastError().c_str());
  }
  const bool exported = WriteExports(contest, parsed.xlsx, parsed.csv, false);
  // The result is printed before the exit status is chosen, so a stopped or failed batch still
  // shows its partial table.
  PrintResult(parsed, program);
  // The status is chosen in this order: an engine error, then an interruption, then failed
  // exports, then a failed save or an unfinished run.
  if (error_code != 0) {
    std::fprintf(stderr, "zelkor-cli: judging stopped: %s\n", error_msg.c_str());
    return kExitBatchError;
  }
  if (line.Interrupted()) {
    std::fputs("zelkor-cli: judging stopped by the user\n", stderr);
    return kExitInterrupted;
  }
  if (!exported) return 2;
  // The command exits with 0 only when the engine reported success and any requested save worked.
  return judged && saved ? 0 : kExitBatchError;
}

}  // namespace

// Registration happens during static initialisation, before main runs.
static CommandRegistrar judge_registrar{"judge", kJudgeUsage, RunJudge};

}  // namespace zelkor::cli
