// Loading a contest file: unpacking it and binding the sets to the
// unpacked folders.
#include <exception>
#include <filesystem>
#include <iterator>

#include "common/contest_info.h"
#include "common/file_stream.h"
#include "common/folder_list.h"
#include "common/zip_reader.h"
#include "platform/file_utils.h"

namespace zelkor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnpackFolderName = "ZelkorContest";

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// True when `file` lies somewhere below `folder`.
bool Contains(const std::string& folder, const std::string& file) {
  std::error_code ec;
  const fs::path relative = fs::weakly_canonical(file, ec).lexically_relative(fs::weakly_canonical(folder, ec));
  return !ec && !relative.empty() && *relative.begin() != "..";
}

std::string ReadWholeFile(const std::string& name) {
  TFileReadStream in(name);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.CheckError();
  return text;
}

// Creates the folders of a folder list below `top` ("Tasks" or
// "Contestants") of the unpacking folder. Every path is checked like an
// archive entry: a list is as untrusted as the rest of the archive.
void MakeListedFolders(TFolderTree& tree, const std::string& top, const std::string& list_file) {
  std::error_code ec;
  if (!fs::is_regular_file(list_file, ec)) return;
  for (const std::string& path : ParseFolderList(ReadWholeFile(list_file))) {
    std::vector<std::string> parts = SafeRelativeParts(path);
    parts.insert(parts.begin(), top);
    tree.MakeFolder(parts);
  }
}

}  // namespace

bool TContestInfo::FileLoad(const std::string& aFileName) {
  TNoProgress none;
  return FileLoad(aFileName, none);
}

bool TContestInfo::FileLoad(const std::string& aFileName, IProgress& Progress) {
  FLastError.clear();
  std::error_code ec;
  if (!fs::is_regular_file(aFileName, ec)) {
    FLastError = "Không tìm thấy tập tin kỳ thi \"" + aFileName + "\"";
    return false;
  }
  Progress.ClearCancel();
  TProgressShown shown(Progress);
  Progress.SetProgressValues(0, 100, 0);
  Progress.SetCaption("Giải nén kỳ thi...");
  Progress.SetSubCaption("Tiến trình");
  bool cancelled = false;
  try {
    LoadArchive(aFileName, Progress, cancelled);
  } catch (const std::exception& e) {
    FLastError = e.what();
    return false;
  }
  if (cancelled) FLastError = kUserCancelled;
  return !cancelled;
}

std::string TContestInfo::ChooseUnpackFolder(const std::string& aFileName) {
  const std::string base = DecompressDir();
  if (base.empty()) throw Error("Không có thư mục để giải nén kỳ thi");
  std::string folder = JoinPath(base, kUnpackFolderName);
  for (int n = 1; IsFolder(folder); ++n) {
    // A folder that cannot be removed (or that holds the very file being
    // opened) is left alone; the next number is tried.
    if (!Contains(folder, aFileName) && DeletePath(folder) && !PathExists(folder)) break;
    folder = JoinPath(base, kUnpackFolderName + std::to_string(n));
  }
  if (!ForceDirectories(folder)) ThrowErrno("Không thể tạo thư mục \"" + folder + "\"");
  return folder;
}

void TContestInfo::LoadArchive(const std::string& aFileName, IProgress& Progress, bool& Cancelled) {
  Reset();
  const std::string folder = ChooseUnpackFolder(aFileName);
  FUnpackedDir = JoinPath(folder, "");

  {
    TZipReader archive(aFileName);
    Progress.SetProgressValues(0, static_cast<int64_t>(archive.Count()), 0);
    Cancelled = !archive.ExtractAll(folder, [&](std::size_t index, const std::string& name) {
      if (Progress.CancelRequested()) return false;
      Progress.SetSubCaption(name);
      Progress.SetProgressPos(static_cast<int64_t>(index));
      return true;
    });
    if (Cancelled) return;
    Progress.SetProgressPos(static_cast<int64_t>(archive.Count()));
  }

  Progress.SetSubCaption("Nạp kỳ thi...");
  TFolderTree tree(folder);
  MakeListedFolders(tree, "Contestants", JoinPath(folder, "ContestantDirectories.txt"));
  MakeListedFolders(tree, "Tasks", JoinPath(folder, "TaskDirectories.txt"));

  FExamSet.SetDir(JoinPath(folder, "Tasks"));
  FResultSet.SetDir(JoinPath(folder, "Contestants"));
  std::error_code ec;
  // The settings saved with the contest win over those in the task folders.
  const std::string tasks_config = JoinPath(folder, "Tasks.config");
  if (fs::is_regular_file(tasks_config, ec)) FExamSet.FileLoad(tasks_config);
  const std::string results = JoinPath(folder, "Contest.result");
  if (fs::is_regular_file(results, ec)) FResultSet.FileLoad(results);
}

}  // namespace zelkor
