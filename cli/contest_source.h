#pragma once
// Where the verbs that judge get their contest from: a contest file
// (--contest), unpacked into a private scratch folder, or a task folder and
// a contestants folder (--tasks, --contestants) used in place.
#include <cstdint>
#include <string>

#include "startup/program_objects.h"

namespace zelkor::cli {

// A private folder of one run, "<temp>/zelkor-<verb>-XXXXXX" (mode 0700, a
// new name each time), removed with everything in it at the end: a contest
// file is unpacked and the workspace made there, so that two runs never
// share a folder and the window program's unpacking folder is never
// touched. It lies outside the user's private temporary folder, whose
// checks close it to everyone whenever it is used: in security mode the
// rooms and tests in here are opened to the security account for a while.
class TScratchFolder {
 public:
  // Throws Error when the folder cannot be made.
  explicit TScratchFolder(const std::string& verb);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  // The sub-folder `name`, with a trailing separator (not created).
  [[nodiscard]] std::string Sub(const std::string& name) const;

 private:
  std::string path_;
  uint64_t journal_entry_ = 0;
};

// "<what> '<dir>' is not a folder", or empty when it is one.
[[nodiscard]] std::string MissingFolder(const std::string& what, const std::string& dir);

// Opens the program's contest from `contest_file` (unpacked below
// `scratch`) when it is not empty, else from the folders `tasks` and
// `contestants`. Returns an error text for the user, or empty.
[[nodiscard]] std::string OpenContest(const std::string& contest_file, const std::string& tasks,
                                      const std::string& contestants, TProgramObjects& program,
                                      const TScratchFolder& scratch);

}  // namespace zelkor::cli
