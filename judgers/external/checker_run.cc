#include "judgers/external/checker_run.h"

#include <unistd.h>

#include <cstdio>

#include "judge/exec_routines.h"
#include "judgers/external/checker_files.h"
#include "judgers/external/checker_program.h"
#include "judgers/external/testlib_verdict.h"

namespace zelkor::judgers {
namespace {

// How much of the standard error is read; more is never needed for a text.
constexpr size_t kErrorOutputRead = 64 * 1024;
// A checker writes nothing but its message: a bound on every file it writes.
constexpr uint64_t kCheckerOutputLimit = 16ULL << 20;

// True when the outcome is the checker's own exit code.
bool EndedByItself(const TExecEngine& engine) { return engine.Outcome() == eoExited; }

// Milliseconds as seconds for a text: 30000 gives "30", 500 gives "0.5".
std::string FormatSeconds(unsigned ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%03u", ms % 1000);
    std::string digits = fraction;
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

FileScore RunChecker(const CheckerCall& call) {
  const std::string error_file = NewPrivateFile("checker-" + std::to_string(::getpid()) + ".err");
  const std::string input = call.input.empty() ? "/dev/null" : call.input;
  TExecEngine engine;
  engine.SetCmd(QuoteArgument(call.program) + " " + QuoteArgument(input) + " " +
                QuoteArgument(call.output) + " " + QuoteArgument(call.answer));
  engine.SetAppName(call.program);  // as it is, whatever quotes its path holds
  engine.SetWorkingDir(call.working_dir);
  engine.SetRunInJob(true);
  engine.SetChildRestriction(call.restriction);
  if (call.single_process) {
    TJobObjectExtendedLimitInformation limits = engine.JobObj().LimitInfo();
    limits.LimitFlags |= JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
    limits.ActiveProcessLimit = 1;
    engine.JobObj().SetLimitInfo(limits);
  }
  engine.SetMemLimit(kCheckerMemoryLimit);
  engine.SetTimeLimit(call.time_limit_ms);
  engine.SetOutputLimit(kCheckerOutputLimit);
  engine.SetFileInp("/dev/null");
  engine.SetFileOut("/dev/null");
  engine.SetFileErr(error_file);
  engine.Execute();
  const std::string error_output = ReadStart(error_file, kErrorOutputRead);
  ::unlink(error_file.c_str());

  if (engine.ExitCode() == -2) {
    return {kEvaluatorFailed, "Chương trình chấm chạy quá thời gian (" +
                     FormatSeconds(call.time_limit_ms) + " giây)"};
  }
  if (!EndedByItself(engine)) {
    std::string text = "Chương trình chấm không chạy được hoặc bị dừng bất thường:\r\n" +
                       CheckerMessage(engine.ExitCodeMsg());
    const std::string message = CheckerMessage(error_output);
    if (!message.empty()) text += "\r\n" + message;
    return {kEvaluatorFailed, text};
  }
  return InterpretCheckerExit(static_cast<int>(engine.ExitCode()), error_output);
}

}  // namespace zelkor::judgers
