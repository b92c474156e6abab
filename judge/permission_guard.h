#pragma once
// Recording and restoring what decides who may use a path — its mode, owner,
// group and POSIX access lists — so that every change security mode makes
// to a folder is undone exactly, on every path out, errors included.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zelkor {

struct TPathPermissions {
  mode_t Mode = 0;  // permission bits with set-id and sticky bits
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::optional<std::string> AccessAcl;   // raw attribute, when present
  std::optional<std::string> DefaultAcl;  // folders only
  bool operator==(const TPathPermissions&) const = default;
};

// Reads them (following a symbolic link, as every later change does).
// Throws Error.
[[nodiscard]] TPathPermissions ReadPermissions(const std::string& path);

// Puts them back: owner and group first (which may clear set-id bits), then
// the access lists, then the mode. Every step is tried; returns empty or the
// first failure in words.
[[nodiscard]] std::string WritePermissions(const std::string& path,
                                           const TPathPermissions& permissions);

// Records a path's permissions when made; puts them back when restored or
// destroyed. A moved-from guard holds nothing.
class TPermissionGuard {
 public:
  // Throws Error when the permissions cannot be read.
  explicit TPermissionGuard(std::string path);
  ~TPermissionGuard();
  TPermissionGuard(TPermissionGuard&& other) noexcept;
  TPermissionGuard& operator=(TPermissionGuard&& other) noexcept;
  TPermissionGuard(const TPermissionGuard&) = delete;
  TPermissionGuard& operator=(const TPermissionGuard&) = delete;

  // Puts the recorded permissions back (once). Empty or the failure.
  [[nodiscard]] std::string Restore();
  const std::string& path() const { return path_; }
  bool holds() const { return saved_.has_value(); }

 private:
  std::string path_;
  std::optional<TPathPermissions> saved_;
};

// Guards restored last first, as a batch, a run or an evaluator call ends.
class TPermissionStack {
 public:
  TPermissionStack() = default;
  ~TPermissionStack();
  TPermissionStack(const TPermissionStack&) = delete;
  TPermissionStack& operator=(const TPermissionStack&) = delete;

  // Records `path` before it is changed. A path already held keeps its
  // first record, which is the one to go back to. Throws Error.
  void Hold(const std::string& path);
  // Restores every held path, newest first; empty or the first failure.
  [[nodiscard]] std::string RestoreAll();
  bool empty() const { return guards_.empty(); }

 private:
  std::vector<TPermissionGuard> guards_;
};

}  // namespace zelkor
