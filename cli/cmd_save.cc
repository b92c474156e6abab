// zelkor-cli save: builds a contest from a task folder and a contestants
// folder and writes it into one contest file.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_progress.h"
#include "platform/error.h"
#include "platform/unique_dir.h"
#include "startup/program_objects.h"

namespace zelkor::cli {
namespace {

constexpr const char* kSaveUsage = "[--tasks DIR] [--contestants DIR] OUT.contest  build a contest from folders and save it";

// An empty text when the folder can be listed, else why not.
std::string UnreadableFolder(const std::string& dir) {
  const UniqueDir d(::opendir(dir.c_str()));
  if (!d) return ErrnoText("cannot read folder '" + dir + "'", errno);
  return {};
}

struct TSaveArguments {
  std::string tasks;
  std::string contestants;
  std::string out;
};

// Fills `parsed`; returns an error text, or empty.
std::string ParseArguments(const std::vector<std::string>& args, TSaveArguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* target = arg == "--tasks" ? &parsed.tasks : arg == "--contestants" ? &parsed.contestants : nullptr;
    if (target != nullptr) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return "'" + arg + "' needs a folder";
      *target = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else if (parsed.out.empty()) {
      parsed.out = arg;
    } else {
      return "more than one output file ('" + parsed.out + "', '" + arg + "')";
    }
  }
  if (parsed.out.empty()) return std::string("missing output file; usage: zelkor-cli save ") + kSaveUsage;
  return {};
}

int RunSave(const std::vector<std::string>& args) {
  TSaveArguments parsed;
  if (std::string problem = ParseArguments(args, parsed); !problem.empty()) return Fail(problem);
  for (const std::string* dir : {&parsed.tasks, &parsed.contestants})
    if (!dir->empty())
      if (std::string problem = UnreadableFolder(*dir); !problem.empty()) return Fail(problem);

  // The user's configuration is neither read nor written: the command
  // works with the defaults and leaves the window program's settings alone.
  TStartupOptions options;
  options.UseConfigurationFile = false;
  TProgramObjects program(options);
  TContestInfo& contest = program.Contest();
  try {
    contest.ExamSet().SetDir(parsed.tasks);
  } catch (const std::exception& e) {
    return Fail("cannot read task folder '" + parsed.tasks + "': " + e.what());
  }
  contest.ResultSet().SetDir(parsed.contestants);

  TTerminalProgress progress;
  if (!contest.FileSave(parsed.out, progress))
    return Fail("cannot save contest '" + parsed.out + "': " + contest.LastError());
  std::printf("Saved %s: %d tasks, %d contestants\n", parsed.out.c_str(), contest.ExamSet().Count(),
              contest.ResultSet().Count());
  return 0;
}

}  // namespace

static CommandRegistrar save_registrar{"save", kSaveUsage, RunSave};

}  // namespace zelkor::cli
