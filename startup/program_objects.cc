#include "startup/program_objects.h"

#include <exception>

#include "common/evaluator_catalog.h"
#include "judge/compiler_config.h"
#include "judge/journal_recovery.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "startup/configuration_file.h"

namespace zelkor {

namespace {
TProgramObjects* g_program_objects = nullptr;
}

TProgramObjects* ProgramObjects() { return g_program_objects; }

TProgramObjects::TProgramObjects(const TStartupOptions& Options) : FOptions(Options) {
  if (g_program_objects != nullptr) throw Error("Program-wide objects exist already");

  // 1. Evaluators first: a task created from here on takes the first one's
  // name as its default evaluator.
  FCheckers = std::make_unique<TCheckerSet>();
  (void)LoadCheckers(*FCheckers, FOptions.JudgersFolder.empty() ? JudgersDir() : FOptions.JudgersFolder);
  FCatalog = std::make_unique<TNamedSetCatalog<TChecker>>(*FCheckers);
  FPreviousCatalog = SetInstalledEvaluators(FCatalog.get());

  // 2. The contest.
  FContest = std::make_unique<TContestInfo>();

  // 3. Both configurations with their defaults.
  FCompilers = std::make_unique<TCompilerConfig>();
  FEnvironment = std::make_unique<TEnvConfig>();
  FContest->SetEnvironment(FEnvironment.get());

  // 4. The stored configuration (never throws).
  if (FOptions.UseConfigurationFile) {
    if (FOptions.ConfigFile.empty())
      LoadConfiguration(*FCompilers, *FEnvironment);
    else
      LoadConfiguration(*FCompilers, *FEnvironment, FOptions.ConfigFile,
                        FOptions.ParamsGiven ? FOptions.Params : ParamList());
  }

  // 5. Before anything is judged (never throws).
  FRecoveryMessage = RecoverInterruptedRuns();
  g_program_objects = this;
}

TProgramObjects::~TProgramObjects() {
  g_program_objects = nullptr;

  // 1. Log the security account off, so that the file records the
  // security mode as it stands now.
  FEnvironment->AdminToken2.reset();
  FEnvironment->AdminToken.reset();

  // 2. The configuration; one that cannot be written is lost silently.
  if (FOptions.UseConfigurationFile) {
    try {
      if (FOptions.ConfigFile.empty())
        SaveConfiguration(*FCompilers, *FEnvironment);
      else
        SaveConfiguration(*FCompilers, *FEnvironment, FOptions.ConfigFile);
    } catch (const std::exception&) {
    }
  }

  // 3. Environment, compilers, evaluators, contest: in this order.
  FContest->SetEnvironment(nullptr);
  FEnvironment.reset();
  FCompilers.reset();
  SetInstalledEvaluators(FPreviousCatalog);
  FCatalog.reset();
  FCheckers.reset();
  FContest.reset();
}

TNumberFormat TProgramObjects::NumberFormat() const { return TNumberFormat(FEnvironment->NumberFormat); }

}  // namespace zelkor
