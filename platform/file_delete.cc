// One delete attempt of a file, link or whole folder tree.
//
// A folder tree is removed with a single descriptor held at a time: the
// walk goes down into a sub-folder by openat(2) and back up by ".."
// (checked to be the folder it came from), so neither the depth of the tree
// nor the descriptor limit stops it. A contestant's program can build a
// folder chain thousands of levels deep in its contest room; the room must
// still go away. Links are removed, never followed, and the walk does not
// enter other mounted file systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file_utils.h"
#include "platform/path_parts.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One folder on the way down.
struct Frame {
  std::string name;  // its name in the parent folder (empty for the top)
  dev_t dev;
  ino_t ino;
  std::unordered_set<std::string> failed;  // entries that would not go
};

// Gives the owner full access to a folder so that its entries can be
// listed and removed (only matters without root's privileges).
bool OpenUpFolder(int parent_fd, const char* name) {
  struct stat st;
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::fchmodat(parent_fd, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
}

int OpenFolderAt(int parent_fd, const char* name) {
  int fd = ::openat(parent_fd, name, kOpenFolder);
  if (fd < 0 && errno == EACCES && OpenUpFolder(parent_fd, name)) fd = ::openat(parent_fd, name, kOpenFolder);
  return fd;
}

bool IsFolderEntry(int dir_fd, const struct dirent* e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
  struct stat st;
  return ::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes every non-folder entry of the folder (except those that failed
// before) and returns the name of the first sub-folder still to be
// emptied, or empty when none is left. Failures go into frame.failed.
std::string ClearFilesOf(int dir_fd, Frame& frame) {
  UniqueFd dup(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dup) return {};
  UniqueDir dir(::fdopendir(dup.Get()));
  if (!dir) return {};
  (void)dup.Release();
  ::rewinddir(dir.get());
  bool opened_up = false;
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || frame.failed.count(e->d_name)) continue;
    if (IsFolderEntry(dir_fd, e)) return e->d_name;
    if (::unlinkat(dir_fd, e->d_name, 0) == 0 || errno == ENOENT) continue;
    // Without root's privileges a folder lacking write permission keeps
    // its entries; the owner may open it up.
    if (errno == EACCES && !opened_up) {
      opened_up = true;
      struct stat st;
      if (::fstat(dir_fd, &st) == 0 && ::fchmod(dir_fd, (st.st_mode & 07777) | S_IRWXU) == 0 &&
          ::unlinkat(dir_fd, e->d_name, 0) == 0)
        continue;
    }
    frame.failed.insert(e->d_name);
  }
  return {};
}

// Empties the folder `path` (which is left in place). False when anything
// below it could not be removed.
bool EmptyFolderTree(const std::string& path) {
  UniqueFd cur(OpenFolderAt(AT_FDCWD, path.c_str()));
  struct stat st;
  if (!cur || ::fstat(cur.Get(), &st) != 0) return false;
  const dev_t top_dev = st.st_dev;
  std::vector<Frame> stack;
  stack.push_back(Frame{"", st.st_dev, st.st_ino, {}});
  for (;;) {
    std::string sub = ClearFilesOf(cur.Get(), stack.back());
    if (!sub.empty()) {
      UniqueFd child(OpenFolderAt(cur.Get(), sub.c_str()));
      struct stat cst;
      if (!child || ::fstat(child.Get(), &cst) != 0 || cst.st_dev != top_dev) {
        // Unopenable, or a mount point: remove it if empty, else give up on it.
        if (::unlinkat(cur.Get(), sub.c_str(), AT_REMOVEDIR) != 0) stack.back().failed.insert(sub);
        continue;
      }
      stack.push_back(Frame{std::move(sub), cst.st_dev, cst.st_ino, {}});
      cur = std::move(child);
      continue;
    }
    if (stack.size() == 1) break;
    // Back up one level. ".." must be the folder we came down from; if the
    // tree was moved meanwhile, stop rather than delete elsewhere.
    UniqueFd parent(::openat(cur.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat pst;
    const Frame& above = stack[stack.size() - 2];
    if (!parent || ::fstat(parent.Get(), &pst) != 0 || pst.st_dev != above.dev || pst.st_ino != above.ino)
      return false;
    std::string done = std::move(stack.back().name);
    stack.pop_back();
    cur = std::move(parent);
    if (::unlinkat(cur.Get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      stack.back().failed.insert(std::move(done));
  }
  return stack.back().failed.empty();
}

}  // namespace

bool DeleteOnce(const std::string& path_in) {
  if (path_in.empty()) return false;
  const std::string path = detail::StripTrailingSlashes(path_in);
  if (detail::IsRootFolder(path)) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  // The trailing '/' was dropped, so "link/" removes the link itself.
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  (void)EmptyFolderTree(path);
  return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace zelkor
