#pragma once
// Looking files up by name without regard to the case of ASCII letters.
//
// Task data and contestants' files are usually prepared on Windows, where
// BAI1.cpp and bai1.CPP are the same file. Wherever the program looks a file
// up by a name it was given (a source, an input file, Settings.cfg), it uses
// FindFileNoCase and then works with the spelling it found.
#include <functional>
#include <string>
#include <string_view>

namespace zelkor {

// True when a and b are equal with a..z matched to A..Z (other bytes, also
// those of non-ASCII letters, must be equal).
[[nodiscard]] bool SameTextNoCase(std::string_view a, std::string_view b);
// True when name ends with suffix in the same sense (".zip", ".LOG").
[[nodiscard]] bool EndsWithNoCase(std::string_view name, std::string_view suffix);

// Finds `name` in `folder`, ignoring the case of ASCII letters, and returns
// the entry's actual spelling ("bai1.CPP" for "BAI1.cpp"), or empty when
// there is none. An exact match wins; among several other spellings the
// smallest in byte order is taken, so the choice is repeatable. A name with
// '/' is looked up part by part and returned with each part as found
// ("Tests/T1/A.INP" may give "tests/t1/a.inp"). Entries of any kind count
// (files, folders, links). Empty, ".", ".." parts and unreadable folders
// give empty.
[[nodiscard]] std::string FindFileNoCase(const std::string& folder, std::string_view name);

// Decides whether a program found on PATH is the one wanted (a caller that
// cannot use a launcher script passes over it and looks further).
using TPathCandidateFilter = std::function<bool(const std::string& path)>;

// Looks a program up the way a shell does, for the callers that start one
// by name (a compiler, a runtime, a checker's compiler): the first regular
// file called `name` that this process may execute, in the folders of PATH
// in their order, as "<folder>/<name>"; empty when there is none. Only
// absolute folders are searched: an empty or relative entry would mean a
// folder relative to wherever the grader happens to stand. An unset PATH
// reads as "/usr/local/bin:/usr/bin:/bin". A name that is empty or holds
// '/' is not looked up (empty). With `accept`, candidates it refuses are
// passed over. Each caller chooses its own fall-back for "not found".
[[nodiscard]] std::string FindOnPath(std::string_view name, const TPathCandidateFilter& accept = {});

}  // namespace zelkor
