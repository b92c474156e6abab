// zelkor-cli save and show, run as the real program: what they print, the
// JSON document, and the one-line errors with exit status 2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "common/zip_writer.h"
#include "tests/test_support.h"

// POSIX headers do not declare environ, so it is declared here to reach the process environment as
// a null-terminated array of "NAME=value" strings.
extern char** environ;

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::BinDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// ---------------------------------------------------------------------------
// A strict JSON reader: the output must be exactly one valid document.

struct JValue {
  // Every JSON node uses the same struct: kind says which one of boolean, number, text, items or
  // fields holds the parsed value, and the others keep their defaults.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JValue> items;
  // Object members are kept in document order as pairs, so a duplicated key is stored twice and
  // the string lookup below returns the first one.
  std::vector<std::pair<std::string, JValue>> fields;

  const JValue& operator[](const std::string& key) const {
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    // A missing key records a test failure without stopping the test and hands back a shared null
    // value, whose empty text, zero number and empty lists let later checks fail on their own
    // rather than crash.
    ADD_FAILURE() << "no key " << key;
    static const JValue none;
    return none;
  }
  // Bounds-checked array access: past the end it reports the index and returns the same kind of
  // shared null value as the key lookup.
  const JValue& operator[](std::size_t i) const {
    if (i < items.size()) return items[i];
    ADD_FAILURE() << "no item " << i;
    static const JValue none;
    return none;
  }
};

// A recursive-descent parser over a borrowed string: Document parses one value and then demands
// that only whitespace remains, and any syntax error throws with the byte offset where parsing
// stopped.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  // Throws std::runtime_error when the text is not one JSON document.
  JValue Document() {
    JValue v = Value();
    Blanks();
    // This is the strictness check: a second document or stray text after the first value fails,
    // for example "{} {}" at offset 3.
    if (p_ != s_.size()) Fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + " at offset " + std::to_string(p_));
  }
  // Only the four JSON whitespace characters are skipped; any other byte ends the run.
  void Blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  // Take skips whitespace before looking, so callers need not, and it consumes the character only
  // on a match.
  bool Take(char c) {
    Blanks();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  // Literal compares at the current position without skipping whitespace, and it relies on Value
  // having already done so; near the end of the text the shorter compare simply fails.
  bool Literal(const char* word) {
    const std::string w = word;
    if (s_.compare(p_, w.size(), w) != 0) return false;
    p_ += w.size();
    return true;
  }

  JValue Value() {
    Blanks();
    JValue v;
    if (p_ >= s_.size()) Fail("end of text");
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = JValue::kObject;
      // Take('}') right after '{' accepts an empty object; otherwise at least one member is
      // required, so "{,}" fails at the key.
      if (Take('}')) return v;
      do {
        // String does not skip whitespace itself, so blanks after '{' or ',' are consumed here
        // before the key's opening quote.
        Blanks();
        std::string key = String();
        Expect(':');
        v.fields.emplace_back(std::move(key), Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = JValue::kArray;
      if (Take(']')) return v;
      do v.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = JValue::kString;
      v.text = String();
    } else if (Literal("true")) {
      v.kind = JValue::kBool;
      v.boolean = true;
    } else if (Literal("false")) {
      v.kind = JValue::kBool;
    } else if (Literal("null")) {
      v.kind = JValue::kNull;
    } else {
      // Anything that is not a brace, bracket, quote or literal is tried as a number, so stray
      // text fails inside Number with "digits expected".
      v.kind = JValue::kNumber;
      v.number = Number();
    }
    return v;
  }

  double Number() {
    const std::size_t start = p_;
    auto digits = [&] {
      const std::size_t from = p_;
      while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
      if (p_ == from) Fail("digits expected");
    };
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    // A leading 0 takes no more digits, so "012" reads only "0" and the remaining "12" is then
    // rejected as text after the document.
    if (p_ < s_.size() && s_[p_] == '0') ++p_;
    else digits();
    if (p_ < s_.size() && s_[p_] == '.') { ++p_; digits(); }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      digits();
    }
    // Only the slice that matched the JSON number grammar is handed to strtod, so its looser
    // syntax (hex, "inf") can never be accepted.
    return std::strtod(s_.substr(start, p_ - start).c_str(), nullptr);
  }

  unsigned Hex4() {
    if (p_ + 4 > s_.size()) Fail("short \\u escape");
    const unsigned value = std::stoul(s_.substr(p_, 4), nullptr, 16);
    p_ += 4;
    return value;
  }

  // Encodes a code point as UTF-8 with 1 to 4 bytes; for example 0xE9 gives 0xC0|3 = 0xC3 and
  // 0x80|0x29 = 0xA9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | cp >> 6); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += static_cast<char>(0xE0 | cp >> 12); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else { out += static_cast<char>(0xF0 | cp >> 18); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
  }

  std::string String() {
    if (p_ >= s_.size() || s_[p_] != '"') Fail("string expected");
    ++p_;
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[p_++]);
      if (c == '"') return out;
      // JSON forbids unescaped bytes below 0x20 inside strings, so a raw tab or newline in the
      // program's output fails here.
      if (c < 0x20) Fail("raw control character in string");
      if (c != '\\') {
        // Bytes of 0x80 and above are copied unchanged, so UTF-8 text passes through as the same
        // bytes.
        out += static_cast<char>(c);
        continue;
      }
      if (p_ >= s_.size()) Fail("bad escape");
      const char e = s_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!Literal("\\u")) Fail("lone surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("bad escape");
      }
    }
  }

  // The reader holds a reference, so the string it parses must outlive it; the temporaries passed
  // in the tests last until the end of their full expression.
  const std::string& s_;
  std::size_t p_ = 0;
};

// ---------------------------------------------------------------------------

using TRun = testing::CliRun;

// Each test gets a fresh temporary folder that also serves as the program's configuration, data
// and temporary area, so runs never touch the real user's files.
class CliTest : public ::testing::Test {
 protected:
  // Runs zelkor-cli with its own configuration, data and temporary
  // folders inside the test folder.
  TRun Cli(const std::vector<std::string>& args) { return testing::RunCli(dir_, args); }

  // Task BAI1 (two tests, its own Settings.cfg), contestants An and Binh.
  void MakeFolders() {
    // Both tests get the same input and expected output; only their settings differ.
    for (const char* test : {"Test01", "Test02"}) {
      WriteFile(dir_.path() / "tasks/BAI1" / test / "BAI1.INP", "1 2\n");
      WriteFile(dir_.path() / "tasks/BAI1" / test / "BAI1.OUT", "3\n");
    }
    WriteFile(dir_.path() / "people/An/BAI1.cpp", "int main(){}\n");
    fs::create_directories(dir_.path() / "people/Binh");
    TExamSet exams;
    exams.SetDir(dir_ / "tasks");
    TExamInfo& bai1 = *exams.Obj("BAI1");
    // The task-wide mark 0.5 applies to every test that has none of its own, so Test01 takes 0.5
    // and Test02 takes its own 3, for a task total of 3.5.
    bai1.Mark = 0.5;
    bai1.TimeLimit = 2;
    bai1.Obj("Test02")->Mark = 3;
    bai1.FileSave();
  }

  std::string Contest() const { return dir_ / "out/c.contest"; }

  TempDir dir_;
};

// stderr holds exactly one line, naming the program.
void ExpectOneErrorLine(const TRun& run) {
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  // rfind with start 0 can only match at position 0, so this is a prefix check.
  EXPECT_EQ(run.err.rfind("zelkor-cli: ", 0), 0u) << run.err;
  // The first newline must be the last byte: exactly one line, ending in a newline.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(CliTest, SaveThenShowPrintsTasksTestsAndContestants) {
  MakeFolders();
  const TRun save = Cli({"save", "--tasks", dir_ / "tasks", "--contestants", dir_ / "people", Contest()});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, "Saved " + Contest() + ": 1 tasks, 2 contestants\n");
  ASSERT_TRUE(fs::exists(Contest()));

  const TRun show = Cli({"show", Contest()});
  ASSERT_EQ(show.status, 0) << show.err;
  for (const std::string& expected :
       {std::string("Tasks: 1\n"), std::string("  BAI1: input BAI1.INP, output BAI1.OUT"), std::string("mark 0.5, time 2 s"),
        std::string("    Test01: mark 0.5, time 2 s, memory 1024 MB\n"), std::string("    Test02: mark 3, time 2 s"),
        std::string("Contestants: 2\n"), std::string("  An: total 0.00\n"), std::string("    An‣BAI1: Chưa chấm\n"),
        std::string("  Binh: total 0.00\n")})
    EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n---\n" << show.out;
  // The configuration folder lies inside the test folder because Cli points the program there.
  EXPECT_FALSE(fs::exists(dir_.path() / "config/zelkor/Zelkor.cfg")) << "the user's configuration is not written";
  // Only the user's private folder may stay (the recovery journal of the
  // scratch folder was kept there while it existed), and empty.
  std::vector<std::string> left;
  // The walk is recursive, so files inside the private folder are still listed and fail the check;
  // only the folder entry itself is skipped.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.path() / "tmp"))
    if (e.path() != dir_.path() / "tmp" / ("zelkor-" + std::to_string(geteuid())))
      left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "the unpacked contest is removed";
}

TEST_F(CliTest, EitherFolderMayBeLeftOut) {
  MakeFolders();
  ASSERT_EQ(Cli({"save", "--contestants", dir_ / "people", Contest()}).status, 0);
  const TRun show = Cli({"show", Contest(), "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  const JValue doc = JsonReader(show.out).Document();
  EXPECT_EQ(doc["tasks"].items.size(), 0u);
  EXPECT_EQ(doc["contestants"].items.size(), 2u);

  // Saving with no folders over an existing file replaces it, which leaves no tasks and no
  // contestants.
  ASSERT_EQ(Cli({"save", Contest()}).status, 0) << "saving over the old file";
  const JValue empty = JsonReader(Cli({"show", "--json", Contest()}).out).Document();
  EXPECT_EQ(empty["tasks"].items.size(), 0u);
  EXPECT_EQ(empty["contestants"].items.size(), 0u);
}

TEST_F(CliTest, JsonCarriesSettingsResultsAndEveryTextExactly) {
  MakeFolders();
  // Results with texts that JSON must escape, and one that is not UTF-8.
  TEnvConfig env;
  env.DecompressDir = dir_ / "unpack/";
  TContestInfo contest;
  contest.SetEnvironment(&env);
  contest.ExamSet().SetDir(dir_ / "tasks");
  contest.ResultSet().SetDir(dir_ / "people");
  TResultC& an = *contest.ResultSet().Obj("An");
  TResultE& judged = an.ObjF("BAI1");
  judged.state = jsJudged;
  judged.EvaluationText = "quote \" backslash \\ tab \t bell \x07 Đúng\r\nline 2";
  judged.ObjF("Test01").Evaluation = 0.5;
  judged.ObjF("Test01").EvaluationText = "bad byte \xff here";
  judged.ObjF("Test02").Evaluation = 3;
  // The task score is updated before the contestant total so that the total picks up 0.5 + 3 =
  // 3.5.
  judged.UpdateScore();
  an.UpdateScore();
  // A result for a task the contest lacks is still saved and shown, with no tests.
  TResultE& lost = an.ObjF("OLD");  // a task the contest no longer has
  lost.state = jsCompileError;
  lost.EvaluationText = "error";
  ASSERT_TRUE(contest.FileSave(Contest())) << contest.LastError();

  const TRun show = Cli({"show", "--json", Contest()});
  ASSERT_EQ(show.status, 0) << show.err;
  const JValue doc = JsonReader(show.out).Document();
  EXPECT_EQ(doc["file"].text, Contest());

  const JValue& task = doc["tasks"][0];
  EXPECT_EQ(task["name"].text, "BAI1");
  EXPECT_EQ(task["inputFile"].text, "BAI1.INP");
  EXPECT_EQ(task["outputFile"].text, "BAI1.OUT");
  EXPECT_FALSE(task["useStdIn"].boolean);
  // The kind is checked as well because a missing key would also give false.
  EXPECT_EQ(task["useStdIn"].kind, JValue::kBool);
  EXPECT_EQ(task["mark"].number, 0.5);
  EXPECT_EQ(task["timeLimit"].number, 2);
  EXPECT_EQ(task["memoryLimit"].number, 1024);
  EXPECT_EQ(task["totalMark"].number, 3.5);
  ASSERT_EQ(task["tests"].items.size(), 2u);
  EXPECT_EQ(task["tests"][0]["name"].text, "Test01");
  // -1 marks a test without its own mark, and effectiveMark shows the task's 0.5 taking its place.
  EXPECT_EQ(task["tests"][0]["mark"].number, -1);
  EXPECT_EQ(task["tests"][0]["effectiveMark"].number, 0.5);
  EXPECT_EQ(task["tests"][1]["effectiveMark"].number, 3);
  EXPECT_EQ(task["tests"][1]["effectiveTimeLimit"].number, 2);
  EXPECT_EQ(task["tests"][1]["effectiveMemoryLimit"].number, 1024);

  ASSERT_EQ(doc["contestants"].items.size(), 2u);
  const JValue& a = doc["contestants"][0];
  EXPECT_EQ(a["name"].text, "An");
  EXPECT_EQ(a["total"].number, 3.5);
  ASSERT_EQ(a["results"].items.size(), 2u);
  const JValue& r = a["results"][0];
  EXPECT_EQ(r["task"].text, "BAI1");
  EXPECT_EQ(r["state"].text, "jsJudged");
  EXPECT_EQ(r["evaluation"].number, 3.5);
  EXPECT_EQ(r["text"].text, judged.EvaluationText);
  ASSERT_EQ(r["tests"].items.size(), 2u);
  EXPECT_EQ(r["tests"][0]["name"].text, "Test01");
  EXPECT_EQ(r["tests"][0]["evaluation"].number, 0.5);
  EXPECT_EQ(r["tests"][0]["text"].text, "bad byte \xEF\xBF\xBD here");
  EXPECT_EQ(a["results"][1]["task"].text, "OLD");
  EXPECT_EQ(a["results"][1]["state"].text, "jsCompileError");
  EXPECT_EQ(a["results"][1]["text"].text, "error");
  EXPECT_EQ(a["results"][1]["tests"].items.size(), 0u);

  const JValue& binh = doc["contestants"][1];
  EXPECT_EQ(binh["name"].text, "Binh");
  ASSERT_EQ(binh["results"].items.size(), 1u);
  // Binh has no stored results, yet one result per task is listed as not yet judged, scoring 0.
  EXPECT_EQ(binh["results"][0]["state"].text, "jsNotyetJudged");
  EXPECT_EQ(binh["results"][0]["evaluation"].number, 0);
}

TEST_F(CliTest, ErrorsPrintOneLineAndExitWithTwo) {
  MakeFolders();
  WriteFile(dir_.path() / "foreign.contest", "not an archive\n");
  WriteFile(dir_.path() / "plain-file", "x");
  {
    TZipWriter zip(dir_ / "plain.zip");
    zip.AddData("readme.txt", "an archive, but not a contest");
    ASSERT_TRUE(zip.Commit(nullptr));
    TZipWriter evil(dir_ / "evil.contest");
    evil.AddData("Tasks.config", "");
    evil.AddData("Contestants/../../evil.txt", "evil");
    ASSERT_TRUE(evil.Commit(nullptr));
  }
  ASSERT_EQ(Cli({"save", "--tasks", dir_ / "tasks", Contest()}).status, 0);
  std::string damaged = ReadFile(Contest());
  // The offset lands four bytes past the 26-character entry name, and inverting two bytes changes
  // them whatever their value, so the saved archive is damaged there.
  const std::size_t at = damaged.find("Tasks/BAI1/Test01/BAI1.INP") + 30;
  damaged[at] = static_cast<char>(~damaged[at]);
  damaged[at + 1] = static_cast<char>(~damaged[at + 1]);
  WriteFile(dir_.path() / "damaged.contest", damaged);
  // A Settings.cfg that cannot be read as settings makes this tasks folder fail to save.
  WriteFile(dir_.path() / "broken-tasks/BAI9/Settings.cfg", "not compressed");

  const std::vector<std::vector<std::string>> cases = {
      {"show"},
      {"show", dir_ / "missing.contest"},
      {"show", dir_ / "foreign.contest"},
      {"show", dir_ / "plain.zip"},
      {"show", dir_ / "damaged.contest"},
      {"show", dir_ / "evil.contest"},
      {"show", dir_ / "tasks"},
      {"show", Contest(), "--bogus"},
      {"show", Contest(), Contest()},
      {"save"},
      {"save", "--tasks"},
      {"save", "--tasks", dir_ / "missing", Contest()},
      {"save", "--contestants", dir_ / "plain-file", Contest()},
      {"save", "--tasks", dir_ / "broken-tasks", Contest()},
      {"save", "--tasks", dir_ / "tasks", dir_ / "plain-file/c.contest"},
      {"save", "--what", Contest()},
      {"save", Contest(), dir_ / "second.contest"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string line;
    // The arguments are joined only to label each case in failure messages.
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    ExpectOneErrorLine(Cli(args));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "tmp/evil.txt"));
}

}  // namespace
}  // namespace zelkor
