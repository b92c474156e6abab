#pragma once
// Small path helpers shared by the file utilities.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace zelkor::detail {

// "a/b//" → "a/b"; "/" and "//" → "/".
inline std::string StripTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The last element of a path without trailing '/': "a/b" → "b", "b" → "b".
inline std::string LastPathElement(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A name usable as one entry of a folder: not empty, not "." or "..", no '/'.
inline bool IsPlainEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// True for any spelling of the root folder ("/", "//", "/..", "/./").
inline bool IsRootFolder(const std::string& path) {
  struct stat a, b;
  return !path.empty() && ::lstat(path.c_str(), &a) == 0 && ::lstat("/", &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace zelkor::detail
