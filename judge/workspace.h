#pragma once
// The judge's workspace: the folders a batch compiles and runs in, and the
// file staging between them. Nothing is ever compiled or run in a
// contestant's folder or a task's folder.
//
//   <ContestHouse>/ZelkorWorkSpace              one per batch (a numbered
//                                               variant when a leftover one
//                                               cannot be removed)
//     WaitRoom<0..65534>                        one per contestant/task pair:
//                                               the contestant's files, the
//                                               compiled program between tests
//     ContestRoom<0..65534>                     one per test: the program, the
//                                               test's inputs, what it writes
//
// Folders are created private to the grader (mode 0700). The security mode,
// when on, opens exactly what the security account needs around each run;
// without it the programs run as the grader itself.
//
// Every workspace folder this object makes is noted in the recovery journal
// before it is made and dropped from it once the folder is gone, so that
// the next start removes a workspace that a dying grader left behind. The
// rooms lie inside it and go with it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelkor {

class TExamInfo;
class TTestInfo;
class TRecoveryJournal;
[[nodiscard]] TRecoveryJournal& ProcessJournal();

// Bytes a contestant's ZIP archives may unpack to in one waiting folder,
// all archives together; entries beyond it are skipped with a note.
inline constexpr uint64_t kSubmissionUnpackLimit = 64ULL << 20;

// The first item of a '|'-separated file list that is not empty after
// trimming blanks, trimmed; empty when there is none.
[[nodiscard]] std::string FirstFileName(const std::string& list);

// The items of a '|'-separated file list, trimmed, blank items left out.
[[nodiscard]] std::vector<std::string> FileNameList(const std::string& list);

class TJudgeWorkspace {
 public:
  // `contest_house` is the folder the workspace lies in (created with its
  // parents when missing); `journal` notes the workspace folders (none: not
  // noted). Nothing is created yet.
  explicit TJudgeWorkspace(std::string contest_house, TRecoveryJournal* journal = &ProcessJournal());
  // Deletes the workspace folder with one silent attempt.
  ~TJudgeWorkspace();
  TJudgeWorkspace(const TJudgeWorkspace&) = delete;
  TJudgeWorkspace& operator=(const TJudgeWorkspace&) = delete;

  // Sets WorkDir and creates it when missing. With fresh, a leftover folder
  // is deleted first, and when it resists, a numbered name is taken.
  // Throws Error when the contest house or the folder cannot be created.
  void PrepareWorkDir(bool fresh);
  // A new waiting folder / contest room with a random number in its name;
  // with fresh, a leftover folder of the same name is removed first
  // (DeleteOrFail). Throws Error when it cannot be made.
  void PrepareWaitRoom(bool fresh);
  void PrepareContestRoom(bool fresh);

  // Brings every file of the contestant's folder into the waiting folder;
  // ZIP archives (any letter case of ".zip") are unpacked with their
  // folders instead of copied. Entries that would leave the waiting folder
  // (absolute names, "..", links) and entries past the unpack limit are
  // skipped, and a damaged archive is skipped from where it fails; each
  // such skip adds a line to `notes` for the compile log. A file that
  // cannot be copied throws Error.
  void CopySubmission(const std::string& contestant_dir, std::vector<std::string>& notes);

  // Copies each input file of the task's list from the test's folder into
  // the contest room, found in the test folder whatever its letter case,
  // under the set spelling and its all-lower and all-upper spellings (one
  // copy; the other spellings are hard links to it, so they behave as one
  // file as on a case-insensitive system). A missing file throws Error.
  void CopyInputs(const TExamInfo& exam, const TTestInfo& test);

  // The files of the program `file` of the waiting folder when no compiler
  // said otherwise: the file itself first and, for a ".class" file, its
  // inner classes Name$*.class.
  [[nodiscard]] std::vector<std::string> ProgramFiles(const std::string& file) const;
  // Copies the program's files (names in the waiting folder, the program
  // first) into the contest room; the program gets the execute permission.
  // Real copies, never links: whatever a run does to them (rewriting,
  // renaming over, deleting) leaves the waiting folder's files as the
  // compiler made them, so every test starts from the same program.
  // Throws Error when a copy fails.
  void CopyProgram(const std::vector<std::string>& files);

  // Deletes a folder with one silent attempt (also WorkDir).
  static void DeleteSilently(const std::string& dir);

  const std::string& ContestHouse() const { return FContestHouse; }
  std::string WorkDir;
  std::string WaitRoomDir;
  std::string ContestRoomDir;
  // The workspace's file system keeps owners and permissions per file.
  bool WorkOnNTFS = false;

  // Bytes ZIP archives may unpack to per waiting folder (tests lower it).
  uint64_t UnpackLimit = kSubmissionUnpackLimit;

 private:
  [[nodiscard]] std::string PrepareRoom(const char* word, bool fresh);
  // Notes the workspace folder in the journal, then makes it.
  void MakeWorkDir();
  // Drops the journal's notes of workspace folders that are gone.
  void ForgetRemovedFolders() noexcept;

  std::string FContestHouse;
  TRecoveryJournal* FJournal;
  std::vector<std::pair<std::string, uint64_t>> FJournalled;  // folder, entry
};

}  // namespace zelkor
