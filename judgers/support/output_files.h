#pragma once
// Finding and opening the files an evaluator compares: the contestant's
// output files in the contest room and the expected answers in the test
// folder, by the names of the task's output file list.
#include <string>
#include <string_view>
#include <vector>

#include "judgers/support/unique_fd.h"

namespace zelkor::judgers {

// The names of a '|'-separated list, blanks around each name removed,
// empty entries left out: "A.OUT | B.OUT|" gives {"A.OUT", "B.OUT"}.
[[nodiscard]] std::vector<std::string> SplitFileList(std::string_view list);

// True when a and b are equal ignoring the case of ASCII letters.
[[nodiscard]] bool SameNameIgnoringCase(std::string_view a, std::string_view b);

struct OpenedFile {
  enum class Status {
    kOk,
    kMissing,     // no file of that name, in any letter case
    kNotRegular,  // a link, folder, pipe, device…: never read
  };
  Status status = Status::kMissing;
  UniqueFd fd;        // open for reading when kOk
  std::string path;   // the path as found, with its real letter case
};

// How far the folder is trusted.
enum class Trust {
  // The contestant's folder: its program wrote there. Symbolic links are
  // never followed (one could point at the expected answer), and only a
  // regular file is opened (a named pipe would block the grader forever).
  kContestant,
  // The test folder, prepared by the organisers: links are followed.
  kJury,
};

// Opens `name` (relative, '/' between parts) inside `folder`. Each part is
// looked up exactly first, then ignoring the case of ASCII letters (tasks
// are often prepared on Windows); among several spellings the first in
// byte order is taken. "." and ".." parts are never followed.
// Throws std::runtime_error only on unexpected system failures.
[[nodiscard]] OpenedFile OpenInFolder(const std::string& folder, std::string_view name,
                                      Trust trust);

}  // namespace zelkor::judgers
