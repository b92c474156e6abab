#pragma once
// The file system as a confined run sees it: a private mount namespace
// whose root is an empty in-memory folder holding only the run's room
// (read/write) and the read-only grants (system folders, runtimes, a
// checker's extras), each bound at its own path. No other path resolves, so
// a program cannot even stat() a test's answer file; Landlock still decides
// what may be done with what is there.
//
// As root (or with CAP_SYS_ADMIN) a plain mount namespace; otherwise an
// unprivileged user namespace that maps only the grader's own user, where
// the kernel allows one. Where neither is allowed there is no view, and the
// folder permissions of the security account are the wall (see Kind()).
//
// Prepare() in the parent builds every path and opens every source; the
// child only makes system calls (mkdir, mount, pivot_root), so it stays
// async-signal-safe.
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace zelkor {

enum class TViewKind { kNone, kMountNamespace, kUserNamespace };

// Which view to make: the strongest this process may (a plain mount
// namespace as root, else a user namespace), none, or a user namespace even
// as root (as an unprivileged grader would have it).
enum class TViewChoice { kBest, kOff, kUserNamespace };

class TFileSystemView {
 public:
  // Finds which kind of namespace this process may create (a forked probe).
  explicit TFileSystemView(TViewChoice choice = TViewChoice::kBest);
  TFileSystemView(const TFileSystemView&) = delete;
  TFileSystemView& operator=(const TFileSystemView&) = delete;

  TViewKind Kind() const { return kind_; }
  // The protection in words, for the logon message.
  [[nodiscard]] std::string Describe() const;

  // One path bound into the view at the same path.
  struct TBind {
    std::string path;
    bool is_dir = false;
    std::string source;  // filled by Prepare
  };
  // Builds the plan of the next child. Nested paths are bound once, by the
  // outermost.
  void Prepare(std::vector<TBind> binds);

  // In the child: the namespace, the view, the root moved into it, the
  // child's own /proc entry bound at /proc/self. `*self` receives an O_PATH
  // descriptor of that entry (close-on-exec; -1 if it cannot be opened),
  // for the Landlock rule. Returns 0 or an errno value.
  int ApplyInChild(int* self) noexcept;

 private:
  [[nodiscard]] int WriteIdMaps() const noexcept;
  [[nodiscard]] int MakeMountPoints() const noexcept;

  TViewKind kind_ = TViewKind::kNone;
  std::vector<TBind> binds_;
  std::vector<std::string> dirs_;   // folders to make, relative, parents first
  std::vector<std::string> files_;  // empty files to bind single files on
  std::vector<int> source_fds_;     // opened by the child, in its namespace
  std::string uid_map_, gid_map_;
};

}  // namespace zelkor
