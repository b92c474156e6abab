#pragma once
// Helpers shared by the tests: a scoped temporary folder and small file I/O.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "judge/checker.h"

namespace zelkor::testing {

// A fresh folder below the system temporary folder, removed with everything
// in it when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a name below the folder, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes text to a file, creating the folders on its way.
void WriteFile(const std::filesystem::path& file, const std::string& content);
// Reads a whole file; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Runs a program found on PATH with these arguments and waits for it.
// Returns its exit status, or -1 when it could not start or was killed.
int RunProgram(const std::vector<std::string>& args);

// The evaluators as the program loads them (from ~Judgers/ beside the test
// program), loaded once for all tests of a program.
const TCheckerSet& InstalledCheckers();

// What an evaluator said of one test: the share of the mark and its text.
struct Verdict {
  double fraction = 0;
  std::string text;
};

// Calls the installed evaluator `evaluator` as the judge does for task
// `exam`: on the output in `room` against the test folder `test`. Throws
// when that evaluator is not installed.
Verdict JudgeWithInstalled(const std::string& evaluator, const std::filesystem::path& room,
                           const std::filesystem::path& test, const std::string& outputs,
                           const std::string& exam);

// Folder of the built programs (zelkor-cli, ~Judgers/).
std::string BinDir();
// Root of the source tree (examples/, tests/data/).
std::string SourceDir();

// How a run of zelkor-cli ended: exit status (-1 when killed) and output.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts zelkor-cli with its own configuration, data, home and temporary
// folders below `home`; its standard output and error go to the files
// home/stdout and home/stderr. It starts in the folder `cwd` when one is
// given, else in the test's own.
pid_t StartCli(const TempDir& home, const std::vector<std::string>& args, const std::string& cwd = "");
// Waits for a run started by StartCli and collects its outcome.
CliRun FinishCli(const TempDir& home, pid_t pid);
inline CliRun RunCli(const TempDir& home, const std::vector<std::string>& args, const std::string& cwd = "") {
  return FinishCli(home, StartCli(home, args, cwd));
}

// Sets the PATH variable (unset for none) and puts the old value back when
// it goes.
class ScopedPath {
 public:
  explicit ScopedPath(const std::optional<std::string>& value);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace zelkor::testing
