// The judge's workspace: folder names and lifetimes, staging of the
// contestant's files (ZIP archives included, hostile ones too), the test's
// inputs in their letter-case spellings, and moving programs with their
// Java inner classes.
#include "judge/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/exam_set.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// One entry of a ZIP archive built by a test.
struct TEntry {
  // Path of the entry inside the archive, written as UTF-8.
  std::string name;
  // File contents; for a link entry, the link's target.
  std::string data;
  // Marks the entry as a Unix symbolic link.
  bool link = false;
  // Adds a folder entry instead of a file, and data is ignored.
  bool folder = false;
};

// Writes a ZIP archive at file, creating its parent folder first, and reports any libzip failure
// as a test failure.
void MakeZip(const std::string& file, const std::vector<TEntry>& entries) {
  fs::create_directories(fs::path(file).parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const TEntry& entry : entries) {
    if (entry.folder) {
      ASSERT_GE(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // With freep set to 0, libzip neither copies nor frees the buffer and reads it only at
    // zip_close. entries must therefore live until the archive is closed, which holds within this
    // call.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    if (entry.link) {
      // The Unix file mode sits in the high 16 bits of the external attributes; S_IFLNK marks the
      // entry as a symbolic link.
      ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                0);
    }
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Puts the notes one per line, for failure messages and substring searches.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Items are split on "|", trimmed of blanks and tabs, and empty items are skipped. "|  b.inp |
// c.inp" gives "b.inp" as the first item and {"b.inp", "c.inp"} as the list; blank-only or empty
// text gives "" and no items.
TEST(FirstFileNameTest, TakesFirstNonBlankItemTrimmed) {
  const struct {
    std::string list;
    std::string first;
    std::vector<std::string> all;
  } cases[] = {
      {"BAI.INP", "BAI.INP", {"BAI.INP"}},
      {"a.inp|b.inp", "a.inp", {"a.inp", "b.inp"}},
      {"|  b.inp | c.inp", "b.inp", {"b.inp", "c.inp"}},
      {" | \t |", "", {}},
      {"", "", {}},
      {"x.out||  y.out  |", "x.out", {"x.out", "y.out"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstFileName(c.list), c.first) << c.list;
    EXPECT_EQ(FileNameList(c.list), c.all) << c.list;
  }
}

// A workspace in a contest house whose path holds blanks and Vietnamese
// letters, as teachers' folders do.
class WorkspaceTest : public ::testing::Test {
 protected:
  // house_ has no trailing slash, but the workspace is given one. Passing true makes
  // PrepareWorkDir empty any earlier work folder, as FreshWorkDirRemovesLeftovers checks.
  void SetUp() override {
    house_ = tmp_ / "nhà thi đấu/phòng 1";
    workspace_ = std::make_unique<TJudgeWorkspace>(house_ + "/");
    workspace_->PrepareWorkDir(true);
    workspace_->PrepareWaitRoom(true);
  }

  TempDir tmp_;
  std::string house_;
  std::unique_ptr<TJudgeWorkspace> workspace_;
};

// The work folder has a fixed name under the house. The wait room and contest room get numeric
// suffixes, the contest room's at most 65534, and the contest room has mode 0700, owner only.
TEST_F(WorkspaceTest, FoldersAreNamedAndPrivate) {
  EXPECT_EQ(workspace_->WorkDir, house_ + "/ZelkorWorkSpace");
  EXPECT_TRUE(fs::is_directory(workspace_->WorkDir));
  EXPECT_TRUE(std::regex_match(workspace_->WaitRoomDir, std::regex(".*/ZelkorWorkSpace/WaitRoom[0-9]+")));
  workspace_->PrepareContestRoom(true);
  const std::smatch::string_type room = workspace_->ContestRoomDir;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(room, match, std::regex(".*/ZelkorWorkSpace/ContestRoom([0-9]+)")));
  EXPECT_LE(std::stoi(match[1]), 65534);
  struct stat st {};
  ASSERT_EQ(::stat(workspace_->ContestRoomDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A second workspace in the same house gets the same work folder and, once prepared, deletes what
// was left there.
TEST_F(WorkspaceTest, FreshWorkDirRemovesLeftovers) {
  WriteFile(workspace_->WorkDir + "/WaitRoom7/old.cpp", "left over");
  TJudgeWorkspace again(house_ + "/");
  again.PrepareWorkDir(true);
  EXPECT_EQ(again.WorkDir, workspace_->WorkDir);
  EXPECT_FALSE(fs::exists(again.WorkDir + "/WaitRoom7"));
  EXPECT_TRUE(fs::is_directory(again.WorkDir));
}

// Destroying the workspace removes its work folder but leaves the house.
TEST_F(WorkspaceTest, DestructionDeletesTheWorkDir) {
  const std::string dir = workspace_->WorkDir;
  workspace_.reset();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::is_directory(house_));
}

TEST_F(WorkspaceTest, CopySubmissionCopiesFilesAndUnpacksArchivesWithFolders) {
  // The contestant folder has blanks and Vietnamese letters, and the archive's extension is upper
  // case, so archives must be found in any letter case.
  const std::string contestant = tmp_ / "bài làm/Nguyễn Văn An";
  WriteFile(contestant + "/notes.txt", "hello");
  MakeZip(contestant + "/Bai Lam.ZIP", {{"src/", "", false, true},
                                        {"BAI1.cpp", "int main(){}"},
                                        {"src/util.h", "#pragma once"}});
  std::vector<std::string> notes;
  // Plain files are copied to the wait room, archives are unpacked there instead of copied, and
  // each problem adds one line to notes.
  workspace_->CopySubmission(contestant, notes);
  const std::string wait = workspace_->WaitRoomDir;
  EXPECT_EQ(ReadFile(wait + "/notes.txt"), "hello");
  EXPECT_EQ(ReadFile(wait + "/BAI1.cpp"), "int main(){}");
  EXPECT_EQ(ReadFile(wait + "/src/util.h"), "#pragma once");
  EXPECT_FALSE(fs::exists(wait + "/Bai Lam.ZIP")) << "the archive itself is not copied";
  EXPECT_TRUE(notes.empty()) << Joined(notes);
}

TEST_F(WorkspaceTest, HostileArchiveEntriesAreSkippedWithANote) {
  const std::string contestant = tmp_ / "contestants/mallory";
  // Entries that leave the wait room through ".." or an absolute path, and a symbolic link entry,
  // must each be skipped with one note, while the plain entry still arrives.
  MakeZip(contestant + "/evil.zip", {{"../escaped.txt", "up"},
                                     {"a/../../escaped2.txt", "up"},
                                     {"/tmp/zelkor-absolute-escape.txt", "abs"},
                                     {"link", "/etc/passwd", true},
                                     {"BAI1.c", "int main(){return 0;}"}});
  std::vector<std::string> notes;
  workspace_->CopySubmission(contestant, notes);
  const std::string wait = workspace_->WaitRoomDir;
  EXPECT_EQ(ReadFile(wait + "/BAI1.c"), "int main(){return 0;}") << "harmless entries still arrive";
  // Checks where each path would land: the parent folders reached by "..", and the absolute path
  // both outside and inside the wait room.
  EXPECT_FALSE(fs::exists(fs::path(wait).parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(fs::path(wait).parent_path().parent_path() / "escaped2.txt"));
  EXPECT_FALSE(fs::exists("/tmp/zelkor-absolute-escape.txt"));
  EXPECT_FALSE(fs::exists(wait + "/tmp/zelkor-absolute-escape.txt"));
  EXPECT_FALSE(fs::is_symlink(wait + "/link"));
  EXPECT_FALSE(fs::exists(wait + "/link"));
  ASSERT_EQ(notes.size(), 4u) << Joined(notes);
  const std::string text = Joined(notes);
  // Each skipped entry must be named somewhere in the notes.
  for (const char* name : {"../escaped.txt", "a/../../escaped2.txt", "/tmp/zelkor-absolute-escape.txt", "\"link\""})
    EXPECT_NE(text.find(name), std::string::npos) << name << " in\n" << text;
}

TEST_F(WorkspaceTest, ArchiveBombIsCappedAndTheRestSkipped) {
  const std::string contestant = tmp_ / "contestants/bomber";
  // 4 << 20 is 4 MiB of zeros, which compresses small but unpacks far past the 1 << 20 (1 MiB)
  // limit set below.
  const std::string zeros(4 << 20, '\0');
  MakeZip(contestant + "/bomb.zip", {{"small.c", "int main(){}"}, {"big1.bin", zeros}, {"after.c", "late"}});
  // small.c fits within the limit; big1.bin would pass it. big1.bin and every entry after it,
  // after.c included, are skipped with one note naming big1.bin.
  workspace_->UnpackLimit = 1 << 20;
  std::vector<std::string> notes;
  workspace_->CopySubmission(contestant, notes);
  const std::string wait = workspace_->WaitRoomDir;
  EXPECT_EQ(ReadFile(wait + "/small.c"), "int main(){}");
  EXPECT_FALSE(fs::exists(wait + "/big1.bin"));
  EXPECT_FALSE(fs::exists(wait + "/after.c"));
  uintmax_t total = 0;
  // Adds up the sizes of all regular files unpacked in the wait room, which must stay within the
  // limit.
  for (const auto& entry : fs::recursive_directory_iterator(wait)) total += entry.is_regular_file() ? entry.file_size() : 0;
  EXPECT_LE(total, 1u << 20);
  ASSERT_EQ(notes.size(), 1u) << Joined(notes);
  EXPECT_NE(notes[0].find("big1.bin"), std::string::npos) << notes[0];
}

TEST_F(WorkspaceTest, DamagedArchiveIsSkippedAndOtherFilesArrive) {
  const std::string contestant = tmp_ / "contestants/binh";
  // The file begins with the ZIP signature but is no valid archive. It must add one note and must
  // not stop the other file from being copied.
  WriteFile(contestant + "/broken.zip", "PK\x03\x04 this is not an archive");
  WriteFile(contestant + "/BAI1.py", "print(1)");
  std::vector<std::string> notes;
  workspace_->CopySubmission(contestant, notes);
  EXPECT_EQ(ReadFile(workspace_->WaitRoomDir + "/BAI1.py"), "print(1)");
  EXPECT_EQ(notes.size(), 1u) << Joined(notes);
}

// A task folder with one test, whose input files are spelt in other cases.
class InputStagingTest : public WorkspaceTest {
 protected:
  // The test folder holds "A.INP" and "data.txt", while the task's input list spells the names
  // differently.
  void SetUp() override {
    WorkspaceTest::SetUp();
    tasks_ = tmp_ / "đề thi";
    WriteFile(tasks_ + "/Bài Một/Test 01/A.INP", "first");
    WriteFile(tasks_ + "/Bài Một/Test 01/data.txt", "second");
    // The task must be found by name once the tasks folder is set.
    exams_.SetDir(tasks_);
    ASSERT_NE(exams_.Obj("Bài Một"), nullptr);
    workspace_->PrepareContestRoom(true);
  }

  TExamInfo& Exam() { return *exams_.Obj("Bài Một"); }
  TTestInfo& Test() { return *Exam().Obj("Test 01"); }

  std::string tasks_;
  TExamSet exams_;
};

TEST_F(InputStagingTest, TwoInputFilesArriveUnderEverySpelling) {
  // The list follows the FileNameList rules. Each name is found in the test folder whatever its
  // case and staged under the listed spelling, in lower case and in upper case: "Data.Txt" gives
  // "Data.Txt", "data.txt" and "DATA.TXT", while "a.inp" gives only two names.
  Exam().InputFile = "| a.inp |Data.Txt";
  workspace_->CopyInputs(Exam(), Test());
  const std::string room = workspace_->ContestRoomDir;
  for (const char* name : {"a.inp", "A.INP"}) EXPECT_EQ(ReadFile(room + "/" + name), "first") << name;
  for (const char* name : {"Data.Txt", "data.txt", "DATA.TXT"}) EXPECT_EQ(ReadFile(room + "/" + name), "second") << name;
  // The spellings are one file, as on a case-insensitive system.
  WriteFile(room + "/a.inp", "changed");
  // A write through one name is seen through another, so the spellings share one file in the room,
  // and that file is apart from the test's own.
  EXPECT_EQ(ReadFile(room + "/A.INP"), "changed");
  EXPECT_EQ(ReadFile(Test().Dir() + "/A.INP"), "first") << "the test's own file is untouched";
}

TEST_F(InputStagingTest, MissingInputFileRaises) {
  // Retries are cut to two attempts 1 ms apart so the failure comes quickly, and the old settings
  // are restored afterwards.
  const TRetrySettings saved = SetRetrySettings({.Attempts = 2, .Delay = std::chrono::milliseconds(1)});
  Exam().InputFile = "A.INP|missing.inp";
  // One missing name in the input list makes CopyInputs throw Error.
  EXPECT_THROW(workspace_->CopyInputs(Exam(), Test()), Error);
  SetRetrySettings(saved);
}

// For a .class program, the files are the named class, listed first, plus its "BAI$" inner
// classes. Other classes and other extensions of the same base name are left out, and any other
// program is just its own file.
TEST_F(WorkspaceTest, ProgramFilesOfAClassAreItsInnerClasses) {
  const std::string wait = workspace_->WaitRoomDir;
  for (const char* name : {"BAI.class", "BAI$1.class", "BAI$Node.class", "Other.class", "BAI.java", "BAI.exe"})
    WriteFile(wait + "/" + name, name);
  std::vector<std::string> files = workspace_->ProgramFiles("BAI.class");
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), "BAI.class");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"BAI$1.class", "BAI$Node.class", "BAI.class"}));
  EXPECT_EQ(workspace_->ProgramFiles("BAI.exe"), std::vector<std::string>{"BAI.exe"});
}

// The copies in the room are the run's to change; the waiting folder keeps
// the program as the compiler made it.
TEST_F(WorkspaceTest, CopiedProgramIsExecutableAndLeavesTheWaitingFolderAlone) {
  const std::string wait = workspace_->WaitRoomDir;
  WriteFile(wait + "/BAI.exe", "program");
  WriteFile(wait + "/BAI$1.class", "inner");
  // The program is readable by owner and group and has no execute bits.
  fs::permissions(wait + "/BAI.exe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  workspace_->PrepareContestRoom(true);
  const std::string room = workspace_->ContestRoomDir;
  // CopyProgram copies each named file from the wait room into the contest room.
  workspace_->CopyProgram({"BAI.exe", "BAI$1.class"});
  const fs::perms perms = fs::status(room + "/BAI.exe").permissions();
  // Execute is added for each class that can already read: owner and group, not others.
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::group_exec, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::others_exec, fs::perms::none) << "no right is given that reading lacks";
  EXPECT_NE(fs::status(room + "/BAI.exe").type(), fs::file_type::symlink);
  // A single hard link shows the room file is a separate copy, so the append and removal below
  // cannot reach the wait room.
  EXPECT_EQ(fs::hard_link_count(room + "/BAI.exe"), 1u) << "a real copy, never a link";
  {
    std::ofstream(room + "/BAI.exe", std::ios::app) << " rewritten";
  }
  fs::remove(room + "/BAI$1.class");
  EXPECT_EQ(ReadFile(wait + "/BAI.exe"), "program");
  EXPECT_EQ(ReadFile(wait + "/BAI$1.class"), "inner");
}

TEST_F(WorkspaceTest, CopyingAMissingProgramRaises) {
  // One attempt with a 1 ms delay makes the failure immediate; the old settings are restored
  // afterwards.
  const TRetrySettings saved = SetRetrySettings({.Attempts = 1, .Delay = std::chrono::milliseconds(1)});
  workspace_->PrepareContestRoom(true);
  // A program missing from the wait room makes CopyProgram throw Error.
  EXPECT_THROW(workspace_->CopyProgram({"none.exe"}), Error);
  SetRetrySettings(saved);
}

}  // namespace
}  // namespace zelkor
