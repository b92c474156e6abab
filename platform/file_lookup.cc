// Case-insensitive lookup of entries by name (ASCII letters only).
#include "platform/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/file_utils.h"
#include "platform/path_parts.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

// Folds only ASCII letters; other bytes, including those of UTF-8 sequences, must match exactly,
// so "Readme" matches "README" but letters outside ASCII never match across case.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The spelling of `name` in `folder`: the exact one when it exists, else
// the smallest other spelling in byte order; empty when none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  struct stat st;
  // The exact spelling is tried first, so the folder is listed only on a miss; a dangling link
  // still counts as existing because links are not followed.
  if (::fstatat(AT_FDCWD, JoinPath(folder, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return {};
  UniqueDir dir(::fdopendir(fd.Get()));
  if (!dir) return {};
  (void)fd.Release();
  std::string best;
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // Keeping the smallest spelling in byte order makes the choice repeatable when several entries
    // differ only by case: "A.txt" wins over "a.txt".
    if (SameTextNoCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  return best;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && SameTextNoCase(name.substr(name.size() - suffix.size()), suffix);
}

std::string FindFileNoCase(const std::string& folder, std::string_view name) {
  if (folder.empty() || name.empty()) return {};
  std::string found;      // the parts found so far, joined with '/'
  std::string where = folder;
  // The loop also runs once after a trailing '/', with an empty part; every part, empty ones
  // included, goes through IsPlainEntryName before any lookup.
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string part(name.substr(start, slash - start));
    if (!detail::IsPlainEntryName(part)) return {};
    std::string actual = FindEntry(where, part);
    if (actual.empty()) return {};
    // found holds the on-disk spellings relative to folder, e.g. "src/main.c" for the request
    // "SRC/Main.C".
    found = found.empty() ? actual : found + '/' + actual;
    where = JoinPath(where, actual);
    start = slash + 1;
  }
  return found;
}

std::string FindOnPath(std::string_view name, const TPathCandidateFilter& accept) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* variable = std::getenv("PATH");
  // When PATH is unset, this fixed list is searched instead.
  std::string_view rest = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = std::min(rest.find(':'), rest.size());
    const std::string_view folder = rest.substr(0, colon);
    rest.remove_prefix(std::min(colon + 1, rest.size()));
    // Empty and relative entries are skipped, so the current folder is never searched, even for
    // "::" or ".".
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = JoinPath(folder, name);
    // The first executable regular file that the filter accepts wins; an empty filter accepts
    // every candidate.
    if (IsExecutableFile(candidate) && (!accept || accept(candidate))) return candidate;
  }
  return {};
}

}  // namespace zelkor
