#pragma once
// Landlock, the kernel's unprivileged access control, reached through its
// three system calls (glibc 2.36 has no wrappers). A rule set names what a
// process may still do with files, TCP ports and IPC once it restricts
// itself; everything handled by the set and not granted by a rule is denied
// to the process and to every program it executes afterwards.
//
// The kernel headers of the build machine may be older than the running
// kernel, so the access bits of every ABI version are defined here; what the
// running kernel understands is asked at run time (LandlockAbi) and the rule
// set only handles what that version knows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace zelkor::landlock {

// File-system access rights, by the ABI version that introduced them.
inline constexpr uint64_t kFsExecute = 1ULL << 0;
inline constexpr uint64_t kFsWriteFile = 1ULL << 1;
inline constexpr uint64_t kFsReadFile = 1ULL << 2;
inline constexpr uint64_t kFsReadDir = 1ULL << 3;
inline constexpr uint64_t kFsRemoveDir = 1ULL << 4;
inline constexpr uint64_t kFsRemoveFile = 1ULL << 5;
inline constexpr uint64_t kFsMakeChar = 1ULL << 6;
inline constexpr uint64_t kFsMakeDir = 1ULL << 7;
inline constexpr uint64_t kFsMakeReg = 1ULL << 8;
inline constexpr uint64_t kFsMakeSock = 1ULL << 9;
inline constexpr uint64_t kFsMakeFifo = 1ULL << 10;
inline constexpr uint64_t kFsMakeBlock = 1ULL << 11;
inline constexpr uint64_t kFsMakeSym = 1ULL << 12;
inline constexpr uint64_t kFsRefer = 1ULL << 13;     // ABI 2
inline constexpr uint64_t kFsTruncate = 1ULL << 14;  // ABI 3
inline constexpr uint64_t kFsIoctlDev = 1ULL << 15;  // ABI 5
// TCP rights (ABI 4) and IPC scopes (ABI 6).
inline constexpr uint64_t kNetBindTcp = 1ULL << 0;
inline constexpr uint64_t kNetConnectTcp = 1ULL << 1;
inline constexpr uint64_t kScopeAbstractUnixSocket = 1ULL << 0;
inline constexpr uint64_t kScopeSignal = 1ULL << 1;

// Rights that apply to a file (as opposed to the content of a folder).
inline constexpr uint64_t kFsFileRights =
    kFsExecute | kFsWriteFile | kFsReadFile | kFsTruncate | kFsIoctlDev;

// Everything a rule set of the given ABI version can handle.
[[nodiscard]] uint64_t HandledFsRights(int abi);
[[nodiscard]] uint64_t HandledNetRights(int abi);
[[nodiscard]] uint64_t HandledScopes(int abi);

// The Landlock ABI version of the running kernel: 0 when the kernel has no
// Landlock or it is switched off at boot.
[[nodiscard]] int LandlockAbi();

// What a rule set of the given ABI version cannot do, in words, one item per
// missing facility; empty when nothing the confinement uses is missing.
[[nodiscard]] std::vector<std::string> MissingFacilities(int abi);

// One rule set under construction. Built in the parent; Restrict() runs in
// the child between fork and exec and is async-signal-safe.
class TRuleset {
 public:
  // Creates a rule set handling every right and scope of the ABI version
  // (which must be at least 1 and at most the kernel's), or only its file
  // rights when `files_only`. Throws Error.
  explicit TRuleset(int abi, bool files_only = false);

  // Grants `access` below the file or folder open in `fd` (O_PATH is
  // enough). Rights the ABI version does not handle are dropped, and for a
  // file only the file rights are kept. Throws Error.
  void AllowPath(int fd, uint64_t access);
  // The same when the caller knows whether `fd` is a folder.
  void AllowPath(int fd, uint64_t access, bool is_dir);
  // The same in the child: returns 0 or an errno value.
  [[nodiscard]] int AllowPathInChild(int fd, uint64_t access) const noexcept;

  // Restricts the calling thread (the child). The caller must have set
  // no_new_privs. Returns 0 or an errno value.
  [[nodiscard]] int Restrict() const noexcept;

  int abi() const { return abi_; }

 private:
  [[nodiscard]] uint64_t Usable(bool is_dir, uint64_t access) const noexcept;
  [[nodiscard]] int Add(int fd, uint64_t access, bool is_dir) const noexcept;

  int abi_;
  UniqueFd fd_;
};

}  // namespace zelkor::landlock
