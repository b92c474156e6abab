/*
 * Builds the security mode with the runtime programs that runs may execute, and turns a failed
 * logon into an Error when security was required (SetRequired), instead of judging on without it.
 */
#include "judge/judge_security_mode.h"

#include <utility>

#include "platform/error.h"

namespace zelkor {
namespace {

// Empty paths are skipped, so a runtime that is not configured is never listed.
TConfinementOptions RuntimeOptions(const std::string& java_exe, const std::string& python_exe) {
  TConfinementOptions options;
  for (const std::string* exe : {&java_exe, &python_exe})
    if (!exe->empty()) options.RuntimePrograms.push_back(*exe);
  return options;
}

}  // namespace

TJudgeSecurityMode::TJudgeSecurityMode(TEnvConfig& env, const std::string& java_exe,
                                       const std::string& python_exe, TSecurityMessageSink on_message)
    : FMode(env, RuntimeOptions(java_exe, python_exe), std::move(on_message)) {}

void TJudgeSecurityMode::Logon(bool on) {
  FMode.AdminLogon(on);
  // Only turning the mode on is checked; logging off never throws here, even when required.
  if (on && FRequired && !FMode.LoggedOn())
    throw Error("Không bật được chế độ bảo mật: " + FMode.LogonFailure());
}

}  // namespace zelkor
