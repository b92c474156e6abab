#pragma once
// Verbs of zelkor-cli. Each verb lives in its own file cli/cmd_<verb>.cc and
// registers itself with a static CommandRegistrar, so adding a verb touches
// no other file:
//
//   namespace { int RunShow(const std::vector<std::string>& args); }
//   static zelkor::cli::CommandRegistrar reg{"show", "FILE.contest [--json]  print a contest", RunShow};
//
// `args` holds the arguments after the verb. The function returns the exit
// status: 0 success, 2 bad input (after printing one clear line on stderr).
#include <functional>
#include <string>
#include <vector>

namespace zelkor::cli {

using CommandFunc = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;  // one line: arguments and what the verb does
  CommandFunc run;
};

// All registered verbs, sorted by name.
const std::vector<Command>& Commands();

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string usage, CommandFunc run);
};

// Prints "zelkor-cli: <message>" on stderr and returns 2, for bad input.
int Fail(const std::string& message);

}  // namespace zelkor::cli
