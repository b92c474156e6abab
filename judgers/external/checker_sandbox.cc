/*
 * Adapts the grader's ZelkorSandbox callback table to the execution engine's child restriction,
 * and keeps the sandbox of the call in progress in one file-local slot that SetCurrentSandbox
 * fills and CurrentSandbox reads. The callbacks report failure as a C string: TextOf turns null
 * into empty text (success) and an empty string into "unknown error". A missing callback is
 * refused instead of being called.
 */
#include "judgers/external/checker_sandbox.h"

#include <cerrno>

#include "platform/error.h"

namespace zelkor::judgers {
namespace {

// Only the pointer is stored, so the grader's sandbox must stay alive while it is in use.
const ZelkorSandbox* current_sandbox = nullptr;

std::string TextOf(const char* failure) {
  return failure == nullptr ? std::string() : failure[0] == '\0' ? "unknown error" : failure;
}

}  // namespace

void SetCurrentSandbox(const ZelkorSandbox* sandbox) { current_sandbox = sandbox; }

const ZelkorSandbox* CurrentSandbox() { return current_sandbox; }

void SandboxRestriction::Prepare() {
  if (sandbox_.prepare == nullptr) throw Error("the grader's sandbox cannot be prepared");
  if (const char* failure = sandbox_.prepare(sandbox_.context); failure != nullptr)
    throw Error(TextOf(failure));
}

int SandboxRestriction::ApplyInChild() noexcept {
  // Returns an error number rather than throwing, because this runs in the child and is noexcept.
  if (sandbox_.apply_in_child == nullptr) return EPERM;
  return sandbox_.apply_in_child(sandbox_.context);
}

std::string AllowRead(const ZelkorSandbox& sandbox, const std::string& path) {
  if (sandbox.allow_read == nullptr) return "the grader's sandbox cannot open " + path;
  return TextOf(sandbox.allow_read(sandbox.context, path.c_str()));
}

}  // namespace zelkor::judgers
