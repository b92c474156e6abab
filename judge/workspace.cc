/*
 * Builds and fills the judge's folders. PrepareWorkDir makes the per-batch workspace under the
 * contest house, PrepareRoom makes randomly numbered rooms inside it, and the copy methods move
 * contestant files, test inputs and program files into those rooms. Every folder made through
 * MakeWorkDir is recorded in the recovery journal first. FJournalled pairs each such folder with
 * its journal entry, so ForgetRemovedFolders can drop the entry once the folder no longer exists.
 * The copy methods use WaitRoomDir and ContestRoomDir as set by the Prepare methods.
 */
#include "judge/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/exam_info.h"
#include "judge/recovery_journal.h"
#include "judge/submission_unzip.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/random.h"

namespace zelkor {
namespace {

constexpr char kWorkSpaceName[] = "ZelkorWorkSpace";
constexpr unsigned kPrivateFolderMode = 0700;

// Strips blanks, tabs and line breaks from both ends; text made only of these gives an empty
// string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Changes ASCII letters only; every other byte, including those of UTF-8 letters, is left
// unchanged.
std::string ChangeCase(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void MakeFolder(const std::string& dir) {
  // A room's parent exists: one mkdir is the usual case.
  if (::mkdir(dir.c_str(), kPrivateFolderMode) == 0) return;
  // The error thrown here carries the errno left by ForceDirectories, not the one left by mkdir.
  if (!ForceDirectories(dir, kPrivateFolderMode)) ThrowErrno("Không thể tạo thư mục \"" + dir + "\"");
}

// Gives the other spelling of an input file in the room: a hard link to the
// copy, or a copy where links are not possible.
void AddSpelling(const std::string& room, const std::string& copied, const std::string& spelling) {
  // For example, when the set name is already "data.inp", its lower-case spelling needs nothing.
  if (spelling == copied) return;
  const std::string target = JoinPath(room, spelling);
  const std::string source = JoinPath(room, copied);
  // A hard link makes both names one file, so a write through either name shows under both.
  if (::link(source.c_str(), target.c_str()) == 0) return;
  // A spelling already there (two inputs that differ only in case).
  if (errno == EEXIST && DeleteOnce(target) && ::link(source.c_str(), target.c_str()) == 0) return;
  // Reached when linking fails, even after the old name was removed, so the spelling then gets a
  // separate copy.
  CopyFileOrFail(JoinPath(room, copied), room, spelling);
}

// Gives the program the execute permission wherever it has read
// permission: a prebuilt program may arrive without it (an archive, a
// Windows machine), and the kernel's refusal would not be the program's.
void MakeExecutable(const std::string& program) {
  // lstat does not follow links, so a symbolic link, or anything other than a regular file, is
  // left as it is.
  struct stat st{};
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The owner always gets execute; group and others get it where they have read, because S_IRGRP
  // >> 2 is S_IXGRP and S_IROTH >> 2 is S_IXOTH. For example, mode 0644 becomes 0755.
  const mode_t mode = (st.st_mode & 07777) | S_IXUSR | ((st.st_mode & (S_IRGRP | S_IROTH)) >> 2);
  // chmod runs only when the mode actually changes.
  if (mode != (st.st_mode & 07777) && ::chmod(program.c_str(), mode) != 0)
    ThrowErrno("Không đặt được quyền chạy cho \"" + program + "\"");
}

}  // namespace

std::vector<std::string> FileNameList(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // The added bar ends the last item like all the others, so the loop needs no separate tail case.
  // For example, " a.inp | |b.inp" gives "a.inp" and "b.inp", and an empty list gives nothing.
  const std::string text = list + "|";
  for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    std::string item = Trimmed(text.substr(start, bar - start));
    if (!item.empty()) names.push_back(std::move(item));
    start = bar + 1;
  }
  return names;
}

std::string FirstFileName(const std::string& list) {
  std::vector<std::string> names = FileNameList(list);
  return names.empty() ? std::string() : names.front();
}

TJudgeWorkspace::TJudgeWorkspace(std::string contest_house, TRecoveryJournal* journal)
    : FContestHouse(std::move(contest_house)), FJournal(journal) {}

TJudgeWorkspace::~TJudgeWorkspace() {
  // If this deletion fails, the folder still exists, so its journal entry is kept for the next
  // start to clean up.
  if (!WorkDir.empty()) DeleteSilently(WorkDir);
  ForgetRemovedFolders();
}

void TJudgeWorkspace::MakeWorkDir() {
  // The entry is recorded before mkdir, so a crash between the two still leaves a record of the
  // folder.
  if (FJournal) FJournalled.emplace_back(WorkDir, FJournal->RecordFolder(WorkDir));
  MakeFolder(WorkDir);
}

void TJudgeWorkspace::ForgetRemovedFolders() noexcept {
  std::vector<uint64_t> gone;
  // Removes the pairs whose folder is gone, collecting their entry numbers for a single Forget
  // call.
  std::erase_if(FJournalled, [&gone](const std::pair<std::string, uint64_t>& folder) {
    if (PathExists(folder.first)) return false;
    gone.push_back(folder.second);
    return true;
  });
  if (FJournal) FJournal->Forget(gone);
}

void TJudgeWorkspace::DeleteSilently(const std::string& dir) { (void)DeleteOnce(dir); }

void TJudgeWorkspace::PrepareWorkDir(bool fresh) {
  if (FContestHouse.empty()) throw Error("Chưa đặt thư mục làm việc của trình chấm (ContestHouse)");
  ForgetRemovedFolders();
  if (!PathExists(FContestHouse)) MakeFolder(FContestHouse);
  WorkDir = JoinPath(FContestHouse, kWorkSpaceName);
  // With fresh, a leftover workspace is deleted. While it survives, random names such as
  // ZelkorWorkSpace12345 are tried until one is free.
  if (fresh && PathExists(WorkDir)) {
    (void)DeletePath(WorkDir);
    while (PathExists(WorkDir))
      WorkDir = JoinPath(FContestHouse, kWorkSpaceName + std::to_string(Random(2147483647)));
  }
  // An existing workspace is reused as it is, with no journal entry and no file-system check.
  if (PathExists(WorkDir)) return;
  MakeWorkDir();
  WorkOnNTFS = VolumeKeepsAcls(WorkDir);
}

std::string TJudgeWorkspace::PrepareRoom(const char* word, bool fresh) {
  PrepareWorkDir(false);
  // The number is not checked against existing rooms. Without fresh, a room whose name is already
  // taken is returned as it is.
  std::string dir = JoinPath(WorkDir, word + std::to_string(Random(65535)));
  if (fresh && PathExists(dir)) DeleteOrFail(dir);
  if (!PathExists(dir)) MakeFolder(dir);
  return dir;
}

void TJudgeWorkspace::PrepareWaitRoom(bool fresh) { WaitRoomDir = PrepareRoom("WaitRoom", fresh); }

void TJudgeWorkspace::PrepareContestRoom(bool fresh) { ContestRoomDir = PrepareRoom("ContestRoom", fresh); }

void TJudgeWorkspace::CopySubmission(const std::string& contestant_dir, std::vector<std::string>& notes) {
  // One budget is shared by all archives of this contestant folder, so their sizes add up against
  // UnpackLimit.
  TUnpackBudget budget{UnpackLimit, 0};
  for (const TFindData& file : FindFiles(contestant_dir, ffFiles | ffFullPaths, "*")) {
    // A .zip marked as a reparse point is not unpacked; it is handed to CopyFileOrFail instead.
    if (EndsWithNoCase(file.Name, ".zip") && (file.Attr & faReparsePoint) == 0)
      UnpackSubmission(file.Name, WaitRoomDir, budget, notes);
    else
      CopyFileOrFail(file.Name, WaitRoomDir);
  }
}

void TJudgeWorkspace::CopyInputs(const TExamInfo& exam, const TTestInfo& test) {
  const std::string test_dir = test.Dir();
  for (const std::string& name : FileNameList(exam.InputFile)) {
    // The set spelling is the usual one; other spellings need a search.
    std::string source = JoinPath(test_dir, name);
    if (!PathExists(source)) {
      // When no other spelling is found either, source keeps the set spelling, so the copy fails
      // on that name.
      const std::string found = FindFileNoCase(test_dir, name);
      if (!found.empty()) source = JoinPath(test_dir, found);
    }
    // The copy always takes the set spelling, whatever the spelling of the file found in the test
    // folder.
    CopyFileOrFail(source, ContestRoomDir, name);
    // Lower case first, then upper; a name with no letters gives its own spelling twice, and both
    // calls return early.
    AddSpelling(ContestRoomDir, name, ChangeCase(name, false));
    AddSpelling(ContestRoomDir, name, ChangeCase(name, true));
  }
}

std::vector<std::string> TJudgeWorkspace::ProgramFiles(const std::string& file) const {
  std::vector<std::string> files{file};
  if (EndsWithNoCase(file, ".class")) {
    // Six characters drop ".class": "Main.class" gives the mask "Main$*.CLASS".
    const std::string mask = file.substr(0, file.size() - 6) + "$*.CLASS";
    for (const TFindData& inner : FindFiles(WaitRoomDir, ffFiles, mask)) files.push_back(inner.Name);
  }
  return files;
}

void TJudgeWorkspace::CopyProgram(const std::vector<std::string>& files) {
  for (const std::string& name : files) CopyFileOrFail(JoinPath(WaitRoomDir, name), ContestRoomDir);
  // Only the first file, the program itself, is made executable; the other files keep their modes.
  if (!files.empty()) MakeExecutable(JoinPath(ContestRoomDir, files.front()));
}

}  // namespace zelkor
