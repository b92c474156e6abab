// zelkor-cli show: opens a contest file and prints its tasks and every
// contestant's results, as text or as one JSON document.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/config_option.h"
#include "cli/contest_source.h"
#include "cli/contest_document.h"
#include "cli/json_writer.h"
#include "cli/terminal_progress.h"
#include "common/zip_reader.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "startup/program_objects.h"

namespace zelkor::cli {
namespace {

constexpr const char* kShowUsage =
    "FILE.contest [--json] [--config FILE | --no-config]  print a contest's tasks and results";

// True when the archive holds anything a contest file holds.
bool LooksLikeContest(const std::vector<std::string>& names) {
  // A single matching entry is enough. For example, an archive holding "Tasks/BAI1/x" passes,
  // while one holding only "readme.txt" fails, and so does an empty archive.
  for (const std::string& name : names) {
    // `rfind(prefix, 0) == 0` is a starts-with test: it only looks for the prefix at position 0.
    if (name == "Tasks.config" || name == "Contest.result" || name == "TaskDirectories.txt" ||
        name == "ContestantDirectories.txt" || name.rfind("Tasks/", 0) == 0 || name.rfind("Contestants/", 0) == 0)
      return true;
  }
  return false;
}

int RunShow(const std::vector<std::string>& args) {
  std::string file;
  bool json = false;
  TConfigChoice config;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The config options are tried first, since TakeConfigOption consumes their value by advancing
    // `i`.
    if (std::string problem; TakeConfigOption(args, i, config, problem)) {
      if (!problem.empty()) return Fail(problem);
      continue;
    }
    if (arg == "--json") {
      json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option '" + arg + "'");
    } else if (file.empty()) {
      file = arg;
    } else {
      return Fail("more than one contest file ('" + file + "', '" + arg + "')");
    }
  }
  if (file.empty()) return Fail(std::string("missing contest file; usage: zelkor-cli show ") + kShowUsage);
  std::error_code ec;
  // The error_code overloads do not throw. A path that cannot be examined makes `exists` return
  // false, so it is reported as missing.
  if (!std::filesystem::exists(file, ec)) return Fail("cannot open '" + file + "': no such file");
  if (!std::filesystem::is_regular_file(file, ec)) return Fail("cannot open '" + file + "': not a file");
  try {
    // A file that is not a zip at all throws from TZipReader and gets the same refusal, with the
    // reader's reason added.
    if (!LooksLikeContest(TZipReader(file).Names())) return Fail("'" + file + "' is not a contest file");
  } catch (const Error& e) {
    return Fail("'" + file + "' is not a contest file: " + e.what());
  }

  // The user's configuration is read as chosen, never written.
  TStartupOptions options;
  options.UseConfigurationFile = false;
  TProgramObjects program(options);
  if (std::string problem = ApplyConfiguration(config, program.Compilers(), program.Environment());
      !problem.empty())
    return Fail(problem);
  TScratchFolder scratch("show");
  // The unpack location must be set before FileLoad below, so that the contest is unpacked into
  // this command's own scratch folder.
  program.Environment().DecompressDir = JoinPath(scratch.path(), "");
  TContestInfo& contest = program.Contest();
  {
    // The progress object is scoped to the load, so it is gone before the report is written to
    // stdout.
    TTerminalProgress progress;
    if (!contest.FileLoad(file, progress))
      return Fail("cannot open contest '" + file + "': " + contest.LastError());
  }

  if (json) {
    TJsonWriter writer;
    WriteContestJson(writer, contest, file);
    std::fputs(writer.Text().c_str(), stdout);
  } else {
    std::fputs(ContestText(contest, file, program.NumberFormat()).c_str(), stdout);
  }
  // A failed flush, for example on a full disk, turns into exit status 2 even though the text was
  // already handed to stdio.
  if (std::fflush(stdout) != 0) return Fail(ErrnoText("cannot write the output", errno));
  return 0;
}

}  // namespace

static CommandRegistrar show_registrar{"show", kShowUsage, RunShow};

}  // namespace zelkor::cli
