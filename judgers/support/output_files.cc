/*
 * Resolves a task's output file names to open descriptors inside a folder. Each '/'-separated part
 * is opened with openat from the descriptor of the part before it, so the path is never parsed
 * again from the root. Each part is tried in its exact spelling, then in every ASCII-case variant
 * listed in the directory. The errno of the last attempt is mapped to a status, and only
 * unexpected errors throw. SplitFileList and SameNameIgnoringCase are the string helpers behind
 * the list and the case lookup.
 */
#include "judgers/support/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/unique_dir.h"

namespace zelkor::judgers {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
  // An all-blank entry gives an empty view, which SplitFileList then drops.
  const size_t begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of(kBlanks);
  return s.substr(begin, end - begin + 1);
}

// Only A to Z change, so the bytes of multi-byte UTF-8 names still compare exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

[[noreturn]] void Fail(const std::string& what) {
  // Reads errno, so it must run before anything else can overwrite it.
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The spellings of `name` in the folder, ignoring ASCII case, in byte order.
std::vector<std::string> SpellingsIn(int dir_fd, std::string_view name) {
  // fdopendir takes over the descriptor it is given, so a duplicate is handed to it and dir_fd
  // stays usable for the openat calls that follow.
  const int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) Fail("fcntl(F_DUPFD_CLOEXEC)");
  const UniqueDir dir(::fdopendir(copy));
  if (!dir) {
    ::close(copy);
    Fail("fdopendir");
  }
  std::vector<std::string> found;
  ::rewinddir(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (SameNameIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  // Sorting makes the choice among spellings such as "a.out" and "A.OUT" the same on every run,
  // whatever order readdir returns.
  std::sort(found.begin(), found.end());
  return found;
}

// openat() of one part, exact spelling first, then the other spellings.
// Returns the descriptor and the spelling used, or nothing when no spelling
// exists; errno tells why the last attempt failed.
std::optional<std::pair<UniqueFd, std::string>> OpenPart(int dir_fd, std::string_view part,
                                                        int flags) {
  std::string exact(part);
  int fd = ::openat(dir_fd, exact.c_str(), flags);
  if (fd >= 0) return std::make_pair(UniqueFd(fd), exact);
  // Any failure other than ENOENT, such as a refused link or a file where a folder was wanted, is
  // final: another spelling would not fix it.
  if (errno != ENOENT) return std::nullopt;
  // A spelling that vanishes after the listing fails with ENOENT, and the next spelling is tried.
  for (const std::string& spelling : SpellingsIn(dir_fd, part)) {
    fd = ::openat(dir_fd, spelling.c_str(), flags);
    if (fd >= 0) return std::make_pair(UniqueFd(fd), spelling);
    if (errno != ENOENT) return std::nullopt;
  }
  // The directory listing may have changed errno, so ENOENT is set again for StatusFor to report
  // kMissing.
  errno = ENOENT;
  return std::nullopt;
}

OpenedFile::Status StatusFor(int err, const std::string& path) {
  // ELOOP: a symbolic link refused by O_NOFOLLOW; ENOTDIR: a part that should
  // be a folder is not; ENXIO: a socket or a pipe without writer.
  if (err == ENOENT) return OpenedFile::Status::kMissing;
  // These errors describe what the path is rather than a system failure, so they give a status
  // instead of an exception.
  if (err == ELOOP || err == ENOTDIR || err == ENXIO || err == EISDIR) {
    return OpenedFile::Status::kNotRegular;
  }
  // Fail reads errno, so the saved code is put back before the call.
  errno = err;
  Fail("Không mở được " + path);
}

}  // namespace

// The entry after the last '|' is still read: for "A|B" the loop takes "A", then takes "B" with
// bar at npos and stops.
std::vector<std::string> SplitFileList(std::string_view list) {
  std::vector<std::string> names;
  size_t from = 0;
  for (;;) {
    const size_t bar = list.find('|', from);
    const std::string_view name =
        Trim(list.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (!name.empty()) names.emplace_back(name);
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return names;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

OpenedFile OpenInFolder(const std::string& folder, std::string_view name, Trust trust) {
  // O_NOFOLLOW goes on every part, not only the last, so a linked folder in the middle cannot
  // redirect the lookup either.
  const int no_follow = trust == Trust::kContestant ? O_NOFOLLOW : 0;
  OpenedFile result;
  int dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // The folder itself is opened with links followed under both trust levels; only the parts below
  // it are restricted.
  UniqueFd dir(::open(folder.c_str(), dir_flags));
  if (!dir.valid()) {
    // A missing or unopenable folder becomes a status in the same way as a missing part.
    result.status = StatusFor(errno, folder);
    return result;
  }
  std::string path = folder;

  std::vector<std::string_view> parts;
  // Empty parts are dropped, so "a//b/" and "/a/b" both give {"a", "b"}; the loop runs up to
  // name.size() so a last part with no trailing slash is kept.
  for (size_t from = 0; from <= name.size();) {
    const size_t slash = std::min(name.find('/', from), name.size());
    if (slash > from) parts.push_back(name.substr(from, slash - from));
    from = slash + 1;
  }
  // A name made only of slashes yields no parts and reports the default kMissing.
  if (parts.empty()) return result;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Such parts report kMissing instead of leaving the folder.
    if (parts[i] == "." || parts[i] == "..") return result;
    const bool last = i + 1 == parts.size();
    // O_NONBLOCK lets open return at once on a named pipe, which the fstat check below then turns
    // away. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags = last ? (O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_follow)
                           : (dir_flags | no_follow);
    auto opened = OpenPart(dir.get(), parts[i], flags);
    if (!opened) {
      result.status = StatusFor(errno, path + '/' + std::string(parts[i]));
      return result;
    }
    path += '/';
    path += opened->second;
    // After the last part this descriptor is the file itself, and it is the one checked below.
    dir = std::move(opened->first);
  }
  struct stat info;
  if (::fstat(dir.get(), &info) != 0) Fail("Không đọc được thông tin tệp " + path);
  // This also holds under Trust::kJury: links are followed there, but a link to a folder or device
  // is still refused.
  if (!S_ISREG(info.st_mode)) {
    result.status = OpenedFile::Status::kNotRegular;
    return result;
  }
  // Reading a regular file never blocks; clear the flag all the same so the
  // descriptor behaves as an ordinary one.
  const int fl = ::fcntl(dir.get(), F_GETFL);
  if (fl >= 0) (void)::fcntl(dir.get(), F_SETFL, fl & ~O_NONBLOCK);
  result.status = OpenedFile::Status::kOk;
  result.fd = std::move(dir);
  result.path = std::move(path);
  return result;
}

}  // namespace zelkor::judgers
