// The contest object and saving the contest file.
#include "common/contest_info.h"

#include <locale.h>
#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <sstream>
#include <vector>

#include "common/env_config.h"
#include "common/folder_list.h"
#include "common/zip_writer.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {

namespace {

namespace fs = std::filesystem;

// What goes into the archive from one of the two folders.
struct TFolderContents {
  std::vector<std::string> files;    // relative paths, walk order
  std::vector<std::string> folders;  // relative paths, walk order
};

// Files and folders below `dir` (none for an empty dir). Symbolic links are
// left out: the archive holds what is really in the folder, never what a
// link points at. `skip` (a full path, or empty) is left out as well: the
// contest file itself when it is saved inside one of its own folders.
TFolderContents ListFolder(const std::string& dir, const std::string& skip) {
  TFolderContents contents;
  if (dir.empty()) return contents;
  for (TFindData& found : FindFiles(dir, ffFiles | ffFolders | ffRecurse, "*")) {
    if (found.Attr & faReparsePoint) continue;
    if (found.IsFolder())
      contents.folders.push_back(std::move(found.Name));
    else if (skip.empty() || JoinPath(dir, found.Name) != skip)
      contents.files.push_back(std::move(found.Name));
  }
  return contents;
}

// The path of the target file written through the folder `dir` when it lies
// inside it, so that the walk can leave it out; empty otherwise.
std::string TargetInside(const std::string& target, const std::string& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  const fs::path real_target = fs::weakly_canonical(target, ec);
  if (ec) return {};
  const fs::path real_dir = fs::weakly_canonical(dir, ec);
  if (ec) return {};
  const fs::path relative = real_target.lexically_relative(real_dir);
  if (relative.empty() || *relative.begin() == "..") return {};
  return JoinPath(dir, relative.string());
}

std::string TimeText(const char* format, const struct tm& when, locale_t locale) {
  char buffer[256];
  const std::size_t n = locale != nullptr ? strftime_l(buffer, sizeof buffer, format, &when, locale)
                                          : strftime(buffer, sizeof buffer, format, &when);
  return std::string(buffer, n);
}

}  // namespace

std::string ContestComment(time_t when) {
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return "Contest created on ";
  // The user's own date and time words (LC_TIME of the environment); the
  // C locale's when the environment names none the system knows.
  locale_t user = newlocale(LC_TIME_MASK, "", nullptr);
  const std::string text = "Contest created on " + TimeText("%A, %d %B %Y", local, user) + "  " +
                           TimeText("%X", local, user);
  if (user != nullptr) freelocale(user);
  return text;
}

TContestInfo::~TContestInfo() = default;

std::string TContestInfo::DecompressDir() const {
  if (FEnv != nullptr && !FEnv->DecompressDir.empty()) return FEnv->DecompressDir;
  return SpecialFolderPath(sfCommonAppData, true);
}

void TContestInfo::Reset() {
  FExamSet.SetDir("");
  FResultSet.SetDir("");
  FFileName.clear();
}

bool TContestInfo::FileSave(const std::string& aFileName) {
  TNoProgress none;
  return FileSave(aFileName, none);
}

bool TContestInfo::FileSave(const std::string& aFileName, IProgress& Progress) {
  FLastError.clear();
  const fs::path parent = fs::path(aFileName).parent_path();
  // A folder that cannot be made shows as a failure to create the archive.
  if (!parent.empty()) (void)ForceDirectories(parent.string());
  TProgressShown shown(Progress);
  Progress.SetCaption("Nén kỳ thi...");
  Progress.SetProgressValues(0, 100, 0);
  Progress.ClearCancel();
  bool cancelled = false;
  try {
    SaveArchive(aFileName, Progress, cancelled);
  } catch (const std::exception& e) {
    FLastError = e.what();
    return false;
  }
  if (cancelled) FLastError = kUserCancelled;
  return !cancelled;
}

void TContestInfo::SaveArchive(const std::string& aFileName, IProgress& Progress, bool& Cancelled) {
  const std::string& task_dir = FExamSet.Dir();
  const std::string& contestant_dir = FResultSet.Dir();
  const TFolderContents tasks = ListFolder(task_dir, TargetInside(aFileName, task_dir));
  const TFolderContents contestants = ListFolder(contestant_dir, TargetInside(aFileName, contestant_dir));

  TZipWriter writer(aFileName);
  writer.SetComment(ContestComment(std::time(nullptr)));
  const std::size_t file_count = tasks.files.size() + contestants.files.size();
  Progress.SetSubCaption("Tiến trình");
  Progress.SetProgressValues(0, static_cast<int64_t>(file_count) + 1, 0);

  for (const std::string& file : tasks.files) writer.AddFile("Tasks/" + file, JoinPath(task_dir, file));
  for (const std::string& file : contestants.files)
    writer.AddFile("Contestants/" + file, JoinPath(contestant_dir, file));

  std::ostringstream exams;
  FExamSet.StreamSave(exams);
  writer.AddData("Tasks.config", exams.str());
  writer.AddData("TaskDirectories.txt", FormatFolderList(tasks.folders));
  writer.AddData("ContestantDirectories.txt", FormatFolderList(contestants.folders));
  std::ostringstream results;
  FResultSet.StreamSave(results);
  writer.AddData("Contest.result", results.str());

  Cancelled = !writer.Commit([&](std::size_t index, const std::string& name) {
    if (index < file_count) {
      if (Progress.CancelRequested()) return false;
      Progress.SetSubCaption(name);
      Progress.SetProgressPos(static_cast<int64_t>(index));
    } else if (index == file_count) {
      Progress.SetSubCaption("Ghi kỳ thi...");
      Progress.SetProgressPos(static_cast<int64_t>(file_count) + 1);
    }
    return true;
  });
}

}  // namespace zelkor
