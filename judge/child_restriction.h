#pragma once
// A restriction that the execution engine applies in a child process after
// fork and before exec, after its own limits and redirections. The security
// layer implements it (file-system and network confinement, switching to the
// security account); the engine only calls it.
//
// Everything that allocates or may take a lock (building rule sets, opening
// the folders the rules name, resolving an account) is done in the parent,
// in Prepare(). ApplyInChild() runs between fork and exec of a process that
// may have had other threads, so it uses only async-signal-safe calls
// (plain system calls) and touches only data that Prepare() built.
namespace zelkor {

class IChildRestriction {
 public:
  virtual ~IChildRestriction() = default;
  // In the parent, before the fork of each run. Throws Error on failure.
  virtual void Prepare() = 0;
  // In the child. Returns 0 on success, or an errno value; the engine then
  // reports the run as an engine error (never as the program's fault).
  virtual int ApplyInChild() noexcept = 0;
};

}  // namespace zelkor
