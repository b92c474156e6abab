// The contest file: what a save writes, what a load gives back, and every
// way either can end early without losing the contest file or unpacking
// outside the unpacking folder.
#include "common/contest_info.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/env_config.h"
#include "common/zip_reader.h"
#include "common/zip_writer.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Records what an operation shows, and cancels at the n-th question.
class TRecordingProgress : public IProgress {
 public:
  // With the default of -1, CancelRequested never answers true, because the question count starts
  // at 1 and only grows. With n, it answers true only at the n-th question; later questions answer
  // false again.
  explicit TRecordingProgress(int cancel_at = -1) : cancel_at_(cancel_at) {}

  void Show() override { events.push_back("show"); }
  void Close() override { events.push_back("close"); }
  void SetCaption(const std::string& text) override { events.push_back("caption:" + text); }
  void SetSubCaption(const std::string& text) override {
    sub_captions.push_back(text);
    // The hook lets a test act at the moment an entry's name is shown, before the save reads that
    // entry; InterruptedSaveKeepsTheOldFile uses it to delete a source file mid-save.
    if (on_sub_caption) on_sub_caption(text);
  }
  void SetProgressValues(int64_t min, int64_t max, int64_t pos) override {
    events.push_back("range:" + std::to_string(min) + ".." + std::to_string(max) + "@" + std::to_string(pos));
  }
  void SetProgressPos(int64_t pos) override { last_pos = pos; }
  void ClearCancel() override { events.push_back("clear"); }
  // The count is raised before the comparison, so the first question is number 1.
  // TRecordingProgress(3) cancels on the third question, and `questions` ends as the total number
  // asked.
  bool CancelRequested() override { return ++questions == cancel_at_; }

  std::vector<std::string> events;
  std::vector<std::string> sub_captions;
  std::function<void(const std::string&)> on_sub_caption;
  // A value of -1 means SetProgressPos was never called; only the last position is kept, not the
  // sequence.
  int64_t last_pos = -1;
  int questions = 0;

 private:
  int cancel_at_;
};

// Names come back in the order the archive stores them, which the save tests check as the write
// order.
std::vector<std::string> EntryNames(const std::string& file) {
  return TZipReader(file).Names();
}

// A listing must begin with the UTF-8 byte order mark and end every line with CR LF; any tail
// without CR LF fails the check. For example, BOM + "Binh\r\nAn\r\n" gives {"An", "Binh"}, because
// the lines are sorted so listing order does not matter.
std::vector<std::string> Lines(std::string text) {
  std::vector<std::string> lines;
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  text.erase(0, 3);
  for (std::size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2))
    lines.push_back(text.substr(0, end));
  EXPECT_EQ(text, "") << "every line ends in CR LF";
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Reads the entry with libzip directly rather than TZipReader, in 4096-byte chunks. An entry that
// cannot be opened records a failure and yields "". zip_discard closes the read-only archive
// without writing anything.
std::string EntryText(const std::string& archive, const std::string& name) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(za, nullptr);
  zip_file_t* f = zip_fopen(za, name.c_str(), 0);
  EXPECT_NE(f, nullptr) << name;
  std::string text;
  char buffer[4096];
  for (zip_int64_t n; f && (n = zip_fread(f, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  if (f) zip_fclose(f);
  zip_discard(za);
  return text;
}

// Names are collected in the result set's own iteration order, so comparisons also check that
// order.
std::vector<std::string> ContestantNames(const TContestInfo& contest) {
  std::vector<std::string> names;
  for (const TResultC& c : contest.ResultSet()) names.push_back(c.Name());
  return names;
}

class ContestFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: the tests build unpacked paths by string concatenation, e.g.
    // dir_/data/ZelkorContest/. Both contests share this environment, so loads unpack under
    // dir_/data.
    env_.DecompressDir = dir_ / "data/";
    saved_.SetEnvironment(&env_);
    loaded_.SetEnvironment(&env_);
  }

  // Task BAI1 with Settings.cfg and two tests, contestant An with a
  // source, contestant Binh with nothing at all, and a judged result.
  void BuildSample() {
    for (const char* test : {"Test01", "Test02"}) {
      WriteFile(dir_.path() / "tasks/BAI1" / test / "BAI1.INP", std::string("input of ") + test);
      WriteFile(dir_.path() / "tasks/BAI1" / test / "BAI1.OUT", std::string("output of ") + test);
    }
    WriteFile(dir_.path() / "people/An/BAI1.cpp", "int main() { return 0; }\n");
    fs::create_directories(dir_.path() / "people/Binh");
    saved_.ExamSet().SetDir(dir_ / "tasks");
    TExamInfo& bai1 = *saved_.ExamSet().Obj("BAI1");
    bai1.Mark = 2;
    bai1.FileSave();  // Settings.cfg
    bai1.TimeLimit = 3;  // only in memory, so only in Tasks.config
    // A test mark of 0 survives the round trip and is read back through GetActualMark in the load
    // test.
    bai1.Obj("Test02")->Mark = 0;
    saved_.ResultSet().SetDir(dir_ / "people");
    TResultE& result = saved_.ResultSet().Obj("An")->ObjF("BAI1");
    result.state = jsJudged;
    result.ObjF("Test01").Evaluation = 2;
    result.ObjF("Test01").EvaluationText = "Đúng";
    // The task result is scored before the contestant total, so An's Evaluation becomes 2, which
    // the load test expects.
    result.UpdateScore();
    saved_.ResultSet().Obj("An")->UpdateScore();
  }

  std::string File() const { return dir_ / "out/c.contest"; }

  TempDir dir_;
  TEnvConfig env_;
  TContestInfo saved_;
  TContestInfo loaded_;
};

TEST_F(ContestFileTest, SaveWritesEntriesInTheirOrder) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File())) << saved_.LastError();

  const std::vector<std::string> names = EntryNames(File());
  // The 10 entries are five task files, An's one source, and four generated entries. Binh has no
  // files and appears only in ContestantDirectories.txt.
  ASSERT_EQ(names.size(), 10u);
  // The five task files are sorted before comparing because only their group position is fixed,
  // not their order within it. The last five entries are compared in exact order.
  std::vector<std::string> tasks(names.begin(), names.begin() + 5);
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<std::string>{"Tasks/BAI1/Settings.cfg", "Tasks/BAI1/Test01/BAI1.INP",
                                             "Tasks/BAI1/Test01/BAI1.OUT", "Tasks/BAI1/Test02/BAI1.INP",
                                             "Tasks/BAI1/Test02/BAI1.OUT"}));
  EXPECT_EQ(std::vector<std::string>(names.begin() + 5, names.end()),
            (std::vector<std::string>{"Contestants/An/BAI1.cpp", "Tasks.config", "TaskDirectories.txt",
                                      "ContestantDirectories.txt", "Contest.result"}));
  // Task folders are listed with backslash separators, one line per task and per test folder.
  EXPECT_EQ(Lines(EntryText(File(), "TaskDirectories.txt")),
            (std::vector<std::string>{"BAI1", "BAI1\\Test01", "BAI1\\Test02"}));
  EXPECT_EQ(Lines(EntryText(File(), "ContestantDirectories.txt")), (std::vector<std::string>{"An", "Binh"}));
  EXPECT_EQ(EntryText(File(), "Contestants/An/BAI1.cpp"), "int main() { return 0; }\n");

  int code = 0;
  zip_t* za = zip_open(File().c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  // Using rfind with position 0 is a prefix test: the archive comment must start with this text.
  EXPECT_EQ(std::string(zip_get_archive_comment(za, nullptr, 0)).rfind("Contest created on ", 0), 0u);
  zip_discard(za);
}

TEST_F(ContestFileTest, LoadGivesBackTasksSettingsContestantsAndResults) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File())) << saved_.LastError();
  ASSERT_TRUE(loaded_.FileLoad(File())) << loaded_.LastError();

  // Loading unpacks into DecompressDir plus "ZelkorContest/", with tasks and contestants in fixed
  // subfolders.
  const std::string unpacked = dir_ / "data/ZelkorContest/";
  EXPECT_EQ(loaded_.UnpackedDir(), unpacked);
  EXPECT_EQ(loaded_.ExamSet().Dir(), unpacked + "Tasks/");
  EXPECT_EQ(loaded_.ResultSet().Dir(), unpacked + "Contestants/");
  ASSERT_EQ(loaded_.ExamSet().Count(), 1);
  const TExamInfo& bai1 = *loaded_.ExamSet().Obj("BAI1");
  EXPECT_EQ(bai1.Mark, 2);
  // Settings.cfg was written before TimeLimit was set to 3, so the 3 can only come from
  // Tasks.config.
  EXPECT_EQ(bai1.TimeLimit, 3) << "Tasks.config overrides Settings.cfg";
  ASSERT_EQ(bai1.Count(), 2);
  EXPECT_EQ(bai1.Obj("Test02")->GetActualMark(), 0);
  EXPECT_EQ(ReadFile(unpacked + "Tasks/BAI1/Test02/BAI1.OUT"), "output of Test02");

  EXPECT_EQ(ContestantNames(loaded_), (std::vector<std::string>{"An", "Binh"}));
  EXPECT_TRUE(fs::is_directory(unpacked + "Contestants/Binh"));
  const TResultC& an = *loaded_.ResultSet().Obj("An");
  EXPECT_EQ(an.Evaluation, 2);
  EXPECT_EQ(an.Obj("BAI1")->Obj("Test01")->EvaluationText, "Đúng");
  // FileLoad leaves FileName empty.
  EXPECT_EQ(loaded_.FileName(), "") << "the caller sets the file name";
}

TEST_F(ContestFileTest, LinksAreNotStored) {
  BuildSample();
  // Neither the file link nor the folder link may be stored, and the linked folder Etc must not be
  // listed as a contestant.
  fs::create_symlink("/etc/hostname", dir_.path() / "people/An/link.cpp");
  fs::create_directory_symlink("/etc", dir_.path() / "people/Etc");
  ASSERT_TRUE(saved_.FileSave(File())) << saved_.LastError();
  for (const std::string& name : EntryNames(File())) EXPECT_EQ(name.find("link"), std::string::npos) << name;
  EXPECT_EQ(Lines(EntryText(File(), "ContestantDirectories.txt")), (std::vector<std::string>{"An", "Binh"}));
}

TEST_F(ContestFileTest, EmptyContestantFolderAndNoTaskFolder) {
  fs::create_directories(dir_.path() / "people");
  saved_.ResultSet().SetDir(dir_ / "people");
  // No task folder is set, so only the four generated entries are written. TaskDirectories.txt
  // then holds just the byte order mark.
  ASSERT_TRUE(saved_.FileSave(File())) << saved_.LastError();
  EXPECT_EQ(EntryNames(File()), (std::vector<std::string>{"Tasks.config", "TaskDirectories.txt",
                                                          "ContestantDirectories.txt", "Contest.result"}));
  EXPECT_EQ(EntryText(File(), "TaskDirectories.txt"), "\xEF\xBB\xBF");

  // A contestant present before the load must be gone afterwards: loading replaces the contest, it
  // does not merge into it.
  loaded_.ResultSet().ObjF("Stale");
  ASSERT_TRUE(loaded_.FileLoad(File())) << loaded_.LastError();
  EXPECT_EQ(loaded_.ExamSet().Count(), 0);
  EXPECT_EQ(loaded_.ExamSet().Dir(), "");
  EXPECT_EQ(loaded_.ResultSet().Count(), 0);
}

TEST_F(ContestFileTest, ProgressIsShownAndClosed) {
  BuildSample();
  TRecordingProgress save_progress;
  ASSERT_TRUE(saved_.FileSave(File(), save_progress));
  // Save shows the dialog first and clears cancellation after setting the caption and range. Load
  // clears first, before showing anything. Both end with close.
  EXPECT_EQ(save_progress.events, (std::vector<std::string>{"show", "caption:Nén kỳ thi...", "range:0..100@0",
                                                            "clear", "range:0..7@0", "close"}));
  EXPECT_EQ(save_progress.sub_captions.front(), "Tiến trình");
  // Index 0 is the general caption and indices 1 to 5 are the task files, so index 6 is An's
  // source.
  EXPECT_EQ(save_progress.sub_captions[6], "Contestants/An/BAI1.cpp");
  EXPECT_EQ(save_progress.sub_captions.back(), "Ghi kỳ thi...");
  // Save asks once per stored file (six), but its final position is 7, the top of its 0..7 range.
  EXPECT_EQ(save_progress.last_pos, 7);
  EXPECT_EQ(save_progress.questions, 6) << "one question per file";

  TRecordingProgress load_progress;
  ASSERT_TRUE(loaded_.FileLoad(File(), load_progress));
  EXPECT_EQ(load_progress.events, (std::vector<std::string>{"clear", "show", "range:0..100@0",
                                                            "caption:Giải nén kỳ thi...", "range:0..10@0", "close"}));
  EXPECT_EQ(load_progress.sub_captions.front(), "Tiến trình");
  EXPECT_EQ(load_progress.sub_captions.back(), "Nạp kỳ thi...");
  // Load's range top and final position, 10, match the archive's 10 entries.
  EXPECT_EQ(load_progress.last_pos, 10);
}

TEST_F(ContestFileTest, CancelledSaveOfNewFileLeavesNoFile) {
  BuildSample();
  // Cancelling at the third question stops the save partway through the task files. The out folder
  // must then be empty, with no partial or temporary file, and the dialog still closed.
  TRecordingProgress cancel(3);
  EXPECT_FALSE(saved_.FileSave(File(), cancel));
  EXPECT_EQ(saved_.LastError(), kUserCancelled);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
  EXPECT_EQ(cancel.events.back(), "close");
}

// The old contest file survives a save that is cancelled or fails
// half-way, byte for byte, and no partial file is left beside it.
TEST_F(ContestFileTest, InterruptedSaveKeepsTheOldFile) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File()));
  const std::string before = ReadFile(File());
  WriteFile(dir_.path() / "people/An/BAI2.cpp", "new source");

  // After BAI2.cpp is added there are seven files; cancelling at the fourth leaves the earlier
  // contest file untouched.
  TRecordingProgress cancel(4);
  EXPECT_FALSE(saved_.FileSave(File(), cancel));
  EXPECT_EQ(ReadFile(File()), before);

  TRecordingProgress vanish;
  // The source is deleted just as its name is shown, so reading it fails. The error must name the
  // file.
  vanish.on_sub_caption = [&](const std::string& name) {
    if (name == "Contestants/An/BAI2.cpp") fs::remove(dir_.path() / "people/An/BAI2.cpp");
  };
  EXPECT_FALSE(saved_.FileSave(File(), vanish));
  EXPECT_NE(saved_.LastError().find("BAI2.cpp"), std::string::npos) << saved_.LastError();
  EXPECT_EQ(ReadFile(File()), before);
  // Exactly one file remains in out, the old contest file, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()), 1);
}

TEST_F(ContestFileTest, SaveInsideItsOwnTaskFolderLeavesItselfOut) {
  BuildSample();
  const std::string inside = dir_ / "tasks/c.contest";
  ASSERT_TRUE(saved_.FileSave(inside));
  // The second save finds the first c.contest inside the task folder it packs. It must skip it,
  // which keeps the count at 10.
  ASSERT_TRUE(saved_.FileSave(inside)) << saved_.LastError();
  const std::vector<std::string> names = EntryNames(inside);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tasks/c.contest"), 0);
  EXPECT_EQ(names.size(), 10u);
}

TEST_F(ContestFileTest, CancelledLoadLeavesAnEmptyContest) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File()));
  ASSERT_TRUE(loaded_.FileLoad(File()));
  TRecordingProgress cancel(5);
  // This load runs on an already loaded contest. Cancelling at the fifth question leaves both sets
  // empty rather than restoring the earlier contents.
  EXPECT_FALSE(loaded_.FileLoad(File(), cancel));
  EXPECT_EQ(loaded_.LastError(), kUserCancelled);
  EXPECT_EQ(loaded_.ExamSet().Count(), 0);
  EXPECT_EQ(loaded_.ResultSet().Count(), 0);
  EXPECT_EQ(cancel.events.back(), "close");
}

TEST_F(ContestFileTest, MissingFileChangesNothing) {
  BuildSample();
  // A missing file fails before anything is cleared, so the sample's 1 task and 2 contestants
  // stay.
  EXPECT_FALSE(saved_.FileLoad(dir_ / "missing.contest"));
  EXPECT_NE(saved_.LastError(), "");
  EXPECT_EQ(saved_.ExamSet().Count(), 1);
  EXPECT_EQ(saved_.ResultSet().Count(), 2);
}

TEST_F(ContestFileTest, ForeignAndDamagedFilesGiveFalseAndAnEmptyContest) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File()));
  std::string damaged = ReadFile(File());
  // Flips 8 bytes, starting 30 bytes past the first place the entry name appears in the file, by
  // bitwise NOT.
  const std::size_t at = damaged.find("Contestants/An/BAI1.cpp") + 30;
  for (std::size_t i = 0; i < 8; ++i) damaged[at + i] = static_cast<char>(~damaged[at + i]);
  const std::pair<const char*, std::string> cases[] = {
      {"foreign.contest", "This is a text file, not an archive.\n"},
      {"empty.contest", ""},
      {"short.contest", ReadFile(File()).substr(0, 200)},
      {"damaged.contest", damaged},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    WriteFile(dir_.path() / name, content);
    // Each case starts from a successful load, so the checks show that a failed load also empties
    // a previously loaded contest.
    ASSERT_TRUE(loaded_.FileLoad(File()));
    EXPECT_FALSE(loaded_.FileLoad(dir_ / name));
    EXPECT_NE(loaded_.LastError(), "");
    EXPECT_EQ(loaded_.ExamSet().Count(), 0);
    EXPECT_EQ(loaded_.ResultSet().Count(), 0);
  }
}

// An archive written by hand with the given entries.
void WriteArchive(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(fs::path(file).parent_path());
  TZipWriter writer(file);
  // Entries are written exactly as given, so no generated entries exist unless they are listed.
  for (const auto& [name, data] : entries) writer.AddData(name, data);
  ASSERT_TRUE(writer.Commit(nullptr));
}

TEST_F(ContestFileTest, EntryOrListedFolderLeadingOutsideIsRefused) {
  // Three routes out of the unpacking folder: ".." in an entry name, an absolute entry name, and a
  // backslash ".." folder listed in ContestantDirectories.txt. Each must fail with "evil" in the
  // error, create nothing in, beside or above data, and leave no tasks.
  const std::vector<std::pair<std::string, std::string>> archives[] = {
      {{"Tasks/BAI1/Test01/BAI1.INP", "1"}, {"Contestants/../../evil.txt", "evil"}},
      {{"Tasks/BAI1/Test01/BAI1.INP", "1"}, {"/tmp/evil.txt", "evil"}},
      {{"Tasks/BAI1/Test01/BAI1.INP", "1"}, {"ContestantDirectories.txt", "\xEF\xBB\xBF..\\..\\evil\r\n"}},
  };
  for (const auto& entries : archives) {
    SCOPED_TRACE(entries.back().first);
    WriteArchive(File(), entries);
    EXPECT_FALSE(loaded_.FileLoad(File()));
    EXPECT_NE(loaded_.LastError().find("evil"), std::string::npos) << loaded_.LastError();
    EXPECT_FALSE(fs::exists(dir_.path() / "data/evil.txt"));
    EXPECT_FALSE(fs::exists(dir_.path() / "data/evil"));
    EXPECT_FALSE(fs::exists(dir_.path() / "evil"));
    EXPECT_EQ(loaded_.ExamSet().Count(), 0);
  }
}

TEST_F(ContestFileTest, ArchiveWithoutGeneratedEntriesUsesTheFolders) {
  BuildSample();
  // Only the files: the settings come from Settings.cfg, the contestants
  // from the folders, without results; Binh, who has no file, is lost.
  WriteArchive(File(), {{"Tasks/BAI1/Settings.cfg", ReadFile(dir_.path() / "tasks/BAI1/Settings.cfg")},
                        {"Tasks/BAI1/Test01/BAI1.INP", "1"},
                        {"Contestants/An/BAI1.cpp", "x"}});
  ASSERT_TRUE(loaded_.FileLoad(File())) << loaded_.LastError();
  const TExamInfo& bai1 = *loaded_.ExamSet().Obj("BAI1");
  EXPECT_EQ(bai1.Mark, 2);
  // Without Tasks.config, the time limit comes from Settings.cfg, which was saved before it was
  // set to 3.
  EXPECT_EQ(bai1.TimeLimit, 1);
  EXPECT_EQ(ContestantNames(loaded_), std::vector<std::string>{"An"});
  // Without Contest.result, An is found from the folder but has no task results.
  EXPECT_EQ(loaded_.ResultSet().Obj("An")->Count(), 0);
}

TEST_F(ContestFileTest, UnpackingFolderInUseGivesTheNextNumber) {
  BuildSample();
  ASSERT_TRUE(saved_.FileSave(File()));
  ASSERT_TRUE(loaded_.FileLoad(File()));
  // Reloading the same file reuses ZelkorContest/ instead of taking a new number.
  ASSERT_TRUE(loaded_.FileLoad(File()));
  EXPECT_EQ(loaded_.UnpackedDir(), dir_ / "data/ZelkorContest/") << "the old folder is reused";

  // A contest file kept inside the unpacking folder must not be deleted
  // with it: that folder counts as in use.
  const std::string inside = dir_ / "data/ZelkorContest/kept.contest";
  fs::copy_file(File(), inside);
  ASSERT_TRUE(loaded_.FileLoad(inside)) << loaded_.LastError();
  // Because the source file sits inside ZelkorContest/, that folder counts as in use, so the next
  // number, ZelkorContest1/, is taken and the kept file survives.
  EXPECT_EQ(loaded_.UnpackedDir(), dir_ / "data/ZelkorContest1/");
  EXPECT_TRUE(fs::exists(inside));
  EXPECT_EQ(loaded_.ExamSet().Count(), 1);
}

TEST_F(ContestFileTest, ResetEmptiesBothSetsAndForgetsTheFile) {
  BuildSample();
  saved_.SetFileName("x.contest");
  int reloads = 0;
  saved_.ExamSet().OnLoaded = [&](TExamSet&) { ++reloads; };
  saved_.ResultSet().OnLoaded = [&](TResultSet&) { ++reloads; };
  // Reset empties both sets and clears the task folder and the file name. It calls each set's
  // OnLoaded once, which gives the count of 2.
  saved_.Reset();
  EXPECT_EQ(saved_.ExamSet().Count(), 0);
  EXPECT_EQ(saved_.ResultSet().Count(), 0);
  EXPECT_EQ(saved_.ExamSet().Dir(), "");
  EXPECT_EQ(saved_.FileName(), "");
  EXPECT_EQ(reloads, 2);
}

TEST(ContestComment, NamesTheTimeOfSaving) {
  // Time 0 is the start of 1970 in UTC and the last hours of 1969 in zones west of it. Either way,
  // "19" appears in the date.
  const std::string comment = ContestComment(0);
  EXPECT_EQ(comment.rfind("Contest created on ", 0), 0u);
  EXPECT_NE(comment.find("  "), std::string::npos) << "two spaces between date and time";
  EXPECT_NE(comment.find("19"), std::string::npos) << comment;
}

}  // namespace
}  // namespace zelkor
