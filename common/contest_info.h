#pragma once
// A contest: its task set and its result set, each bound to a folder, and
// the contest file that holds both folders and everything known about them.
//
// The contest file is a ZIP archive (conventionally *.contest). Entries, in
// this order, every name UTF-8 (flagged) with '/' between parts, every
// entry deflated:
//   Tasks/<path>                   every file below the task folder
//   Contestants/<path>             every file below the contestants folder
//   Tasks.config                   the task settings (compressed XML "Tasks")
//   TaskDirectories.txt            every folder below the task folder
//   ContestantDirectories.txt      every folder below the contestants folder
//   Contest.result                 the results (compressed XML "ContestResult")
// Files and folders come in the order of the breadth-first walk; symbolic
// links are not stored. The two folder lists (UTF-8 with a byte-order mark,
// '\' between parts, CR LF after each line) bring empty folders back. The
// archive comment says when the contest was saved.
//
// Loading unpacks the archive into the folder "ZelkorContest" inside the
// environment's DecompressDir (or "ZelkorContest1", "ZelkorContest2", ...
// when an earlier one cannot be removed) and binds the two sets to its
// "Tasks" and "Contestants" sub-folders, so an opened contest is judged
// and saved again from there.
//
// Saving never loses the contest file it replaces: the archive is written
// to a temporary file beside it and renamed over it only when complete. A
// cancelled or failed save leaves the old file byte for byte as it was.
// Loading refuses an archive with an entry or a listed folder that would
// lead outside the unpacking folder, or with an entry that is a link,
// before it unpacks anything.
#include <string>

#include "common/exam_set.h"
#include "common/progress.h"
#include "common/result_set.h"

namespace zelkor {

class TEnvConfig;

class TContestInfo {
 public:
  // An empty contest: no task folder, no contestants folder, no file.
  TContestInfo() = default;
  // Destroys the result set, then the task set.
  ~TContestInfo();
  TContestInfo(const TContestInfo&) = delete;
  TContestInfo& operator=(const TContestInfo&) = delete;

  TResultSet& ResultSet() { return FResultSet; }
  const TResultSet& ResultSet() const { return FResultSet; }
  TExamSet& ExamSet() { return FExamSet; }
  const TExamSet& ExamSet() const { return FExamSet; }

  // The contest file last opened or saved; empty for a new contest. Set by
  // the caller after a successful open or save-as.
  [[nodiscard]] const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& aFileName) { FFileName = aFileName; }

  // The environment whose DecompressDir loading unpacks into; it must
  // outlive its use here (nullptr: the program's data folder).
  void SetEnvironment(const TEnvConfig* Env) { FEnv = Env; }
  // The folder contest files are unpacked in, with a trailing '/'.
  [[nodiscard]] std::string DecompressDir() const;

  // Empties both sets (each reload bracketed by its notifications) and
  // forgets the file name.
  void Reset();

  // Writes the contest file. True on success; false when cancelled or when
  // anything failed, LastError() then says why. The old file stays intact
  // unless the save succeeds.
  [[nodiscard]] bool FileSave(const std::string& aFileName, IProgress& Progress);
  [[nodiscard]] bool FileSave(const std::string& aFileName);

  // Replaces the contest by the one in the file. True on success; false
  // when the file does not exist, when cancelled or when anything failed,
  // LastError() then says why. Nothing changes when the file does not
  // exist; otherwise after a failure the contest is empty or partly loaded.
  [[nodiscard]] bool FileLoad(const std::string& aFileName, IProgress& Progress);
  [[nodiscard]] bool FileLoad(const std::string& aFileName);

  // Why the last FileSave or FileLoad returned false; empty after success.
  [[nodiscard]] const std::string& LastError() const { return FLastError; }
  // The folder the last successful or partial load unpacked into.
  [[nodiscard]] const std::string& UnpackedDir() const { return FUnpackedDir; }

 private:
  void SaveArchive(const std::string& aFileName, IProgress& Progress, bool& Cancelled);
  void LoadArchive(const std::string& aFileName, IProgress& Progress, bool& Cancelled);
  std::string ChooseUnpackFolder(const std::string& aFileName);

  // Declared in this order so that the result set is destroyed first.
  TExamSet FExamSet;
  TResultSet FResultSet;
  std::string FFileName;
  const TEnvConfig* FEnv = nullptr;
  std::string FLastError;
  std::string FUnpackedDir;
};

// The text "Contest created on " followed by the date and time of `when`
// in the user's long date and time formats.
[[nodiscard]] std::string ContestComment(time_t when);

// The message of a cancelled operation.
inline constexpr const char* kUserCancelled = "Người sử dụng hủy lệnh";

}  // namespace zelkor
