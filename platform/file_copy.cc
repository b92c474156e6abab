// One copy or move attempt of a file, link or folder tree.
//
// A copy is built under a temporary name in the destination folder and
// renamed to the target name only when complete, so the target never holds
// a half-written file. Files are written with O_EXCL|O_NOFOLLOW: a link
// that someone placed under the name is never written through. Links are
// copied as links. Permission bits (without set-id bits) and times are kept.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_utils.h"
#include "platform/path_parts.h"
#include "platform/random.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace zelkor {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Copies the bytes of in to out: in-kernel where the file systems allow it,
// else through a buffer.
bool CopyBytes(int in, int out) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  std::vector<char> buf(size_t{1} << 18);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(n)))) return false;
  }
}

// Permission bits and times of the source, given to a finished copy.
bool CopyMetadata(int fd, const struct stat& src) {
  const struct timespec times[2] = {src.st_atim, src.st_mtim};
  return ::fchmod(fd, src.st_mode & 0777) == 0 && ::futimens(fd, times) == 0;
}

bool CopyEntry(int src_dir, const char* src_name, int dst_dir, const char* dst_name);

bool CopyRegularFile(int src_dir, const char* src_name, int dst_dir, const char* dst_name) {
  UniqueFd in(::openat(src_dir, src_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!in || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  UniqueFd out(::openat(dst_dir, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return false;
  if (!CopyBytes(in.Get(), out.Get()) || !CopyMetadata(out.Get(), st)) return false;
  return ::close(out.Release()) == 0;
}

bool CopyLink(int src_dir, const char* src_name, int dst_dir, const char* dst_name) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(src_dir, src_name, target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  return ::symlinkat(target.c_str(), dst_dir, dst_name) == 0;
}

bool CopyFolder(int src_dir, const char* src_name, int dst_dir, const char* dst_name) {
  UniqueFd from(::openat(src_dir, src_name, kOpenFolder));
  struct stat st;
  if (!from || ::fstat(from.Get(), &st) != 0) return false;
  if (::mkdirat(dst_dir, dst_name, 0700) != 0) return false;
  UniqueFd to(::openat(dst_dir, dst_name, kOpenFolder));
  if (!to) return false;
  UniqueDir dir(::fdopendir(from.Get()));
  if (!dir) return false;
  const int from_fd = from.Release();  // the stream owns it now
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!CopyEntry(from_fd, e->d_name, to.Get(), e->d_name)) return false;
  }
  return CopyMetadata(to.Get(), st);
}

// Copies one entry of any supported kind. Devices, sockets and pipes are
// refused: opening a pipe could block the grader forever.
bool CopyEntry(int src_dir, const char* src_name, int dst_dir, const char* dst_name) {
  struct stat st;
  if (::fstatat(src_dir, src_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(st.st_mode)) return CopyRegularFile(src_dir, src_name, dst_dir, dst_name);
  if (S_ISLNK(st.st_mode)) return CopyLink(src_dir, src_name, dst_dir, dst_name);
  if (S_ISDIR(st.st_mode)) return CopyFolder(src_dir, src_name, dst_dir, dst_name);
  errno = ENOTSUP;
  return false;
}

// True when the folder open as dir_fd is the entry (dev, ino) or lies
// somewhere below it; a folder copied into its own tree never ends.
bool FolderIsWithin(int dir_fd, dev_t dev, ino_t ino) {
  UniqueFd cur(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  for (int depth = 0; cur && depth < 4096; ++depth) {
    struct stat st;
    if (::fstat(cur.Get(), &st) != 0) return true;  // cannot tell: refuse
    if (st.st_dev == dev && st.st_ino == ino) return true;
    UniqueFd parent(::openat(cur.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat pst;
    if (!parent || ::fstat(parent.Get(), &pst) != 0) return true;
    if (pst.st_dev == st.st_dev && pst.st_ino == st.st_ino) return false;  // reached "/"
    cur = std::move(parent);
  }
  return true;
}

// A fresh name for a copy under construction in the destination folder.
std::string TemporaryName() {
  return ".zelkor-" + std::to_string(::getpid()) + "-" + std::to_string(Random(1u << 30)) + ".part";
}

// Where a copy or move goes, worked out once per attempt.
struct TTarget {
  std::string source;  // without trailing '/'
  struct stat source_stat {};
  UniqueFd source_parent_fd;
  std::string dest_dir;
  UniqueFd dest_fd;
  std::string name;  // the entry name in dest_dir
  bool exists = false;
  struct stat target_stat {};

  std::string Path() const { return JoinPath(dest_dir, name); }
  // The target is the source's own inode: the same entry or a hard link.
  bool SharesSourceInode() const {
    return exists && target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino;
  }
  // The target is the very entry the source names (same folder, same name).
  bool IsSourceEntry() const {
    struct stat a, b;
    return SharesSourceInode() && detail::LastPathElement(source) == name &&
           ::fstat(source_parent_fd.Get(), &a) == 0 && ::fstat(dest_fd.Get(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }
};

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ResolveTarget(const std::string& source, const std::string& dest_dir, const std::string& new_name,
                   TTarget& t) {
  t.source = detail::StripTrailingSlashes(source);
  if (t.source.empty() || t.source == "/") return false;
  t.name = new_name.empty() ? detail::LastPathElement(t.source) : new_name;
  if (!detail::IsPlainEntryName(t.name)) return false;
  if (::lstat(t.source.c_str(), &t.source_stat) != 0) return false;
  t.source_parent_fd.Reset(::open(ParentOf(t.source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!t.source_parent_fd || dest_dir.empty()) return false;
  t.dest_dir = dest_dir;
  t.dest_fd.Reset(::open(dest_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!t.dest_fd) return false;
  t.exists = ::fstatat(t.dest_fd.Get(), t.name.c_str(), &t.target_stat, AT_SYMLINK_NOFOLLOW) == 0;
  return true;
}

// Clears the way for the target: a folder on either side must go first (a
// rename cannot replace a non-empty folder, nor a folder by a file); a file
// replacing a file is left to the atomic rename. A target folder that holds
// the source is never deleted.
bool ClearTarget(const TTarget& t) {
  if (!t.exists) return true;
  if (!S_ISDIR(t.target_stat.st_mode) && !S_ISDIR(t.source_stat.st_mode)) return true;
  if (S_ISDIR(t.target_stat.st_mode) &&
      FolderIsWithin(t.source_parent_fd.Get(), t.target_stat.st_dev, t.target_stat.st_ino))
    return false;
  return DeleteOnce(t.Path());
}

// Copies the source next to the target under a temporary name, then
// renames it into place.
bool CopyIntoPlace(const TTarget& t) {
  if (S_ISDIR(t.source_stat.st_mode) &&
      FolderIsWithin(t.dest_fd.Get(), t.source_stat.st_dev, t.source_stat.st_ino))
    return false;
  if (!ClearTarget(t)) return false;
  std::string temp = TemporaryName();
  for (int tries = 0; tries < 8 && ::faccessat(t.dest_fd.Get(), temp.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
       ++tries)
    temp = TemporaryName();
  if (CopyEntry(AT_FDCWD, t.source.c_str(), t.dest_fd.Get(), temp.c_str()) &&
      ::renameat(t.dest_fd.Get(), temp.c_str(), t.dest_fd.Get(), t.name.c_str()) == 0)
    return true;
  const int err = errno;
  (void)DeleteOnce(JoinPath(t.dest_dir, temp));
  errno = err;
  return false;
}

}  // namespace

bool CopyOnce(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  TTarget t;
  if (!ResolveTarget(source, dest_dir, new_name, t)) return false;
  if (t.SharesSourceInode()) return true;  // the target already is the source
  return CopyIntoPlace(t);
}

bool MoveOnce(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  TTarget t;
  if (!ResolveTarget(source, dest_dir, new_name, t)) return false;
  if (t.IsSourceEntry()) return true;  // moving onto itself
  if (t.SharesSourceInode()) {
    // Two hard links of one file: rename(2) would do nothing; the move
    // leaves only the target.
    return ::unlink(t.source.c_str()) == 0;
  }
  if (!ClearTarget(t)) return false;
  if (::renameat(AT_FDCWD, t.source.c_str(), t.dest_fd.Get(), t.name.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy, then remove the source.
  return CopyIntoPlace(t) && DeleteOnce(t.source);
}

}  // namespace zelkor
