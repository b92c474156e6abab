#pragma once
// The program-wide objects: the evaluator set, the contest, the compiler
// configuration and the environment configuration. Each exists exactly
// once for the whole run, created at start-up before any window and
// destroyed at shut-down after the last one; they are never replaced, only
// their contents change.
//
// Start-up, in this order:
//   1. the evaluator set, filled from the evaluator folder "~Judgers";
//      registered as the catalog tasks take their default evaluator from
//   2. the contest, with its empty task set and result set
//   3. the compiler configuration and the environment configuration, with
//      their defaults
//   4. LoadConfiguration: the stored values replace the defaults
//   5. what a grader that died left behind is undone from its recovery
//      journal (permissions put back, workspace removed), once per process;
//      RecoveryMessage() then says what was done, for a window to show
// (The fixed number format of stored attributes needs no object here: the
// attribute rules in common/xml_attributes.h format without any locale.)
//
// Shut-down, in this order:
//   1. the security account is logged off (its tokens are dropped)
//   2. SaveConfiguration; a file that cannot be written is lost silently
//   3. the environment configuration, the compiler configuration, the
//      evaluator set (unloading every evaluator library) and the contest are
//      destroyed, in this order
//
// No step reports an error: a missing evaluator folder gives an empty
// evaluator set, and an unreadable configuration file leaves the defaults.
#include <memory>
#include <string>
#include <vector>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "judge/checker.h"

namespace zelkor {

class IEvaluatorCatalog;
class TCompilerConfig;

struct TStartupOptions {
  // Read the configuration file at start-up and write it at shut-down. A
  // tool that must not change the user's configuration turns this off and
  // works with the defaults.
  bool UseConfigurationFile = true;
  // The configuration file and the program's parameters (for "/CLEAN");
  // empty: ConfigFileName() and the parameters of this run.
  std::string ConfigFile;
  std::vector<std::string> Params;
  bool ParamsGiven = false;
  // The evaluator folder; empty: "~Judgers" beside the program.
  std::string JudgersFolder;
};

class TProgramObjects {
 public:
  // Runs the start-up. Only one instance may exist at a time; a second
  // throws Error.
  explicit TProgramObjects(const TStartupOptions& Options = {});
  // Runs the shut-down.
  ~TProgramObjects();
  TProgramObjects(const TProgramObjects&) = delete;
  TProgramObjects& operator=(const TProgramObjects&) = delete;

  [[nodiscard]] TCheckerSet& Checkers() { return *FCheckers; }
  [[nodiscard]] TContestInfo& Contest() { return *FContest; }
  [[nodiscard]] TCompilerConfig& Compilers() { return *FCompilers; }
  [[nodiscard]] TEnvConfig& Environment() { return *FEnvironment; }

  // The environment's number format for scores shown to the user.
  [[nodiscard]] TNumberFormat NumberFormat() const;

  // What start-up step 5 undid, in one line; empty when nothing. The
  // message is the process's: a program that recovered earlier in its
  // start (zelkor-cli does, before any command) gets it here too.
  [[nodiscard]] const std::string& RecoveryMessage() const { return FRecoveryMessage; }

 private:
  TStartupOptions FOptions;
  // Destroyed explicitly in the shut-down order, not in member order.
  std::unique_ptr<TCheckerSet> FCheckers;
  std::unique_ptr<IEvaluatorCatalog> FCatalog;
  const IEvaluatorCatalog* FPreviousCatalog = nullptr;
  std::unique_ptr<TContestInfo> FContest;
  std::unique_ptr<TCompilerConfig> FCompilers;
  std::unique_ptr<TEnvConfig> FEnvironment;
  std::string FRecoveryMessage;
};

// The program's objects while a TProgramObjects exists, else nullptr.
[[nodiscard]] TProgramObjects* ProgramObjects();

}  // namespace zelkor
