#pragma once
// Looking files up by name without regard to the case of ASCII letters.
//
// Task data and contestants' files are usually prepared on Windows, where
// BAI1.cpp and bai1.CPP are the same file. Wherever the program looks a file
// up by a name it was given (a source, an input file, Settings.cfg), it uses
// FindFileNoCase and then works with the spelling it found.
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

}  // namespace zelkor
