/*
 * Tests the submission-file helpers against real folders in a temporary directory. It covers
 * scanning a submission folder, matching a task's files, naming and moving old files into a
 * history folder, moving a new submission into a contestant's folder, and naming and writing
 * result logs. Arrival order is forced by setting file times, and failures are provoked by putting
 * a plain file where a folder must go. The fixture cuts retries to one immediate attempt, so each
 * failing case throws at once instead of waiting.
 */
#include "submit/submit_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using zelkor::testing::ReadFile;
using zelkor::testing::TempDir;
using zelkor::testing::WriteFile;

// Gives a file a last-write time `offset` seconds from now; times in the
// future decide the arrival order whatever the creation times are.
void SetWriteTime(const fs::path& file, int offset) {
  // Both the access and the modification time get the same value; a positive offset puts the write
  // time after the creation time, so the write time is the one that counts.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += offset;
  times[1] = times[0];
  // AT_SYMLINK_NOFOLLOW changes a link's own times rather than its target's. A failing ASSERT here
  // ends only this helper, not the calling test.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

// The names are sorted so that comparisons do not depend on directory order; a missing folder
// gives an empty list.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Retries that fail at once, so failure cases do not wait.
class SubmitFilesTest : public ::testing::Test {
 protected:
  SubmitFilesTest() {
    TRetrySettings fast;
    fast.Attempts = 1;
    fast.Delay = std::chrono::milliseconds(0);
    // The previous settings are kept so that the destructor can put them back for later tests.
    saved_ = SetRetrySettings(fast);
  }
  ~SubmitFilesTest() override { SetRetrySettings(saved_); }

  TempDir dir_;
  TRetrySettings saved_;
};

TEST_F(SubmitFilesTest, ScanListsAcceptableSubmissionsOldestFirst) {
  const fs::path submit = dir_.path() / "submit";
  WriteFile(submit / "[binh][BAI2].pas", "newest");
  WriteFile(submit / "12_[an][BAI1].cpp", "oldest");
  WriteFile(submit / "[AN][bai1].cpp", "middle");
  // The offsets of 10, 20 and 30 seconds run in an order unlike the writing order, so the expected
  // order 12_..., [AN][bai1], [binh] can only come from the times.
  SetWriteTime(submit / "[binh][BAI2].pas", 30);
  SetWriteTime(submit / "12_[an][BAI1].cpp", 10);
  SetWriteTime(submit / "[AN][bai1].cpp", 20);
  // Never listed: logs, bad or unsafe names, sub-folders and what is in
  // them, links, folders that look like submissions.
  WriteFile(submit / "[an][BAI1].log", "");
  // The log extension is refused in any letter case.
  WriteFile(submit / "[an][BAI1].LOG", "");
  WriteFile(submit / "[an].cpp", "");
  // "[..]" as the contestant here and as the task on the next line is an unsafe name, so both
  // files are skipped even though each has two bracket pairs.
  WriteFile(submit / "[..][BAI1].cpp", "");
  WriteFile(submit / "[a][..].cpp", "");
  // Files inside Logs and sub are not listed: the scan does not go into sub-folders.
  WriteFile(submit / "Logs/[an][BAI1].cpp", "");
  WriteFile(submit / "sub/[an][BAI1].cpp", "");
  fs::create_directory(submit / "[an][BAI3].cpp");
  // A link is not listed even though its name has the shape of a submission.
  fs::create_symlink("/etc/passwd", submit / "[an][BAI4].cpp");

  const std::vector<TSubmitRec> found = ScanSubmissionDir(submit.string());
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].FileName, "12_[an][BAI1].cpp");
  EXPECT_EQ(found[1].FileName, "[AN][bai1].cpp");
  EXPECT_EQ(found[2].FileName, "[binh][BAI2].pas");
  // Dir keeps the trailing slash, so Dir + FileName is the full path; Other holds the text before
  // the contestant's pair.
  EXPECT_EQ(found[0].Dir, submit.string() + "/");
  EXPECT_EQ(found[0].Other, "12_");
  EXPECT_EQ(found[2].CName, "binh");
  EXPECT_EQ(found[2].EName, "BAI2");
  EXPECT_EQ(found[2].Ext, ".pas");
  // The scan leaves everything where it was.
  EXPECT_TRUE(fs::exists(submit / "[..][BAI1].cpp"));
  EXPECT_TRUE(fs::exists(submit / "[an][BAI1].LOG"));
}

TEST_F(SubmitFilesTest, ScanOfAMissingFolderIsEmpty) {
  EXPECT_TRUE(ScanSubmissionDir((dir_.path() / "nothing").string()).empty());
}

TEST_F(SubmitFilesTest, ScanOrderIsTheLaterOfCreationAndLastWrite) {
  const fs::path submit = dir_.path() / "submit";
  WriteFile(submit / "[first][T].cpp", "");
  // The pause gives the second file a later creation time than the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile(submit / "[second][T].cpp", "");
  SetWriteTime(submit / "[second][T].cpp", -100000);  // an old time kept by a copying tool
  // With a write time 100000 seconds in the past, only the creation time can put the second file
  // after the first.
  const std::vector<TSubmitRec> found = ScanSubmissionDir(submit.string());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].CName, "first");  // the second one arrived later, whatever its write time says
  EXPECT_EQ(found[1].CName, "second");
}

TEST(SubmitFiles, TaskFileNamesMatchTheTaskWithAnyExtension) {
  struct Case {
    const char* file;
    const char* task;
    bool match;
  } cases[] = {
      {"BAI1.cpp", "BAI1", true},   {"bai1.PAS", "BAI1", true}, {"BAI1", "BAI1", true},
      {"BAI1.tar.gz", "bai1", true}, {"BAI10.cpp", "BAI1", false}, {"BAI.cpp", "BAI1", false},
      {"xBAI1.cpp", "BAI1", false}, {"BÀI1.cpp", "bài1", false},  // only a..z ignore case
      {"BÀI1.cpp", "BÀI1", true},   {"*.cpp", "*", true},          {"BAI1.cpp", "*", false},
  };
  // The part of the name before the first dot must equal the task, with only ASCII letters
  // compared without case: BAI1.tar.gz matches bai1, but BAI10.cpp does not. "*" is compared
  // literally, not as a pattern.
  for (const Case& c : cases) EXPECT_EQ(IsTaskFileName(c.file, c.task), c.match) << c.file << " " << c.task;
}

TEST(SubmitFiles, HistoryNameOfTheExample) {
  tm t{};
  // tm_mon counts from 0, so 7 is August; tm_isdst = -1 lets mktime decide daylight saving itself,
  // making the arrival 10:30 local time on that day.
  t.tm_year = 2019 - 1900, t.tm_mon = 7, t.tm_mday = 17, t.tm_hour = 10, t.tm_min = 30, t.tm_isdst = -1;
  const TFileTime arrival{static_cast<int64_t>(mktime(&t)), 0};
  // The first 17 digits are the given year, month, day, hour, minute, second and millisecond run
  // together (2019 08 17 10 30 05 123). The 15 digits after the underscore come from the arrival
  // time, followed by the bracketed contestant and task and then the extension. Nothing is added
  // when the extension is empty.
  EXPECT_EQ(HistoryName({2019, 8, 17, 10, 30, 5, 123}, arrival, "an", "BAI1", ".cpp"),
            "20190817103005123_063701721000000[an][BAI1].cpp");
  EXPECT_EQ(HistoryName({2019, 8, 17, 10, 30, 5, 123}, arrival, "an", "BAI1", ""),
            "20190817103005123_063701721000000[an][BAI1]");
}

TEST_F(SubmitFilesTest, ArchiveMovesEveryFileOfTheTaskIntoHistory) {
  const fs::path an = dir_.path() / "an";
  WriteFile(an / "BAI1.cpp", "cpp");
  WriteFile(an / "bai1.PAS", "pas");
  WriteFile(an / "BAI1", "bare");
  WriteFile(an / "BAI10.cpp", "other task");
  WriteFile(an / "notes.txt", "notes");
  fs::create_directory(an / "BAI1.d");  // a folder is not a file of the task
  // The task is given as "bai1" while the files are spelled BAI1, bai1 and BAI1, so matching must
  // ignore letter case.
  ArchiveOldSubmissions(an.string(), "an", "bai1");

  EXPECT_EQ(Names(an), (std::vector<std::string>{"$History", "BAI1.d", "BAI10.cpp", "notes.txt"}));
  const std::vector<std::string> history = Names(an / "$History");
  ASSERT_EQ(history.size(), 3u);
  // The history names carry the task as it was passed ("bai1"), while each file keeps its own
  // extension, .PAS included, or none at all.
  const std::regex shape(R"(\d{17}_\d{15}\[an\]\[bai1\](\.cpp|\.PAS|))");
  std::vector<std::string> contents;
  for (const std::string& name : history) {
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
    contents.push_back(ReadFile(an / "$History" / name));
  }
  // The contents are sorted because the history names, and so the listing order, depend on file
  // times.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"bare", "cpp", "pas"}));
}

TEST_F(SubmitFilesTest, ArchiveKeepsTwoFilesOfTheSameTimeAndExtension) {
  const fs::path an = dir_.path() / "an";
  WriteFile(an / "BAI1.cpp", "upper");
  WriteFile(an / "bai1.cpp", "lower");
  // Both files get the same write time and extension, and the task is passed once for both, so
  // their history names could coincide. Both contents surviving shows that one is not written over
  // the other.
  SetWriteTime(an / "BAI1.cpp", 1000);
  SetWriteTime(an / "bai1.cpp", 1000);
  ArchiveOldSubmissions(an.string(), "an", "BAI1");
  std::vector<std::string> contents;
  for (const std::string& name : Names(an / "$History")) contents.push_back(ReadFile(an / "$History" / name));
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"lower", "upper"}));
}

TEST_F(SubmitFilesTest, ArchiveWithNothingToMoveMakesNoHistoryFolder) {
  const fs::path an = dir_.path() / "an";
  WriteFile(an / "BAI2.cpp", "");
  // A folder holding only another task's file gets no history folder, and a missing contestant
  // folder is not created.
  ArchiveOldSubmissions(an.string(), "an", "BAI1");
  EXPECT_FALSE(fs::exists(an / "$History"));
  ArchiveOldSubmissions((dir_.path() / "missing").string(), "x", "BAI1");
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

TEST_F(SubmitFilesTest, ArchiveFailureRaisesAndKeepsTheFile) {
  const fs::path an = dir_.path() / "an";
  WriteFile(an / "BAI1.cpp", "keep me");
  // A plain file named $History keeps the history folder from being made.
  WriteFile(an / "$History", "a file where the folder should be");
  EXPECT_THROW(ArchiveOldSubmissions(an.string(), "an", "BAI1"), Error);
  // After the throw, the file to archive is still in place and unchanged.
  EXPECT_EQ(ReadFile(an / "BAI1.cpp"), "keep me");
}

TEST_F(SubmitFilesTest, AcceptMovesTheFileUnderTheTaskNameAsSubmitted) {
  const fs::path submit = dir_.path() / "submit";
  const fs::path an = dir_.path() / "contestants/an";
  WriteFile(submit / "[AN][bai1].cpp", "new");
  WriteFile(an / "bai1.cpp", "old");
  // The target name is the task as spelled in the submission plus its extension, so the file lands
  // on bai1.cpp and replaces the old content.
  AcceptSubmission(ParseSubmitName((submit / "[AN][bai1].cpp").string()), an.string());
  EXPECT_EQ(ReadFile(an / "bai1.cpp"), "new");
  EXPECT_FALSE(fs::exists(submit / "[AN][bai1].cpp"));

  WriteFile(submit / "[binh][BAI2]", "no extension");
  const fs::path binh = dir_.path() / "contestants/binh";  // not there yet
  // A missing contestant folder is created, and a submission without an extension is stored under
  // the bare task name.
  AcceptSubmission(ParseSubmitName((submit / "[binh][BAI2]").string()), binh.string());
  EXPECT_EQ(ReadFile(binh / "BAI2"), "no extension");
}

TEST_F(SubmitFilesTest, AcceptFailureRaisesAndLeavesTheSubmission) {
  const fs::path submit = dir_.path() / "submit";
  WriteFile(submit / "[an][BAI1].cpp", "x");
  WriteFile(dir_.path() / "blocker", "a file where the contestant folder should be");
  // The contestant folder path names a plain file, so the move fails.
  EXPECT_THROW(AcceptSubmission(ParseSubmitName((submit / "[an][BAI1].cpp").string()),
                                (dir_.path() / "blocker").string()),
               Error);
  EXPECT_TRUE(fs::exists(submit / "[an][BAI1].cpp"));
}

TEST_F(SubmitFilesTest, MakeLogNameKeepsTheExtensionAndRemovesAnOldLog) {
  const fs::path logs = dir_.path() / "Logs";
  fs::create_directory(logs);
  // The log name is the submission's full file name plus .log, and the same name comes back
  // whether or not an old log existed.
  EXPECT_EQ(MakeLogName(logs.string(), "[an][BAI1].cpp"), "[an][BAI1].cpp.log");
  WriteFile(logs / "[an][BAI1].cpp.log", "old result");
  EXPECT_EQ(MakeLogName(logs.string(), "[an][BAI1].cpp"), "[an][BAI1].cpp.log");
  EXPECT_FALSE(fs::exists(logs / "[an][BAI1].cpp.log"));
  // Even a non-empty folder with the log's name is removed.
  WriteFile(logs / "[an][BAI1].cpp.log/inside", "a folder in the way is removed too");
  EXPECT_EQ(MakeLogName(logs.string(), "[an][BAI1].cpp"), "[an][BAI1].cpp.log");
  EXPECT_FALSE(fs::exists(logs / "[an][BAI1].cpp.log"));
}

TEST_F(SubmitFilesTest, LogIsUtf8WithMarkAndCrLfAfterEveryLine) {
  const fs::path logs = dir_.path() / "Logs";
  fs::create_directory(logs);
  WriteFile(logs / "x.log", "older log");
  // The log starts with the UTF-8 byte order mark, and every line ends with CR LF. A \n, a \r\n or
  // a lone \r inside an entry each end a line, and an empty entry gives an empty line. The older
  // x.log is replaced.
  WriteSubmissionLog(logs.string(), "x.log", {"an‣BAI1: 7,50", "line one\nline two\r\nthree\rfour", "", "last"});
  EXPECT_EQ(ReadFile(logs / "x.log"),
            "\xEF\xBB\xBF"
            "an‣BAI1: 7,50\r\nline one\r\nline two\r\nthree\r\nfour\r\n\r\nlast\r\n");
  EXPECT_EQ(Names(logs), (std::vector<std::string>{"x.log"}));  // no .tmp left

  // With no lines at all, the file still gets the mark.
  WriteSubmissionLog(logs.string(), "empty.log", {});
  EXPECT_EQ(ReadFile(logs / "empty.log"), "\xEF\xBB\xBF");
}

TEST_F(SubmitFilesTest, LogIsNeverWrittenThroughALinkInPlaceOfTheTemporaryFile) {
  const fs::path logs = dir_.path() / "Logs";
  fs::create_directory(logs);
  WriteFile(dir_.path() / "victim", "precious");
  // A link named like the temporary file points outside the logs folder.
  fs::create_symlink(dir_.path() / "victim", logs / "x.log.tmp");
  WriteSubmissionLog(logs.string(), "x.log", {"result"});
  // The link's target stays unchanged, and the log still appears under its own name.
  EXPECT_EQ(ReadFile(dir_.path() / "victim"), "precious");
  EXPECT_EQ(ReadFile(logs / "x.log"), "\xEF\xBB\xBFresult\r\n");
}

TEST_F(SubmitFilesTest, LogWriteFailureRaises) {
  // A missing logs folder is not created; the write throws instead.
  EXPECT_THROW(WriteSubmissionLog((dir_.path() / "no-logs").string(), "x.log", {"result"}), Error);
}

}  // namespace
}  // namespace zelkor
