/*
 * Converts between a list of relative folder paths and their stored text. Formatting writes the
 * byte-order mark, turns '/' into '\' and ends every line with CR LF. Parsing undoes this, and
 * also accepts text without the mark, bare LF endings and blank lines.
 */
#include "common/folder_list.h"

#include <algorithm>

namespace zelkor {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

std::string FormatFolderList(const std::vector<std::string>& paths) {
  std::string text(kByteOrderMark);
  for (const std::string& path : paths) {
    std::string line = path;
    std::replace(line.begin(), line.end(), '/', '\\');
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> ParseFolderList(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> paths;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // When no LF is left, the rest is the last line. Otherwise the LF is consumed too, so text
    // shrinks on every pass and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string path(line);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace zelkor
