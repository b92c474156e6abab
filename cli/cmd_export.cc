// zelkor-cli export: opens a contest file and writes its score table and
// judging details as a workbook, and the score table as CSV.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/contest_source.h"
#include "cli/export_files.h"
#include "cli/terminal_progress.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "startup/program_objects.h"

namespace zelkor::cli {
namespace {

// Shared by the usage error in ParseArguments and the command's registration.
constexpr const char* kExportUsage =
    "FILE.contest [--xlsx OUT.xlsx] [--csv OUT.csv]  write the score table and judging details";

struct TExportArguments {
  std::string contest;
  std::string xlsx;
  std::string csv;
};

// Fills `parsed`; returns an error text, or empty.
std::string ParseArguments(const std::vector<std::string>& args, TExportArguments& parsed) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Points at the field that the option fills. A null value means the argument is either an
    // unknown option or the contest file.
    std::string* value = arg == "--xlsx" ? &parsed.xlsx : arg == "--csv" ? &parsed.csv : nullptr;
    if (value != nullptr) {
      // An empty following argument counts as missing. Otherwise "--csv ''" would leave the field
      // empty and let the option be given again.
      if (i + 1 >= args.size() || args[i + 1].empty()) return "'" + arg + "' needs a file name";
      if (!value->empty()) return "'" + arg + "' given twice";
      *value = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else if (parsed.contest.empty()) {
      parsed.contest = arg;
    } else {
      return "more than one contest file ('" + parsed.contest + "', '" + arg + "')";
    }
  }
  if (parsed.contest.empty()) return std::string("missing contest file; usage: zelkor-cli export ") + kExportUsage;
  // At least one output is required, and both may be given.
  if (parsed.xlsx.empty() && parsed.csv.empty()) return "nothing to write: give --xlsx OUT.xlsx and/or --csv OUT.csv";
  return {};
}

int RunExport(const std::vector<std::string>& args) {
  TExportArguments parsed;
  if (std::string problem = ParseArguments(args, parsed); !problem.empty()) return Fail(problem);
  std::error_code ec;
  // Passing the error code keeps the check from throwing. A missing file is refused before any
  // program objects are built.
  if (!std::filesystem::is_regular_file(parsed.contest, ec)) return Fail("cannot open '" + parsed.contest + "': no such file");

  TStartupOptions options;
  // No configuration file is read for an export.
  options.UseConfigurationFile = false;
  TProgramObjects program(options);
  try {
    TScratchFolder scratch("export");
    // DecompressDir points into the scratch folder for the load and the export.
    program.Environment().DecompressDir = JoinPath(scratch.path(), "");
    TContestInfo& contest = program.Contest();
    {
      // Scoping the progress display in its own block ends it before the exports are written.
      TTerminalProgress progress;
      if (!contest.FileLoad(parsed.contest, progress))
        return Fail("cannot open contest '" + parsed.contest + "': " + contest.LastError());
    }
    // A failed write gives exit status 2.
    return WriteExports(contest, parsed.xlsx, parsed.csv) ? 0 : 2;
  } catch (const std::exception& e) {
    // Exceptions from the scratch folder, the load or the export become a failure message.
    return Fail(e.what());
  }
}

}  // namespace

static CommandRegistrar export_registrar{"export", kExportUsage, RunExport};

}  // namespace zelkor::cli
