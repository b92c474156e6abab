#pragma once
// The confinement the grader hands the evaluator for one call of Judge
// (the JudgeSandbox export), in the form the execution engine applies.
#include <zelkor/judge.h>

#include <string>

#include "judge/child_restriction.h"

namespace zelkor::judgers {

// The sandbox of the call in progress; null while security mode is off.
// Calls come one at a time, so one slot is enough.
void SetCurrentSandbox(const ZelkorSandbox* sandbox);
[[nodiscard]] const ZelkorSandbox* CurrentSandbox();

// The engine's child restriction, carried out by the grader's sandbox.
class SandboxRestriction final : public IChildRestriction {
 public:
  explicit SandboxRestriction(const ZelkorSandbox& sandbox) : sandbox_(sandbox) {}
  // Throws Error with the grader's text when the sandbox cannot be prepared.
  void Prepare() override;
  int ApplyInChild() noexcept override;

 private:
  const ZelkorSandbox& sandbox_;
};

// Lets the confined programs read and run `path`. Empty when done, else
// the grader's text saying why not.
[[nodiscard]] std::string AllowRead(const ZelkorSandbox& sandbox, const std::string& path);

}  // namespace zelkor::judgers
