// Paths, the retrying operations, attributes, the lock probe and volumes.
#include "platform/file_utils.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <thread>

#include "platform/path_parts.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

TRetrySettings& Settings() {
  static TRetrySettings settings;
  return settings;
}

// Runs `attempt` up to Attempts times, waiting Delay after each failure.
template <typename Attempt>
bool Retry(Attempt attempt) {
  const TRetrySettings& s = Settings();
  for (int i = 0; i < s.Attempts; ++i) {
    if (attempt()) return true;
    std::this_thread::sleep_for(s.Delay);
  }
  return false;
}

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The permission bits that `attributes` asks for, starting from `st`.
mode_t ApplyAttributes(const struct stat& st, uint32_t attributes) {
  const mode_t mode = st.st_mode & 07777;
  if (attributes & faReadOnly) return mode & ~kWriteBits;
  return mode | S_IWUSR | (S_ISDIR(st.st_mode) ? S_IRUSR | S_IXUSR : 0);
}

// Sets the attributes of one entry; links are left alone (their own
// permission bits mean nothing and chmod would reach their target).
bool SetAttributesOf(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;
  const mode_t wanted = ApplyAttributes(st, attributes);
  if (wanted == (st.st_mode & 07777)) return true;
  return ::fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) == 0;
}

// File systems that keep no owner and permission bits per file, or that
// cannot be trusted to (FUSE: it depends on the daemon and its options).
bool KeepsNoPermissions(__fsword_t type) {
  switch (static_cast<unsigned long>(type)) {
    case MSDOS_SUPER_MAGIC:  // FAT
    case 0x2011BAB0UL:       // exFAT
    case 0x5346544EUL:       // NTFS
    case 0x65735546UL:       // FUSE (ntfs-3g, network mounts)
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case ISOFS_SUPER_MAGIC:
    case 0x15013346UL:  // UDF
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::string whole(path);
  if (whole[0] != '/') {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (ec) return whole;
    whole = JoinPath(here, whole);
  }
  std::string tidy;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    const std::string_view part(whole.data() + start, slash - start);
    if (!part.empty() && part != ".") {
      tidy += '/';
      tidy += part;
    }
    start = slash + 1;
  }
  if (tidy.empty() || whole.back() == '/') tidy += '/';
  return tidy;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool ForceDirectories(const std::string& dir_in, unsigned mode) {
  if (dir_in.empty()) return false;
  const std::string dir = detail::StripTrailingSlashes(dir_in);
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Create each missing level from the top down.
  for (size_t pos = dir.find_first_not_of('/');; ) {
    pos = dir.find('/', pos);
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
    pos = dir.find_first_not_of('/', pos);
    if (pos == std::string::npos) break;
  }
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const TRetrySettings& RetrySettings() { return Settings(); }

TRetrySettings SetRetrySettings(const TRetrySettings& settings) {
  TRetrySettings old = Settings();
  Settings() = settings;
  return old;
}

bool DeletePath(const std::string& path) {
  // Empty paths and "/" are refused at once: no retry can change that.
  if (path.empty() || detail::IsRootFolder(detail::StripTrailingSlashes(path))) return false;
  return Retry([&] { return DeleteOnce(path); });
}

bool CopyPath(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  return Retry([&] { return CopyOnce(source, dest_dir, new_name); });
}

bool MovePath(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  (void)SetAttributesDeep(detail::StripTrailingSlashes(source), faNormal);
  return Retry([&] { return MoveOnce(source, dest_dir, new_name); });
}

bool SetAttributesDeep(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  bool ok = true;
  if (S_ISDIR(st.st_mode)) {
    // Folder by folder, breadth-first. Making a tree normal opens each
    // folder before it is listed, so closed folders below are reached too.
    const bool opening = !(attributes & faReadOnly);
    if (opening) ok = SetAttributesOf(path, attributes);
    std::deque<std::string> folders{path};
    while (!folders.empty()) {
      const std::string folder = std::move(folders.front());
      folders.pop_front();
      for (const TFindData& d : FindFiles(folder, ffFiles | ffFolders | ffFullPaths)) {
        ok = SetAttributesOf(d.Name, attributes) && ok;
        if (d.IsFolder() && !(d.Attr & faReparsePoint)) folders.push_back(d.Name);
      }
    }
    if (opening) return ok;
  }
  return SetAttributesOf(path, attributes) && ok;
}

bool IsFileLocked(const std::string& file_name, bool keep_normal) {
  struct stat st;
  if (file_name.empty() || ::lstat(file_name.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;  // cannot be opened as a file
  const bool read_only = (st.st_mode & S_IWUSR) == 0;
  if (read_only && ::chmod(file_name.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return true;
  bool locked = true;
  // O_NONBLOCK: a file swapped for a pipe meanwhile must not block us.
  UniqueFd fd(::open(file_name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd) {
    // Both kinds of advisory lock: flock(2) and fcntl(2) record locks.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::fcntl(fd.Get(), F_OFD_SETLK, &whole) != 0;
    fd.Reset();  // closing drops both locks
  }
  if (read_only && !keep_normal) (void)::chmod(file_name.c_str(), st.st_mode & 07777);
  return locked;
}

bool VolumeKeepsAcls(const std::string& path) {
  std::string probe = path.empty() ? std::string(".") : detail::StripTrailingSlashes(path);
  struct statfs fs;
  // A path not created yet is judged by its nearest existing parent.
  while (::statfs(probe.c_str(), &fs) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || probe == "." || probe == "/") return false;
    size_t slash = probe.rfind('/');
    if (slash == std::string::npos) probe = ".";
    else if (slash == 0) probe = "/";
    else probe.resize(slash);
  }
  return !KeepsNoPermissions(fs.f_type);
}

}  // namespace zelkor
