#include "cli/contest_source.h"

#include <stdlib.h>

#include <filesystem>

#include "cli/terminal_progress.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor::cli {

TScratchFolder::TScratchFolder(const std::string& verb) {
  if (TempDir().empty()) throw Error("no temporary folder is available");
  // Absolute, whatever TMPDIR says: programs run in folders below it.
  std::string pattern = JoinPath(AbsolutePath(TempDir()), "zelkor-" + verb + "-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) ThrowErrno("cannot create a temporary folder");
  path_ = pattern;
}

TScratchFolder::~TScratchFolder() { (void)DeleteOnce(path_); }

std::string TScratchFolder::Sub(const std::string& name) const { return JoinPath(JoinPath(path_, name), ""); }

std::string MissingFolder(const std::string& what, const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return what + " '" + dir + "' is not a folder";
  return {};
}

std::string OpenContest(const std::string& contest_file, const std::string& tasks, const std::string& contestants,
                        TProgramObjects& program, const TScratchFolder& scratch) {
  TContestInfo& contest = program.Contest();
  if (!contest_file.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(contest_file, ec)) return "cannot open '" + contest_file + "': no such file";
    program.Environment().DecompressDir = scratch.Sub("contest");
    TTerminalProgress progress;
    if (!contest.FileLoad(contest_file, progress))
      return "cannot open contest '" + contest_file + "': " + contest.LastError();
    contest.SetFileName(contest_file);
    return {};
  }
  if (std::string problem = MissingFolder("task folder", tasks); !problem.empty()) return problem;
  if (std::string problem = MissingFolder("contestants folder", contestants); !problem.empty()) return problem;
  try {
    contest.ExamSet().SetDir(tasks);
  } catch (const std::exception& e) {
    return "cannot read task folder '" + tasks + "': " + e.what();
  }
  contest.ResultSet().SetDir(contestants);
  return {};
}

}  // namespace zelkor::cli
