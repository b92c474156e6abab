// zelkor-cli: the command-line front end over the core.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "judge/journal_recovery.h"
#include "platform/system_info.h"

namespace zelkor::cli {
namespace {

// A function-local static, so registrars in other files that run during static initialization find
// the vector built, whatever order files are initialized in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintUsage(FILE* out) {
  std::fputs("Usage: zelkor-cli <command> [arguments]\n\nCommands:\n", out);
  for (const Command& c : Commands()) std::fprintf(out, "  %s %s\n", c.name.c_str(), c.usage.c_str());
  std::fputs("\nPaths may be relative to the current folder or absolute.\n"
             "Compiler rules and number format (judge, watch, compile, show):\n"
             "  (default)       from the window program's Zelkor.cfg in $XDG_CONFIG_HOME/zelkor/\n"
             "                  (~/.config/zelkor/), read only when this build wrote it\n"
             "  --config FILE   from FILE, whatever build wrote it\n"
             "  --no-config     the built-in defaults\n"
             "The configuration is never written.\n",
             out);
}

}  // namespace

const std::vector<Command>& Commands() { return Registry(); }

CommandRegistrar::CommandRegistrar(std::string name, std::string usage, CommandFunc run) {
  auto& r = Registry();
  Command c{std::move(name), std::move(usage), std::move(run)};
  // Kept sorted by name as commands are inserted, so the usage text lists them alphabetically. A
  // name registered twice puts the later one first, and main takes the first match.
  auto pos = std::lower_bound(r.begin(), r.end(), c,
                              [](const Command& a, const Command& b) { return a.name < b.name; });
  r.insert(pos, std::move(c));
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zelkor-cli: %s\n", message.c_str());
  // Exit code 2 marks a failure, as with a missing or unknown command in main.
  return 2;
}

}  // namespace zelkor::cli

int main(int argc, char** argv) {
  using namespace zelkor::cli;
  zelkor::InitSystemInfo(argc, argv);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string verb = argv[1];
  // Help is handled before recovery, so asking for usage never touches the journal.
  if (verb == "help" || verb == "--help" || verb == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  // What a grader that died left behind is undone before any command.
  if (const std::string& recovered = zelkor::RecoverInterruptedRuns(); !recovered.empty())
    std::fprintf(stderr, "zelkor-cli: %s\n", recovered.c_str());
  for (const Command& c : Commands()) {
    if (c.name != verb) continue;
    try {
      // Only the arguments after the verb are passed. An exception from a command becomes one Fail
      // line and exit code 2.
      return c.run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  // Reached only when no registered name equals the verb.
  return Fail("unknown command '" + verb + "' (see 'zelkor-cli help')");
}
