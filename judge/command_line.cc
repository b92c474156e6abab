// Command lines of the execution engine: trimming, the program a command
// names, and the split into arguments (no shell is ever involved).
#include <cstddef>
#include <string>
#include <vector>

#include "judge/exec_routines.h"

namespace zelkor {
namespace {

// Blanks and control characters, as trimming and splitting see them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Everything up to and including the last '/', or "" when there is none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

TParsedCommand ParseCommand(const std::string& value) {
  TParsedCommand parsed;
  parsed.Cmd = Trim(value);
  const std::string& cmd = parsed.Cmd;
  if (cmd.empty()) return parsed;
  if (cmd[0] == '"') {
    size_t close = cmd.find('"', 1);
    if (close == std::string::npos) {
      // A lone opening quote is closed at the end of the command.
      parsed.Cmd += '"';
      close = parsed.Cmd.size() - 1;
    }
    parsed.AppName = parsed.Cmd.substr(1, close - 1);
  } else {
    size_t end = 0;
    while (end < cmd.size() && !IsBlank(cmd[end])) ++end;
    parsed.AppName = cmd.substr(0, end);
  }
  parsed.WorkingDir = FolderOf(parsed.AppName);
  return parsed;
}

std::vector<std::string> SplitCommandLine(const std::string& cmd) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = cmd.size();
  while (i < n) {
    while (i < n && IsBlank(cmd[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = cmd[i];
      if (c == '"') {
        if (quoted && i + 1 < n && cmd[i + 1] == '"') {
          arg += '"';  // two quotes inside quotes stand for one
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && IsBlank(c)) {
        break;
      } else {
        arg += c;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace zelkor
