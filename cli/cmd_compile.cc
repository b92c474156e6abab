// zelkor-cli compile: runs the compiler rules on a folder, as judging does
// for one contestant and task, and prints the outcome, the compiled file
// and the log. A source found in another letter case is renamed to its
// canonical name (TASKNAME + extension) first.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/config_option.h"
#include "judge/compiler_config.h"
#include "judge/compiler_engine.h"
#include "platform/error.h"

namespace zelkor::cli {
namespace {

constexpr const char* kCompileUsage =
    "DIR TASKNAME [--config FILE | --no-config]  compile TASKNAME's source in DIR by the compiler rules";

const char* ResultName(TCompilerEngine::TCompileResult result) {
  switch (result) {
    case TCompilerEngine::crOK: return "crOK";
    case TCompilerEngine::crNoSource: return "crNoSource";
    case TCompilerEngine::crError: return "crError";
  }
  return "?";
}

int RunCompile(const std::vector<std::string>& all_args) {
  std::vector<std::string> args;
  TConfigChoice config;
  for (size_t i = 0; i < all_args.size(); ++i) {
    if (std::string problem; TakeConfigOption(all_args, i, config, problem)) {
      if (!problem.empty()) return Fail(problem);
      continue;
    }
    args.push_back(all_args[i]);
  }
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-')
    return Fail(std::string("usage: zelkor-cli compile ") + kCompileUsage);
  struct stat st{};
  if (stat(args[0].c_str(), &st) != 0) return Fail(ErrnoText("cannot use folder '" + args[0] + "'", errno));
  if (!S_ISDIR(st.st_mode)) return Fail("'" + args[0] + "' is not a folder");

  TCompilerConfig rules;
  TEnvConfig environment;
  if (std::string problem = ApplyConfiguration(config, rules, environment); !problem.empty()) return Fail(problem);
  TCompilerEngine engine(rules);
  const TCompilerEngine::TCompileResult result = engine.Compile(args[0], args[1]);
  std::printf("result: %s\ncompiled file: %s\nlog:\n", ResultName(result), engine.CompiledFile().c_str());
  for (const std::string& line : engine.Log()) std::printf("  %s\n", line.c_str());
  return 0;
}

CommandRegistrar registrar{"compile", kCompileUsage, RunCompile};

}  // namespace
}  // namespace zelkor::cli
