#pragma once
// The folder lists of a contest file ("TaskDirectories.txt",
// "ContestantDirectories.txt"): the relative paths of all folders below a
// folder, so that empty folders come back when the contest is unpacked.
//
// Stored form: UTF-8 beginning with the byte-order mark EF BB BF, one path
// per line with '\' between parts, every line ended by CR LF. Reading also
// accepts '/' between parts, LF alone, and a text without the mark.
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

// The stored form of `paths` (relative, '/' or '\' between parts). Only
// the byte-order mark when the list is empty.
[[nodiscard]] std::string FormatFolderList(const std::vector<std::string>& paths);

// The non-empty lines of a stored list, with '/' between parts. The paths
// are not checked; callers that create folders from them check each one.
[[nodiscard]] std::vector<std::string> ParseFolderList(std::string_view text);

}  // namespace zelkor
