// zelkor-cli exec: runs one command in the sandbox, as a contestant's
// program is run (one process, no display, limits), and prints the outcome
// as one JSON object.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/secure_logon.h"
#include "common/env_config.h"
#include "judge/exec_routines.h"
#include "judge/security_mode.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/system_info.h"

namespace zelkor::cli {
namespace {

constexpr const char* kExecUsage =
    "[--time-limit MS] [--memory-limit MIB] [--stdin FILE] [--stdout FILE] [--workdir DIR] "
    "[--secure [--secure-account NAME]] -- COMMAND...  "
    "run a program under limits, print the outcome as JSON";

struct TExecArguments {
  uint32_t time_limit = INFINITE;
  uint64_t memory_mib = 0;
  std::string stdin_file, stdout_file, workdir;
  bool secure = false;         // security mode for this run
  std::string secure_account;  // its account; empty: the confinement alone
  std::vector<std::string> command;
};

// A whole decimal number in [0, max]; false otherwise.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

std::string ParseArguments(const std::vector<std::string>& args, TExecArguments& parsed) {
  size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    const std::string& option = args[i];
    if (option == "--secure") {
      parsed.secure = true;
      continue;
    }
    if (i + 1 >= args.size()) return "'" + option + "' needs a value";
    const std::string& value = args[++i];
    uint64_t number = 0;
    if (option == "--time-limit") {
      if (!ParseNumber(value, INFINITE - 1, number) || number == 0)
        return "--time-limit needs milliseconds from 1 to " + std::to_string(INFINITE - 1) + ", not '" + value + "'";
      parsed.time_limit = static_cast<uint32_t>(number);
    } else if (option == "--memory-limit") {
      if (!ParseNumber(value, 1 << 20, number) || number == 0)
        return "--memory-limit needs MiB from 1 to 1048576, not '" + value + "'";
      parsed.memory_mib = number;
    } else if (option == "--stdin") {
      parsed.stdin_file = value;
    } else if (option == "--stdout") {
      parsed.stdout_file = value;
    } else if (option == "--workdir") {
      parsed.workdir = value;
    } else if (option == "--secure-account") {
      parsed.secure_account = value;
    } else {
      return "unknown option '" + option + "'";
    }
  }
  if (i >= args.size() || i + 1 >= args.size())
    return std::string("missing '-- COMMAND'; usage: zelkor-cli exec ") + kExecUsage;
  if (!parsed.secure_account.empty() && !parsed.secure) return "--secure-account needs --secure";
  parsed.command.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  return {};
}

// The engine never searches PATH; like a shell, the command line does it
// for a program named without a folder. Not found: the name as given, so
// that the engine's message names it.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string found = FindOnPath(name);
  return found.empty() ? name : found;
}

// One argument as the engine's command line reads it back: in quotes, with
// every quote doubled.
std::string QuoteArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int RunExec(const std::vector<std::string>& args) {
  TExecArguments parsed;
  if (std::string problem = ParseArguments(args, parsed); !problem.empty()) return Fail(problem);

  const std::string program = FindProgram(parsed.command[0]);
  std::string cmd = QuoteArgument(program);
  for (size_t i = 1; i < parsed.command.size(); ++i) cmd += " " + QuoteArgument(parsed.command[i]);

  TExecEngine engine;
  engine.SetCmd(cmd);
  // The program runs where the grader stands unless told otherwise.
  engine.SetWorkingDir(parsed.workdir);
  engine.SetFileInp(parsed.stdin_file);
  engine.SetFileOut(parsed.stdout_file);
  engine.SetTimeLimit(parsed.time_limit);
  engine.SetRunInJob(true);
  engine.JobObj().SetLimitInfo({JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  if (parsed.memory_mib) engine.SetMemLimit(parsed.memory_mib << 20);

  // Security mode for this run: the folder the program runs in is its
  // contest room, and the program file may be run wherever it lies. Asked
  // for and not to be had: nothing runs.
  TEnvConfig env;
  env.ActiveSecurity = parsed.secure;
  env.AdminUserName = parsed.secure_account;
  TSecurityMode security(env, {}, {});
  if (std::string refusal = RequireSecureLogon(security, parsed.secure, "nothing was run"); !refusal.empty())
    return Fail(refusal);
  const std::string room = std::filesystem::absolute(parsed.workdir.empty() ? CurDir() : parsed.workdir)
                               .lexically_normal()
                               .string();
  // The engine takes a relative program name from where the grader stands.
  const std::string program_file = std::filesystem::absolute(program).lexically_normal().string();
  try {
    security.ProtectRoom(true, room, {program_file});
  } catch (const Error& e) {
    return Fail(e.what());
  }
  engine.SetChildRestriction(security.Restriction());
  engine.Execute();
  try {
    security.ProtectRoom(false, room);
  } catch (const Error& e) {
    std::fprintf(stderr, "zelkor-cli: %s\n", e.what());
  }

  std::printf("{\"exit_code\": %" PRId64 ", \"message\": %s, \"running_time\": %.6Lf, \"cpu_time\": %.6f, "
              "\"peak_memory\": %" PRIu64 "}\n",
              engine.ExitCode(), JsonText(engine.ExitCodeMsg()).c_str(), engine.RunningTime(), engine.CpuTime(),
              engine.PeakMemory());
  // -1 is a fault of the sandbox, not of the program.
  return engine.ExitCode() == -1 ? 1 : 0;
}

CommandRegistrar registrar{"exec", kExecUsage, RunExec};

}  // namespace
}  // namespace zelkor::cli
