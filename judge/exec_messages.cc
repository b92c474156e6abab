// Outcome messages of the execution engine (English, as the judge engine
// and the stored results expect them).
#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "judge/exec_routines.h"

namespace zelkor {
namespace {

// Formats the value as upper-case hex with no prefix or leading zeros, for the "(Hexadecimal:
// ...)" part of each message.
std::string Hex(int64_t value) {
  char buf[32];
  // The cast makes a negative code print as its 64-bit two's-complement pattern, e.g. -1 as
  // FFFFFFFFFFFFFFFF, which fits buf.
  std::snprintf(buf, sizeof buf, "%" PRIX64, static_cast<uint64_t>(value));
  return buf;
}

}  // namespace

std::string FormatExitCodeMsg(const std::string& cmd, int64_t code) {
  return "Command: " + cmd + " terminated with exit code: " + std::to_string(code) +
         " (Hexadecimal: " + Hex(code) + ")";
}

std::string FormatCannotExecuteMsg(const std::string& cmd, int err) {
  return std::string(std::strerror(err)) + "\r\nCannot execute command:\r\n" + cmd;
}

std::string FormatSignalMsg(const std::string& cmd, int signal_number) {
  const char* abbrev = sigabbrev_np(signal_number);
  const char* text = sigdescr_np(signal_number);
  // sigabbrev_np returns the name without "SIG", or null for an unknown number, which is then
  // shown as "signal N".
  const std::string name = abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal_number);
  // Shell convention: SIGKILL (9) gives 137, hex 89.
  const int64_t code = 128 + signal_number;
  return "Command: " + cmd + " terminated by signal " + name + " (" + (text ? text : "unknown signal") +
         "), exit code: " + std::to_string(code) + " (Hexadecimal: " + Hex(code) + ")";
}

}  // namespace zelkor
