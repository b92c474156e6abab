// The breadth-first folder walker and its wildcard masks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <memory>

#include "platform/file_utils.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Days from 1899-12-30 (the date-time epoch) to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

double StatxTime(const struct statx_timestamp& t) {
  return UnixTimeToLocalDateTime(t.tv_sec, static_cast<long>(t.tv_nsec));
}

// Attribute bits for an entry; `target_is_folder` tells for a link whether
// it leads to a folder.
uint32_t AttributesOf(const struct statx& sx, bool target_is_folder) {
  uint32_t attr = 0;
  if (S_ISDIR(sx.stx_mode)) attr |= faDirectory;
  if (S_ISLNK(sx.stx_mode)) {
    attr |= faReparsePoint;
    if (target_is_folder) attr |= faDirectory;
  } else if ((sx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    attr |= faReadOnly;
  }
  if (attr == 0) attr = faNormal;
  return attr;
}

TFindData MakeRecord(int dir_fd, const char* entry, const struct statx& sx) {
  TFindData d;
  bool target_is_folder = false;
  if (S_ISLNK(sx.stx_mode)) {
    struct stat target;
    target_is_folder = ::fstatat(dir_fd, entry, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
  d.Attr = AttributesOf(sx, target_is_folder);
  d.LastAccessTime = StatxTime(sx.stx_atime);
  d.LastWriteTime = StatxTime(sx.stx_mtime);
  d.CreationTime = (sx.stx_mask & STATX_BTIME) ? StatxTime(sx.stx_btime) : d.LastWriteTime;
  d.Size = static_cast<int64_t>(sx.stx_size);
  return d;
}

// Lists one folder into `out`, queueing its sub-folders when recursing.
void WalkFolder(const std::string& folder, const std::string& base, unsigned options,
                std::string_view mask, std::vector<TFindData>& out, std::deque<std::string>& queue) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;  // a folder that cannot be searched contributes nothing
  UniqueDir dir(::fdopendir(fd.Get()));
  if (!dir) return;
  (void)fd.Release();  // the stream owns the descriptor now
  const int dir_fd = ::dirfd(dir.get());
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask)) continue;
    struct statx sx;
    if (::statx(dir_fd, e->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
      continue;  // vanished meanwhile
    std::string full = JoinPath(folder, name);
    // Only real folders are descended into; a link to a folder is listed
    // as a folder but never followed.
    if (S_ISDIR(sx.stx_mode) && (options & ffRecurse)) queue.push_back(full + '/');
    TFindData d = MakeRecord(dir_fd, e->d_name, sx);
    if (d.IsFolder() ? !(options & ffFolders) : !(options & ffFiles)) continue;
    d.Name = (options & ffFullPaths) ? std::move(full) : full.substr(base.size());
    out.push_back(std::move(d));
  }
}

}  // namespace

double UnixTimeToLocalDateTime(int64_t seconds, long nanoseconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  long offset = 0;
  if (::localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  double local_seconds = static_cast<double>(seconds + offset) + nanoseconds / 1e9;
  return kUnixEpochDays + local_seconds / 86400.0;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*" || mask == "*.*") return true;
  // Iterative wildcard match with one backtrack point for the last '*'.
  // '?' and the backtracking step move by whole UTF-8 characters.
  auto next_char = [&](size_t i) {
    ++i;
    while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n = next_char(n);
    } else if (m < mask.size() && UpperAscii(mask[m]) == UpperAscii(name[n])) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = resume = next_char(resume);
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<TFindData> FindFiles(const std::string& dir, unsigned options, std::string_view mask) {
  std::vector<TFindData> out;
  if (dir.empty()) return out;
  const std::string base = JoinPath(dir, "");
  std::deque<std::string> queue{base};
  while (!queue.empty()) {
    std::string folder = std::move(queue.front());
    queue.pop_front();
    WalkFolder(folder, base, options, mask, out, queue);
  }
  return out;
}

}  // namespace zelkor
