// The comparison code inside the shipped evaluators, below the plug-in
// interface: the same verdicts whatever the buffer size and wherever the
// buffer boundaries fall, and the number rule of the real-number evaluator.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "judgers/support/case_fold.h"
#include "judgers/support/line_compare.h"
#include "judgers/support/output_files.h"
#include "judgers/support/real_number.h"
#include "judgers/support/text_stream.h"
#include "judgers/support/token_compare.h"
#include "tests/test_support.h"

namespace zelkor::judgers {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Selects the comparison that Compare runs: the three token rules map to TokenRule values passed
// to CompareTokens, and kLines goes to CompareLines.
enum class Rule { kTokens, kNoCase, kReals, kLines };

// One boundary case: output and answer are the file contents written after the shared pad line,
// and label is only for messages.
struct StreamCase {
  const char* label;
  Rule rule;
  std::string output;
  std::string answer;
};

// gtest calls this when printing a parameter, so failure messages show the short label instead of
// long strings with multibyte letters.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

// Throws on a failed open so the test stops with the path, and hands the descriptor to UniqueFd,
// which the stream then holds; both streams get the same name.
TextStream Open(const std::string& path, size_t buffer_size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return TextStream(UniqueFd(fd), "BAI.OUT", buffer_size);
}

// Both files are opened anew on every call, so each comparison starts at byte zero with the
// requested buffer size; output is passed first and answer second.
Comparison Compare(Rule rule, const std::string& output, const std::string& answer,
                   size_t buffer_size) {
  TextStream out = Open(output, buffer_size);
  TextStream ans = Open(answer, buffer_size);
  switch (rule) {
    case Rule::kTokens:
      return CompareTokens(out, ans, TokenRule::kExact);
    case Rule::kNoCase:
      return CompareTokens(out, ans, TokenRule::kIgnoreCase);
    case Rule::kReals:
      return CompareTokens(out, ans, TokenRule::kReal);
    case Rule::kLines:
      return CompareLines(out, ans);
  }
  // Reached only if rule holds a value outside the enumerators; it returns a value-initialized
  // Comparison.
  return {};
}

class BoundaryTest : public ::testing::TestWithParam<StreamCase> {};

// Every case is shifted across the end of the smallest buffer one byte at a
// time, by a first line of varying length in both files; the verdict and its
// text must equal those of a buffer that holds everything.
TEST_P(BoundaryTest, SameVerdictWhereverTheBufferEnds) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const std::string output = dir / "out";
  const std::string answer = dir / "ans";
  const size_t small = TextStream::kMinBufferSize;
  // The first line takes pad + 1 bytes, so the case text starts 39 bytes before the end of a
  // kMinBufferSize buffer and ends up 9 bytes past it; with pad = small - 1 the newline is byte
  // small - 1 and the case starts exactly at the boundary. kMinBufferSize must be at least 40 for
  // the subtraction.
  for (size_t pad = small - 40; pad <= small + 8; ++pad) {
    // The same line goes in both files, so it matches under every rule and only the case text
    // decides the verdict.
    const std::string first_line = std::string(pad, 'p') + "\n";
    WriteFile(output, first_line + c.output);
    WriteFile(answer, first_line + c.answer);
    // The full-size result is the reference; the test never checks it against a fixed verdict,
    // only that the small buffer agrees with it, text included.
    const Comparison whole = Compare(c.rule, output, answer, TextStream::kDefaultBufferSize);
    const Comparison pieces = Compare(c.rule, output, answer, small);
    EXPECT_EQ(pieces.same, whole.same) << "first line of " << pad << " bytes";
    EXPECT_EQ(pieces.text, whole.text) << "first line of " << pad << " bytes";
  }
}

// Thirty blanks make runs of whitespace long enough to straddle a buffer end at many pad values.
const std::string kBlanks(30, ' ');

// Names come from the index because the labels hold spaces and non-ASCII letters, which gtest does
// not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Streams, BoundaryTest,
    ::testing::Values(
        StreamCase{"tokens equal", Rule::kTokens, "abc" + kBlanks + "defgh\r\n12 3\n",
                   "abc\ndefgh 12\t3"},
        StreamCase{"tokens differ late", Rule::kTokens, "abcdefghijklmnopqrstuvwxyz 1",
                   "abcdefghijklmnopqrstuvwxyZ 1"},
        StreamCase{"token longer", Rule::kTokens, "abcdefghijklmnopqrstuvwxyz0",
                   "abcdefghijklmnopqrstuvwxyz"},
        StreamCase{"case of Vietnamese letters", Rule::kNoCase,
                   "ĐẠI HỌC ĐÀ NẴNG ĐẠI HỌC ĐÀ NẴNG", "đại học đà nẵng đại học đà nẵng"},
        StreamCase{"case with a difference", Rule::kNoCase, "ĐẠI HỌC ĐÀ NẴNG ĐẠI HỌC",
                   "đại học đà nẵng đại hoc"},
        StreamCase{"reals equal", Rule::kReals, "3.14159265358979 2.7182818 1e-7 x",
                   "3.14159265 2.7182818284 0 x"},
        StreamCase{"reals differ", Rule::kReals, "3.14159265358979 2.71", "3.14159265 2.7182818"},
        StreamCase{"lines equal", Rule::kLines, "a b c" + kBlanks + "\r\nd\t\n" + kBlanks + "\n",
                   "a b c\nd"},
        StreamCase{"blank runs differ", Rule::kLines, "a" + kBlanks + "b\n", "a" + kBlanks + " b\n"},
        StreamCase{"blank run against line end", Rule::kLines, "abcdef" + kBlanks + "x\n",
                   "abcdef\n"},
        StreamCase{"missing line", Rule::kLines, "x\ny\n", "x\ny\n" + kBlanks + "\n\nz\n"},
        StreamCase{"extra line", Rule::kLines, "x\ny\n\n\nz", "x\ny\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A nullopt value means the token must be rejected.
struct RealCase {
  const char* token;
  std::optional<double> value;
};

class ParseRealTest : public ::testing::TestWithParam<RealCase> {};

// EXPECT_EQ on the optionals compares exact doubles, so NaN cannot be tested here (NaN never
// equals itself); it has its own test.
TEST_P(ParseRealTest, ReadsOnlyDecimalNumbers) {
  EXPECT_EQ(ParseReal(GetParam().token), GetParam().value) << GetParam().token;
}

// "7." is read but "." is not, an explicit infinity is read but "1e999", which overflows, is
// rejected, and hex, commas and doubled signs are rejected.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseRealTest,
    ::testing::Values(RealCase{"0", 0.0}, RealCase{"-12", -12.0}, RealCase{"+.5e-3", 0.0005},
                      RealCase{"7.", 7.0}, RealCase{"1E+2", 100.0}, RealCase{"", std::nullopt},
                      RealCase{"-", std::nullopt}, RealCase{".", std::nullopt},
                      RealCase{"1e", std::nullopt}, RealCase{"e5", std::nullopt},
                      RealCase{"1.2.3", std::nullopt}, RealCase{"0x10", std::nullopt},
                      RealCase{"-INF", -HUGE_VAL}, RealCase{"+Infinity", HUGE_VAL},
                      RealCase{"infinit", std::nullopt}, RealCase{"--inf", std::nullopt},
                      RealCase{"1e999", std::nullopt}, RealCase{"1,5", std::nullopt},
                      RealCase{"++1", std::nullopt}));

TEST(ParseRealTest, ReadsNanInAnyLetterCaseAndSign) {
  for (const char* token : {"nan", "NaN", "-nan", "+NAN"}) {
    const std::optional<double> value = ParseReal(token);
    ASSERT_TRUE(value.has_value()) << token;
    EXPECT_TRUE(std::isnan(*value)) << token;
  }
  // Trailing characters after the letters reject the token, so the whole token must be consumed.
  EXPECT_EQ(ParseReal("nan1"), std::nullopt);
}

// The first argument is the output and the second the answer. The cases put the bound at 1e-6
// absolute or 1e-6 times the answer: 2e9 × 1e-6 = 2000, so +2000 matches and +2001 does not.
TEST(RealsMatchTest, AbsoluteOrRelativeToTheAnswer) {
  EXPECT_TRUE(RealsMatch(1.000001, 1.0));
  EXPECT_FALSE(RealsMatch(1.0000011, 1.0));
  EXPECT_TRUE(RealsMatch(2e9 + 2000, 2e9));
  EXPECT_FALSE(RealsMatch(2e9 + 2001, 2e9));
  // Relative to the answer, not to the output: a huge output is not "close"
  // to a small answer.
  EXPECT_FALSE(RealsMatch(1e12, 1.0));
}

// NaN matches NaN whatever its sign, and an infinity matches only an infinity of the same sign;
// 1e308 is finite and still fails against infinity.
TEST(RealsMatchTest, ValuesThatAreNotFiniteMatchByValue) {
  const double nan = std::nan("");
  EXPECT_TRUE(RealsMatch(nan, -nan));
  EXPECT_TRUE(RealsMatch(HUGE_VAL, HUGE_VAL));
  EXPECT_TRUE(RealsMatch(-HUGE_VAL, -HUGE_VAL));
  EXPECT_FALSE(RealsMatch(-HUGE_VAL, HUGE_VAL));
  EXPECT_FALSE(RealsMatch(HUGE_VAL, nan));
  EXPECT_FALSE(RealsMatch(0, nan));
  EXPECT_FALSE(RealsMatch(nan, 0));
  EXPECT_FALSE(RealsMatch(1e308, HUGE_VAL));
  EXPECT_FALSE(RealsMatch(HUGE_VAL, 1e308));
}

// Upper case folds to lower case and lower case stays put, across Latin, Vietnamese, Greek and
// Cyrillic letters; signs, digits, ß and CJK stay unchanged.
TEST(FoldCaseTest, PairsOfTheLettersContestsUse) {
  const std::pair<char32_t, char32_t> pairs[] = {
      {U'A', U'a'}, {U'Z', U'z'}, {U'À', U'à'}, {U'Ý', U'ý'}, {U'Đ', U'đ'}, {U'Ă', U'ă'},
      {U'Ơ', U'ơ'}, {U'Ư', U'ư'}, {U'Ĩ', U'ĩ'}, {U'Ũ', U'ũ'}, {U'Ạ', U'ạ'}, {U'Ỹ', U'ỹ'},
      {U'Ź', U'ź'}, {U'Σ', U'σ'}, {U'Я', U'я'}, {U'Ё', U'ё'}};
  for (const auto& [upper, lower] : pairs) {
    EXPECT_EQ(FoldCase(upper), lower) << static_cast<uint32_t>(upper);
    EXPECT_EQ(FoldCase(lower), lower) << static_cast<uint32_t>(lower);
  }
  for (const char32_t unchanged : {U'×', U'1', U'_', U'ß', U'中'}) {
    EXPECT_EQ(FoldCase(unchanged), unchanged) << static_cast<uint32_t>(unchanged);
  }
}

// Names are trimmed of outer spaces while inner spaces stay, and empty pieces, including a
// trailing bar or a list of only blanks, are dropped.
TEST(SplitFileListTest, NamesBetweenBars) {
  EXPECT_EQ(SplitFileList("BAI.OUT"), (std::vector<std::string>{"BAI.OUT"}));
  EXPECT_EQ(SplitFileList(" A.OUT | B.OUT|"), (std::vector<std::string>{"A.OUT", "B.OUT"}));
  EXPECT_EQ(SplitFileList("KẾT QUẢ.TXT||x"), (std::vector<std::string>{"KẾT QUẢ.TXT", "x"}));
  EXPECT_TRUE(SplitFileList(" | ").empty());
}

TEST(OpenInFolderTest, LooksUpEveryPartIgnoringCaseButNeverLeavesTheFolder) {
  TempDir dir;
  WriteFile(dir / "Sub/Out.txt", "x");
  WriteFile(dir / "secret", "s");
  // The folder given to the contestant; the file named secret sits one level above it.
  const std::string room = dir / "Sub";
  EXPECT_EQ(OpenInFolder(dir.path().string(), "SUB/OUT.TXT", Trust::kContestant).path,
            dir / "Sub/Out.txt");
  EXPECT_EQ(OpenInFolder(room, "../secret", Trust::kContestant).status,
            OpenedFile::Status::kMissing);
  // A "." part is refused for contestants too, even though the path would stay inside the folder.
  EXPECT_EQ(OpenInFolder(room, "./Out.txt", Trust::kContestant).status,
            OpenedFile::Status::kMissing);
  // Jury lookups also ignore letter case; a folder that does not exist reports kMissing instead of
  // failing.
  EXPECT_EQ(OpenInFolder(room, "out.TXT", Trust::kJury).status, OpenedFile::Status::kOk);
  EXPECT_EQ(OpenInFolder(dir / "none", "out.txt", Trust::kJury).status,
            OpenedFile::Status::kMissing);
}

}  // namespace
}  // namespace zelkor::judgers
