#pragma once
// Recording and restoring what decides who may use a path — its mode, owner,
// group and POSIX access lists — so that every change security mode makes
// to a folder is undone exactly, on every path out, errors included. Each
// record also goes into the process's recovery journal before the change
// is made, so that a grader that dies before undoing it leaves the next
// start what it needs to undo it (recovery_journal.h).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkor {

class TRecoveryJournal;
[[nodiscard]] TRecoveryJournal& ProcessJournal();

struct TPathPermissions {
  mode_t Mode = 0;  // permission bits with set-id and sticky bits
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::optional<std::string> AccessAcl;   // raw attribute, when present
  std::optional<std::string> DefaultAcl;  // folders only
  // The object they belong to (0: not checked). A path whose object was
  // replaced meanwhile — a contestant's program may swap a file of its room
  // for a link to any file of the system — is not touched on the way back.
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator==(const TPathPermissions&) const = default;
};

// Reads them (following a symbolic link, as every later change does).
// Throws Error.
[[nodiscard]] TPathPermissions ReadPermissions(const std::string& path);

// Puts them back on the object recorded, reached through the path as when
// it was recorded: owner and group first (which may clear set-id bits),
// then the access lists, then the mode. Every step is tried; returns empty
// or the first failure in words. A path that is gone, or that leads to
// another object now, needs nothing back.
[[nodiscard]] std::string WritePermissions(const std::string& path,
                                           const TPathPermissions& permissions);

// Records a path's permissions when made; puts them back when restored or
// destroyed. A moved-from guard holds nothing.
class TPermissionGuard {
 public:
  // Records the permissions in `journal` (none: no journal) before the
  // caller changes anything. Throws Error when the permissions cannot be
  // read or the journal cannot be written.
  explicit TPermissionGuard(std::string path, TRecoveryJournal* journal = &ProcessJournal());
  ~TPermissionGuard();
  TPermissionGuard(TPermissionGuard&& other) noexcept;
  TPermissionGuard& operator=(TPermissionGuard&& other) noexcept;
  TPermissionGuard(const TPermissionGuard&) = delete;
  TPermissionGuard& operator=(const TPermissionGuard&) = delete;

  // Puts the recorded permissions back (once) and, when that worked,
  // drops the journal's entry. Empty or the failure.
  [[nodiscard]] std::string Restore();
  const std::string& path() const { return path_; }
  bool holds() const { return saved_.has_value(); }

 private:
  friend class TPermissionStack;
  // Restore() leaving the journal to the caller: the entry's id is added
  // to `undone` when the permissions are back.
  [[nodiscard]] std::string RestoreOnly(std::vector<uint64_t>& undone);

  std::string path_;
  std::optional<TPathPermissions> saved_;
  TRecoveryJournal* journal_ = nullptr;
  uint64_t journal_id_ = 0;
};

// Guards restored last first, as a batch, a run or an evaluator call ends.
class TPermissionStack {
 public:
  explicit TPermissionStack(TRecoveryJournal* journal = &ProcessJournal()) : journal_(journal) {}
  ~TPermissionStack();
  TPermissionStack(const TPermissionStack&) = delete;
  TPermissionStack& operator=(const TPermissionStack&) = delete;

  // Records `path` before it is changed. A path already held keeps its
  // first record, which is the one to go back to. Throws Error.
  void Hold(const std::string& path);
  // Restores every held path, newest first, and drops their journal
  // entries (those that failed stay for the next start); empty or the
  // first failure.
  [[nodiscard]] std::string RestoreAll();
  bool empty() const { return guards_.empty(); }

 private:
  TRecoveryJournal* journal_;
  std::vector<TPermissionGuard> guards_;
};

}  // namespace zelkor
