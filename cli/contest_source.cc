/*
 * Makes a private scratch folder for one run and opens the contest, either from a contest file
 * unpacked into that folder or from a task folder and a contestants folder used in place.
 * TScratchFolder records its path in the process journal before creating it, and drops that entry
 * only once the folder has been deleted, so a crash leaves a record for the next start to clean
 * up. OpenContest checks its inputs and returns error text for the user rather than throwing. It
 * needs a live TScratchFolder because the contest file is unpacked below it.
 */
#include "cli/contest_source.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "cli/terminal_progress.h"
#include "judge/recovery_journal.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/random.h"
#include "platform/system_info.h"

namespace zelkor::cli {

// The folder is noted in the recovery journal before it is made, so that
// the next start removes it when this process dies first.
TScratchFolder::TScratchFolder(const std::string& verb) {
  if (TempDir().empty()) throw Error("no temporary folder is available");
  // Absolute, whatever TMPDIR says: programs run in folders below it.
  const std::string parent = AbsolutePath(TempDir());
  // Each name comes from Random(1U << 30). On EEXIST a new name is tried, up to 101 attempts (0
  // through 100); after that EEXIST is reported like any other error.
  for (int attempt = 0;; ++attempt) {
    const std::string path = JoinPath(parent, "zelkor-" + verb + "-" + std::to_string(Random(1U << 30)));
    // Recorded before mkdir, so a crash between the two still leaves the path in the journal.
    const uint64_t entry = ProcessJournal().RecordFolder(path);
    if (::mkdir(path.c_str(), 0700) == 0) {
      path_ = path;
      journal_entry_ = entry;
      return;
    }
    // errno is saved before Forget runs, so the error reported is the one from mkdir.
    const int err = errno;
    // A folder that was never made must not stay in the journal for recovery to chase.
    ProcessJournal().Forget({entry});
    if (err != EEXIST || attempt >= 100) throw Error(ErrnoText("cannot create a temporary folder", err));
  }
}

TScratchFolder::~TScratchFolder() {
  // When deletion fails the journal entry is kept, so a later start can still remove the folder.
  if (DeleteOnce(path_)) ProcessJournal().Forget({journal_entry_});
}

std::string TScratchFolder::Sub(const std::string& name) const { return JoinPath(JoinPath(path_, name), ""); }

std::string MissingFolder(const std::string& what, const std::string& dir) {
  std::error_code ec;
  // The non-throwing overload puts any filesystem error (missing path, no permission) into ec, and
  // it then reads as "not a folder".
  if (!std::filesystem::is_directory(dir, ec)) return what + " '" + dir + "' is not a folder";
  return {};
}

std::string OpenContest(const std::string& contest_file, const std::string& tasks, const std::string& contestants,
                        TProgramObjects& program, const TScratchFolder& scratch) {
  TContestInfo& contest = program.Contest();
  if (!contest_file.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(contest_file, ec)) return "cannot open '" + contest_file + "': no such file";
    // Set before FileLoad so the contest is unpacked below this run's scratch folder, not a shared
    // one.
    program.Environment().DecompressDir = scratch.Sub("contest");
    TTerminalProgress progress;
    if (!contest.FileLoad(contest_file, progress))
      return "cannot open contest '" + contest_file + "': " + contest.LastError();
    // The file name is recorded only after a successful load.
    contest.SetFileName(contest_file);
    return {};
  }
  if (std::string problem = MissingFolder("task folder", tasks); !problem.empty()) return problem;
  if (std::string problem = MissingFolder("contestants folder", contestants); !problem.empty()) return problem;
  try {
    // Only the task folder is read inside a guard; an exception from it becomes error text naming
    // the folder.
    contest.ExamSet().SetDir(tasks);
  } catch (const std::exception& e) {
    return "cannot read task folder '" + tasks + "': " + e.what();
  }
  contest.ResultSet().SetDir(contestants);
  return {};
}

}  // namespace zelkor::cli
