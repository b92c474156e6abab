#include "judge/file_system_view.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace zelkor {
namespace {

// The folder the new root is mounted on before it becomes the root: any
// folder that exists will do, the mount is seen by the child alone.
constexpr char kScaffold[] = "/tmp";

bool Within(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

int FlagsOf(TViewKind kind) {
  return kind == TViewKind::kUserNamespace ? (CLONE_NEWUSER | CLONE_NEWNS) : CLONE_NEWNS;
}

// Whether a child may create a namespace of this kind (and mount in it).
bool CanCreate(TViewKind kind) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (unshare(FlagsOf(kind)) != 0) _exit(1);
    _exit(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int WriteText(const char* path, const std::string& text) noexcept {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t n = write(fd, text.data(), text.size());
  const int err = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
  close(fd);
  return err;
}

// A relative path inside the new root for an absolute one.
std::string Relative(const std::string& path) { return path.substr(path.find_first_not_of('/')); }

}  // namespace

TFileSystemView::TFileSystemView(TViewChoice choice) {
  struct stat st;
  if (choice == TViewChoice::kOff || stat(kScaffold, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (choice == TViewChoice::kBest && geteuid() == 0 && CanCreate(TViewKind::kMountNamespace))
    kind_ = TViewKind::kMountNamespace;
  else if (CanCreate(TViewKind::kUserNamespace))
    kind_ = TViewKind::kUserNamespace;
  uid_map_ = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
  gid_map_ = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
}

std::string TFileSystemView::Describe() const {
  switch (kind_) {
    case TViewKind::kMountNamespace:
      return "Bài làm chỉ thấy phòng thi của nó và các thư mục hệ thống (không gian gắn kết riêng).";
    case TViewKind::kUserNamespace:
      return "Bài làm chỉ thấy phòng thi của nó và các thư mục hệ thống (không gian người dùng và "
             "gắn kết riêng).";
    case TViewKind::kNone:
    default:
      return "Máy này không cho tạo không gian gắn kết riêng.";
  }
}

void TFileSystemView::Prepare(std::vector<TBind> binds) {
  binds_.clear();
  dirs_.clear();
  files_.clear();
  if (kind_ == TViewKind::kNone) return;
  // Outermost first; a path inside one already bound comes with it.
  std::sort(binds.begin(), binds.end(),
            [](const TBind& a, const TBind& b) { return a.path.size() < b.path.size(); });
  std::set<std::string> made;
  for (TBind& bind : binds) {
    if (bind.path.empty() || bind.path[0] != '/' || bind.path == "/") continue;
    const bool nested = std::any_of(binds_.begin(), binds_.end(), [&](const TBind& outer) {
      return outer.is_dir && Within(bind.path, outer.source);
    });
    if (nested) continue;
    const std::string rel = Relative(bind.path);
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
      if (made.insert(rel.substr(0, slash)).second) dirs_.push_back(rel.substr(0, slash));
    if (bind.is_dir) {
      if (made.insert(rel).second) dirs_.push_back(rel);
    } else {
      files_.push_back(rel);
    }
    bind.source = bind.path;
    bind.path = rel;
    binds_.push_back(std::move(bind));
  }
  source_fds_.assign(binds_.size(), -1);
}

int TFileSystemView::WriteIdMaps() const noexcept {
  if (int err = WriteText("/proc/self/setgroups", "deny")) return err;
  if (int err = WriteText("/proc/self/uid_map", uid_map_)) return err;
  return WriteText("/proc/self/gid_map", gid_map_);
}

// "/proc/self/fd/N" into `out` (at least 32 bytes), without allocating.
static void FdPath(int fd, char* out) {
  static constexpr char kPrefix[] = "/proc/self/fd/";
  std::memcpy(out, kPrefix, sizeof kPrefix);
  char digits[12];
  int n = 0;
  for (int v = fd; n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = sizeof kPrefix - 1;
  while (n > 0) out[at++] = digits[--n];
  out[at] = '\0';
}

int TFileSystemView::MakeMountPoints() const noexcept {
  for (const std::string& dir : dirs_)
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  for (const std::string& file : files_) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    close(fd);
  }
  if (mkdir("proc", 0755) != 0 && errno != EEXIST) return errno;
  if (mkdir("proc/self", 0755) != 0 && errno != EEXIST) return errno;
  return 0;
}

int TFileSystemView::ApplyInChild(int* self) noexcept {
  *self = -1;
  if (kind_ == TViewKind::kNone) {
    *self = open("/proc/self", O_PATH | O_CLOEXEC | O_DIRECTORY);
    return 0;
  }
  if (unshare(FlagsOf(kind_)) != 0) return errno;
  if (kind_ == TViewKind::kUserNamespace)
    if (int err = WriteIdMaps()) return err;
  // Nothing mounted here reaches the grader's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  // A bind takes its source from this namespace: every source is opened
  // here, before the scaffold hides any of them. Close-on-exec, like the
  // child's own /proc entry, which only the child can name.
  *self = open("/proc/self", O_PATH | O_CLOEXEC | O_DIRECTORY);
  for (size_t i = 0; i < binds_.size(); ++i)
    source_fds_[i] = open(binds_[i].source.c_str(), O_PATH | O_CLOEXEC);
  if (mount("zelkor", kScaffold, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64k") != 0)
    return errno;
  if (chdir(kScaffold) != 0) return errno;
  // The way down to every grant is open to any account, whatever umask the
  // grader has; the program gets the grader's umask back.
  const mode_t umask_before = umask(022);
  const int err = MakeMountPoints();
  umask(umask_before);
  if (err != 0) return err;
  char source[32];
  for (size_t i = 0; i < binds_.size(); ++i) {
    if (source_fds_[i] < 0) continue;  // gone since the grader opened it
    FdPath(source_fds_[i], source);
    if (mount(source, binds_[i].path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return errno;
  }
  if (*self >= 0) {
    FdPath(*self, source);
    if (mount(source, "proc/self", nullptr, MS_BIND | MS_REC, nullptr) != 0) return errno;
  }
  // The in-memory folder becomes the root; the old root is let go of, so
  // no path leads out of the view.
  if (syscall(SYS_pivot_root, ".", ".") != 0) return errno;
  if (umount2(".", MNT_DETACH) != 0) return errno;
  if (chdir("/") != 0) return errno;
  // The scaffold is read-only once the view is built.
  if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
    return errno;
  return 0;
}

}  // namespace zelkor
