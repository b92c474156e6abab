// The evaluators Zelkor ships, called as the grader calls them: loaded from
// ~Judgers/ beside the program into the evaluator set, given a contest room
// and a test folder, scored on tables of output/answer pairs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "judge/checker.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Verdict;
using testing::WriteFile;

// Names of the shipped evaluators, used as keys in the installed evaluator set.
constexpr char kTokens[] = "compare.so";
constexpr char kLines[] = "compare_lines.so";
constexpr char kNoCase[] = "compare_nocase.so";
constexpr char kReals[] = "compare_reals.so";
constexpr char kExternal[] = "external_checker.so";

// A contest room and a test folder of the task BAI.
class Room {
 public:
  // The folder names contain non-ASCII letters and spaces, so every evaluator also has to handle
  // UTF-8 paths. The test folder is "Test 01" under "Đề bài/BAI".
  Room() : room_(dir_.path() / "phòng thi"), test_(dir_.path() / "Đề bài" / "BAI" / "Test 01") {
    fs::create_directories(room_);
    fs::create_directories(test_);
  }
  fs::path room() const { return room_; }
  fs::path test() const { return test_; }
  // Output writes the contestant's file into the room, and Answer writes the expected answer into
  // the test folder. Tests usually give both the same name.
  void Output(const std::string& name, const std::string& content) const {
    WriteFile(room_ / name, content);
  }
  void Answer(const std::string& name, const std::string& content) const {
    WriteFile(test_ / name, content);
  }
  // outputs is the task's output-file list, which can hold several names separated by '|'. "BAI"
  // is the task name that appears in the error text for an empty list.
  Verdict Judge(const std::string& evaluator, const std::string& outputs = "BAI.OUT") const {
    return testing::JudgeWithInstalled(evaluator, room_, test_, outputs, "BAI");
  }

 private:
  // dir_ is declared before room_ and test_, so it is constructed first. This order is required
  // because their initialisers call dir_.path().
  TempDir dir_;
  fs::path room_;
  fs::path test_;
};

TEST(ShippedEvaluatorsTest, AllAreInstalledAndTokenComparisonComesFirst) {
  const TCheckerSet& set = testing::InstalledCheckers();
  std::vector<std::string> names;
  // Names are collected in the set's index order, so the first entry is the one a new task would
  // take.
  for (int i = 0; i < set.Count(); ++i) names.push_back(set.ObjI(i)->Name());
  for (const char* name : {kTokens, kLines, kNoCase, kReals, kExternal}) {
    EXPECT_NE(set.Obj(name), nullptr) << name;
  }
  ASSERT_FALSE(names.empty());
  // A new task takes the first evaluator in name order.
  EXPECT_EQ(names.front(), kTokens);
}

// One output/answer pair through one evaluator.
struct PairCase {
  // label is used only to name the case in test output. fraction is the expected score from 0 to
  // 1, and text is the exact message expected.
  const char* label;
  const char* evaluator;
  std::string output;
  std::string answer;
  double fraction;
  std::string text;
};

// Makes gtest print a failing parameter by its label rather than by the raw bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.label; }

class PairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairTest, ScoresAndExplains) {
  const PairCase& c = GetParam();
  Room room;
  room.Output("BAI.OUT", c.output);
  room.Answer("BAI.OUT", c.answer);
  // Both files are named BAI.OUT, the default output list, so only the content is under test.
  const Verdict verdict = room.Judge(c.evaluator);
  EXPECT_EQ(verdict.fraction, c.fraction);
  EXPECT_EQ(verdict.text, c.text);
}

// A token long enough to be shortened in the verdict text.
const std::string k100a(100, 'a');

INSTANTIATE_TEST_SUITE_P(
    Tokens, PairTest,
    ::testing::Values(
        PairCase{"same", kTokens, "1 2\n3\n", "1 2\n3\n", 1, "Đúng"},
        PairCase{"white space ignored", kTokens, "  1\t\t2\r\n\n\n3", "1 2\n3\n", 1, "Đúng"},
        PairCase{"both empty", kTokens, "", "\n", 1, "Đúng"},
        PairCase{"byte-order mark of a Windows editor", kTokens, "5 6", "\xEF\xBB\xBF" "5\r\n6", 1,
                 "Đúng"},
        PairCase{"differ", kTokens, "1 2\n4\n", "1 2\n3\n", 0,
                 "Sai ở dòng 2, từ thứ 1: đọc được \"4\", cần \"3\""},
        PairCase{"place on the line", kTokens, "\n\n7 8 9", "7 8 10", 0,
                 "Sai ở dòng 3, từ thứ 3: đọc được \"9\", cần \"10\""},
        PairCase{"prefix of the answer", kTokens, "12", "123", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"12\", cần \"123\""},
        PairCase{"case matters", kTokens, "YES", "yes", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"YES\", cần \"yes\""},
        PairCase{"output ends early", kTokens, "1 2", "1 2\n3", 0,
                 "Thiếu dữ liệu: tệp output đã hết, cần \"3\" (dòng 2 của đáp án)"},
        PairCase{"empty output", kTokens, "", "5", 0,
                 "Thiếu dữ liệu: tệp output đã hết, cần \"5\" (dòng 1 của đáp án)"},
        PairCase{"extra data", kTokens, "1 2 9\n", "1 2\n", 0,
                 "Thừa dữ liệu ở dòng 1, từ thứ 3: đọc được \"9\", đáp án đã hết"},
        PairCase{"long token cut around the difference", kTokens, k100a + "b", k100a + "c", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"…aaaaaaaaaaaaaaaab\", cần "
                 "\"…aaaaaaaaaaaaaaaac\""},
        PairCase{"long token cut at the end", kTokens, "x" + k100a, "y", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…\", "
                 "cần \"y\""},
        PairCase{"control bytes escaped", kTokens, std::string("a\x01\x00z", 4), "az", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"a\\x01\\x00z\", cần \"az\""},
        PairCase{"Vietnamese", kTokens, "Hà Nội", "Hà Nọi", 0,
                 "Sai ở dòng 1, từ thứ 2: đọc được \"Nội\", cần \"Nọi\""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Lines, PairTest,
    ::testing::Values(
        PairCase{"trailing blanks, CR LF and trailing empty lines", kLines,
                 "1 2  \r\n3\t\r\n\r\n  \n", "1 2\n3", 1, "Đúng"},
        PairCase{"no final line break on either", kLines, "a\nb", "a\nb", 1, "Đúng"},
        PairCase{"byte-order mark not shown", kLines, "\xEF\xBB\xBF" "x y\n", "\xEF\xBB\xBF" "x  y\n", 0,
                 "Sai ở dòng 1: đọc được \"x y\", cần \"x  y\""},
        PairCase{"final line break on one", kLines, "a\nb\n", "a\nb", 1, "Đúng"},
        PairCase{"trailing tab against trailing space", kLines, "x\t \n", "x \t\n", 1, "Đúng"},
        PairCase{"blanks inside a line count", kLines, "1  2\n", "1 2\n", 0,
                 "Sai ở dòng 1: đọc được \"1  2\", cần \"1 2\""},
        PairCase{"tab inside a line", kLines, "1\t2\n", "1 2\n", 0,
                 "Sai ở dòng 1: đọc được \"1\\t2\", cần \"1 2\""},
        PairCase{"leading blanks count", kLines, " 1\n", "1\n", 0,
                 "Sai ở dòng 1: đọc được \" 1\", cần \"1\""},
        PairCase{"empty line inside counts", kLines, "1\n\n2\n", "1\n2\n", 0,
                 "Sai ở dòng 2: đọc được \"\", cần \"2\""},
        PairCase{"line ends early", kLines, "abc\n", "abcd\n", 0,
                 "Sai ở dòng 1: đọc được \"abc\", cần \"abcd\""},
        PairCase{"blank then text against end of line", kLines, "ab x\n", "ab\n", 0,
                 "Sai ở dòng 1: đọc được \"ab x\", cần \"ab\""},
        PairCase{"missing line", kLines, "1\n", "1\n\n2\n", 0,
                 "Thiếu dòng 3: tệp output đã hết, cần \"2\""},
        PairCase{"extra line", kLines, "1\n2  \n", "1\n", 0,
                 "Thừa dòng 2: đọc được \"2\", đáp án đã hết"},
        PairCase{"long line cut on both sides", kLines,
                 std::string(60, '-') + "X" + std::string(60, '-') + "\n",
                 std::string(60, '-') + "Y" + std::string(60, '-') + "\n", 0,
                 "Sai ở dòng 1: đọc được \"…----------------X-------------------------------…\", "
                 "cần \"…----------------Y-------------------------------…\""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Case-insensitive tokens. Letter case is folded beyond ASCII, including Vietnamese, Greek and
// Cyrillic, but accents still count. A malformed UTF-8 byte equals only the same byte and is shown
// as \xNN.
INSTANTIATE_TEST_SUITE_P(
    IgnoringCase, PairTest,
    ::testing::Values(
        PairCase{"ASCII", kNoCase, "YES\nNo", "yes no", 1, "Đúng"},
        PairCase{"Vietnamese capitals", kNoCase, "ĐÚNG HỌC SINH Ư Ơ", "đúng học sinh ư ơ", 1,
                 "Đúng"},
        PairCase{"letters sharing their first bytes", kNoCase, "ẠẶ", "ạặ", 1, "Đúng"},
        PairCase{"other letters", kNoCase, "ΑΒΓ ПРИВЕТ", "αβγ привет", 1, "Đúng"},
        PairCase{"different words", kNoCase, "Yes", "no", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"Yes\", cần \"no\""},
        PairCase{"accent matters", kNoCase, "HOC", "học", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"HOC\", cần \"học\""},
        PairCase{"malformed bytes only equal themselves", kNoCase, "a\xC3", "A\xC3", 1, "Đúng"},
        PairCase{"malformed against a letter", kNoCase, "a\xC3", "a\xC4", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"a\\xC3\", cần \"a\\xC4\""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Numeric tokens are compared with 1e-6 tolerance, inclusive. When the values are large the
// tolerance is relative: 1000000.9 differs by 9e-7 of the answer and passes, while 1000002 differs
// by 2e-6 and fails. nan equals nan, infinities compare by sign, and those spellings ignore letter
// case. Other words, and forms such as "1,5", are compared exactly as text.
INSTANTIATE_TEST_SUITE_P(
    Reals, PairTest,
    ::testing::Values(
        PairCase{"within 1e-6", kReals, "1.0000009 2", "1 2.0", 1, "Đúng"},
        PairCase{"exactly 1e-6 away", kReals, "1.000001", "1", 1, "Đúng"},
        PairCase{"too far", kReals, "1.0000021", "1", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"1.0000021\", cần \"1\""},
        PairCase{"relative error", kReals, "1000000.9", "1000000", 1, "Đúng"},
        PairCase{"relative error too large", kReals, "1000002", "1000000", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"1000002\", cần \"1000000\""},
        PairCase{"written forms", kReals, "1e3 -0 .5 +2 3.", "1000 0 0.5 2 3", 1, "Đúng"},
        PairCase{"words exact", kReals, "Case 1.0000001", "Case 1", 1, "Đúng"},
        PairCase{"word case matters", kReals, "case", "Case", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"case\", cần \"Case\""},
        PairCase{"comma is not a decimal point", kReals, "1,5", "1.5", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"1,5\", cần \"1.5\""},
        PairCase{"nan equals nan", kReals, "nan", "nan", 1, "Đúng"},
        PairCase{"a number is not nan", kReals, "0", "nan", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"0\", cần \"nan\""},
        PairCase{"nan is not a number", kReals, "nan", "0", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"nan\", cần \"0\""},
        PairCase{"non-finite values in any letter case", kReals, "NaN -INF Inf +inf -nan NAN",
                 "nan -inf INF Infinity nan -Nan", 1, "Đúng"},
        PairCase{"infinities of opposite signs", kReals, "1 -inf", "1 inf", 0,
                 "Sai ở dòng 1, từ thứ 2: đọc được \"-inf\", cần \"inf\""},
        PairCase{"a large number is not infinity", kReals, "1e308", "inf", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"1e308\", cần \"inf\""},
        PairCase{"infinity is not a large number", kReals, "Inf", "1e308", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"Inf\", cần \"1e308\""},
        PairCase{"infinity is not nan", kReals, "inf", "nan", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"inf\", cần \"nan\""},
        PairCase{"other words stay words", kReals, "infinit nana", "INFINIT nana", 0,
                 "Sai ở dòng 1, từ thứ 1: đọc được \"infinit\", cần \"INFINIT\""},
        PairCase{"extra number", kReals, "1.5 2", "1.5", 0,
                 "Thừa dữ liệu ở dòng 1, từ thứ 2: đọc được \"2\", đáp án đã hết"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Finding the files, whatever evaluator compares them.
class FilesTest : public ::testing::TestWithParam<const char*> {};

// The list is split at '|' and blanks around each name are trimmed. Every file has to match. A
// wrong file's message is prefixed with its name, and a missing file is named in the message.
TEST_P(FilesTest, SeveralOutputFilesMustAllMatch) {
  Room room;
  room.Answer("A.OUT", "1\n");
  room.Answer("B.OUT", "2\n");
  room.Output("A.OUT", "1\n");
  room.Output("B.OUT", "2\n");
  Verdict verdict = room.Judge(GetParam(), " A.OUT | B.OUT ");
  EXPECT_EQ(verdict.fraction, 1);
  EXPECT_EQ(verdict.text, "Đúng");

  room.Output("B.OUT", "3\n");
  verdict = room.Judge(GetParam(), "A.OUT|B.OUT");
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text.rfind("B.OUT: Sai ở dòng 1", 0), 0u) << verdict.text;

  fs::remove(room.room() / "B.OUT");
  verdict = room.Judge(GetParam(), "A.OUT|B.OUT");
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, "Không tìm thấy tệp output: B.OUT");
}

// Names are looked up ignoring letter case on both sides, so "Bai.Out" in the room and "bai.out"
// in the test folder both stand for BAI.OUT.
TEST_P(FilesTest, FilesAreFoundWhateverTheirLetterCase) {
  Room room;
  room.Answer("bai.out", "42\n");
  room.Output("Bai.Out", "42\n");
  const Verdict verdict = room.Judge(GetParam(), "BAI.OUT");
  EXPECT_EQ(verdict.fraction, 1);
  EXPECT_EQ(verdict.text, "Đúng");
}

TEST_P(FilesTest, MissingFilesScoreNothing) {
  Room room;
  room.Answer("BAI.OUT", "1\n");
  Verdict verdict = room.Judge(GetParam());
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, "Không tìm thấy tệp output: BAI.OUT");
}

// A task without its expected answer, or without a declared output file, is
// the task's fault: the evaluator fails instead of giving the output 0.
TEST_P(FilesTest, FaultsOfTheTaskFailTheEvaluator) {
  // A missing answer file, or an output list of blanks only, gives a NaN fraction rather than 0.
  // This is how the evaluator reports its own failure.
  Room room;
  room.Output("BAI.OUT", "1\n");
  Verdict verdict = room.Judge(GetParam());
  EXPECT_TRUE(std::isnan(verdict.fraction)) << verdict.fraction;
  EXPECT_EQ(verdict.text, "Không tìm thấy tệp đáp án: BAI.OUT");

  room.Answer("BAI.OUT", "1\n");
  verdict = room.Judge(GetParam(), " | ");
  EXPECT_TRUE(std::isnan(verdict.fraction)) << verdict.fraction;
  EXPECT_EQ(verdict.text, "Bài \"BAI\" chưa khai báo tệp output");
}

// A contestant's program may leave anything under the output's name: a
// link to the expected answer would earn full marks, a named pipe would
// hang the grader. Neither is opened.
TEST_P(FilesTest, OutputThatIsNotARegularFileIsRefused) {
  // The same message is expected for a symbolic link, a named pipe and a folder. None of them is
  // opened, so the pipe cannot block the test.
  const std::string refused =
      "Tệp output không hợp lệ (liên kết, thư mục hoặc tệp đặc biệt): BAI.OUT";
  Room room;
  room.Answer("BAI.OUT", "1\n");
  fs::create_symlink(room.test() / "BAI.OUT", room.room() / "BAI.OUT");
  Verdict verdict = room.Judge(GetParam());
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, refused);

  fs::remove(room.room() / "BAI.OUT");
  // The link is refused even when it is found through the case-insensitive lookup under another
  // spelling.
  fs::create_symlink(room.test() / "BAI.OUT", room.room() / "bai.out");
  verdict = room.Judge(GetParam());
  EXPECT_EQ(verdict.text, refused) << "found through its other spelling";

  fs::remove(room.room() / "bai.out");
  ASSERT_EQ(mkfifo((room.room() / "BAI.OUT").c_str(), 0600), 0);
  verdict = room.Judge(GetParam());
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, refused);

  fs::remove(room.room() / "BAI.OUT");
  fs::create_directory(room.room() / "BAI.OUT");
  verdict = room.Judge(GetParam());
  EXPECT_EQ(verdict.text, refused);
}

// The external checker is left out, since these tests are about the comparators.
INSTANTIATE_TEST_SUITE_P(Comparators, FilesTest,
                         ::testing::Values(kTokens, kLines, kNoCase, kReals),
                         [](const auto& info) {
                           // Test names are the evaluator file names without their extension, for
                           // example "compare_lines".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// Outputs far larger than any buffer: a file of about 50 MB, written in
// pieces, compared against a copy that differs only in its very last line.
class HugeFileTest : public ::testing::Test {
 protected:
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build runs unoptimised and checks every byte it touches:
  // about 10 MB, still ten times the read buffer.
  static constexpr long kLineCount = 700'000;
#else
  // Line count of the full build. Each line holds two numbers, giving about 50 MB.
  static constexpr long kLineCount = 3'500'000;
#endif

  // Both large files are written once and shared by every test in the suite. They differ only in
  // the final line, "4" against "5".
  static void SetUpTestSuite() {
    dir_ = new Room();
    Write(dir_->room() / "BAI.OUT", "4\n");
    Write(dir_->test() / "BAI.OUT", "5\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // kLineCount lines of two numbers, then `last`.
  static void Write(const fs::path& file, const std::string& last) {
    // The file is opened in binary mode, so the bytes written are exactly those of the chunk, with
    // LF line ends.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string chunk;
    for (long i = 0; i < kLineCount; ++i) {
      chunk += std::to_string(i * 7919 % 1000003) + ' ' + std::to_string(i) + '\n';
      // The chunk is flushed once it passes 64 KiB, so the test process never holds the whole file
      // in memory and its own peak stays small.
      if (chunk.size() > (1 << 16)) {
        ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), out), chunk.size());
        chunk.clear();
      }
    }
    // The last line comes after kLineCount numbered lines, so its line number is kLineCount + 1.
    chunk += last;
    ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), out), chunk.size());
    ASSERT_EQ(std::fclose(out), 0);
  }

  // ru_maxrss is the process's peak resident size, reported in KiB on Linux. It only grows, so a
  // difference between two readings bounds the growth in between.
  static long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite, so the temporary folder lasts for
  // the whole suite.
  static Room* dir_;
};

Room* HugeFileTest::dir_ = nullptr;

TEST_F(HugeFileTest, StreamsToTheLastLineWithoutHoldingTheFile) {
  // Requires the file to be at least 12 bytes per line on average, so it is far larger than any
  // read buffer.
  ASSERT_GT(fs::file_size(dir_->room() / "BAI.OUT"), static_cast<uintmax_t>(kLineCount) * 12);
  const long before = PeakResidentKiB();
  const std::string last = std::to_string(kLineCount + 1);
  // The three token evaluators report the first difference as word 1 of the last line.
  for (const char* evaluator : {kTokens, kNoCase, kReals}) {
    const Verdict verdict = dir_->Judge(evaluator);
    EXPECT_EQ(verdict.fraction, 0) << evaluator;
    EXPECT_EQ(verdict.text, "Sai ở dòng " + last + ", từ thứ 1: đọc được \"4\", cần \"5\"")
        << evaluator;
  }
  const Verdict verdict = dir_->Judge(kLines);
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, "Sai ở dòng " + last + ": đọc được \"4\", cần \"5\"");
  // Two files of 50 MB went through; the process grew by little more than
  // its two read buffers. The sanitizer build's own bookkeeping (shadow
  // memory, freed blocks held back) grows the process by as much as the
  // small file it reads, so the figure says nothing there.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(PeakResidentKiB() - before, 24 * 1024);
#else
  (void)before;
#endif
}

// A single 5 MiB token larger than the read buffer. The output has no final line end and the
// answer does, and all four evaluators accept that. Changing only the last digit then gives a
// verdict showing a window that ends at that digit.
TEST_F(HugeFileTest, OneTokenLargerThanTheBuffer) {
  Room room;
  const std::string big(5 << 20, '7');
  room.Output("BAI.OUT", big + "1");
  room.Answer("BAI.OUT", big + "1\n");
  for (const char* evaluator : {kTokens, kNoCase, kReals, kLines}) {
    EXPECT_EQ(room.Judge(evaluator).fraction, 1) << evaluator;
  }
  room.Output("BAI.OUT", big + "2");
  const Verdict verdict = room.Judge(kTokens);
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, "Sai ở dòng 1, từ thứ 1: đọc được \"…77777777777777772\", cần "
                          "\"…77777777777777771\"");
}

}  // namespace
}  // namespace zelkor
