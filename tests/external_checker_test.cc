// The external-checker evaluator: a task's own checking program decides,
// under the testlib convention (checker input output answer; the exit code
// and standard error tell the verdict). The checkers here are small
// programs of our own written to that convention.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "judge/checker.h"
#include "judgers/external/checker_files.h"
#include "judgers/external/checker_run.h"
#include "judgers/external/testlib_verdict.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using judgers::FileScore;
using testing::RunProgram;
using testing::TempDir;
using testing::Verdict;
using testing::WriteFile;

// Compiled checkers are kept in the user's private temporary folder; this
// run gets a folder of its own, set before anything reads TMPDIR and removed
// at exit (also when the program only lists its tests).
struct TemporaryFolder {
  // mkdtemp fills in the six X's in the writable buffer of the string. Without a folder no checker
  // could be compiled, so the run aborts. The third argument of setenv, 1, overwrites any TMPDIR
  // already set, so later reads of TMPDIR see this folder.
  TemporaryFolder() {
    std::string pattern = "/tmp/zelkor-checker-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("TMPDIR", pattern.c_str(), 1);
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};
// A namespace-scope constant, so it is built during static initialisation, before main and before
// any test reads TMPDIR, and destroyed when the program exits.
const TemporaryFolder kTemporaryFolder;

// The cache folder the tests inspect sits under this run's folder and carries the effective user
// id in its name; for uid 1000 it is zelkor-1000-checkers.
fs::path CacheFolder() {
  return fs::path(kTemporaryFolder.path) / ("zelkor-" + std::to_string(geteuid()) + "-checkers");
}

// A checker that does what its answer file says. The answer holds
// "<exit code>|<standard error>", or "crash|", "fork|", "sleep|". It first
// checks that it got the input and the contestant's output, in this order.
constexpr char kScriptedChecker[] = R"(
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static void first_line(const char* path, char* line, size_t size) {
  FILE* f = fopen(path, "rb");
  line[0] = 0;
  if (f == NULL) return;
  if (fgets(line, (int)size, f) == NULL) line[0] = 0;
  fclose(f);
  line[strcspn(line, "\r\n")] = 0;
}
int main(int argc, char** argv) {
  if (argc != 4) { fprintf(stderr, "expected 3 arguments, got %d", argc - 1); return 3; }
  char in[256], out[256], script[4096];
  first_line(argv[1], in, sizeof in);
  first_line(argv[2], out, sizeof out);
  if (strcmp(in, "input") != 0 || strcmp(out, "contestant") != 0) {
    fprintf(stderr, "wrong files: '%s' '%s'", in, out);
    return 3;
  }
  FILE* ans = fopen(argv[3], "rb");
  size_t n = ans ? fread(script, 1, sizeof script - 1, ans) : 0;
  script[n] = 0;
  char* bar = strchr(script, '|');
  if (bar == NULL) { fputs("bad answer file", stderr); return 3; }
  *bar = 0;
  if (strcmp(script, "crash") == 0) raise(SIGSEGV);
  if (strcmp(script, "sleep") == 0) for (;;) pause();
  if (strcmp(script, "fork") == 0) {
    pid_t child = fork();
    if (child < 0) { fputs("fork refused", stderr); return 1; }
    if (child == 0) _exit(0);
    fputs("fork allowed", stderr);
    return 0;
  }
  fputs(bar + 1, stderr);
  return atoi(script);
}
)";

// Sums the two numbers of the input; full marks for the sum, half for any
// other number, written in C++ like the checkers organisers keep as source.
constexpr char kSumChecker[] = R"(
#include <cstdio>
#include <fstream>
int main(int argc, char** argv) {
  std::ifstream in(argv[1]), out(argv[2]), ans(argv[3]);
  long a = 0, b = 0, found = 0;
  in >> a >> b;
  if (!(out >> found)) { std::fputs("wrong answer no number", stderr); return 1; }
  if (found == a + b) { std::fprintf(stderr, "ok %ld", found); return 0; }
  std::fprintf(stderr, "points 0.5 got %ld", found);
  return 7;
}
)";

// A task BAI with one test, a contest room holding the contestant's output,
// in folders whose names hold blanks, Vietnamese letters and a quote.
class Task {
 public:
  // The test folder's BAI.INP starts with "input" and the room's BAI.OUT with "contestant". The
  // scripted checker requires these two first lines before it reads its script. Each test then
  // writes the answer file as test()/BAI.OUT.
  Task()
      : task_(dir_.path() / "Đề thi \"A\"" / "BAI"),
        test_(task_ / "Test 01"),
        room_(dir_.path() / "phòng thi") {
    WriteFile(test_ / "BAI.INP", "input\n");
    WriteFile(room_ / "BAI.OUT", "contestant\n");
  }
  const fs::path& task() const { return task_; }
  const fs::path& test() const { return test_; }
  const fs::path& room() const { return room_; }

  // outputs names the output files to judge, separated by '|' when there are several, as in
  // BAI.OUT|B.OUT below. Each is judged through the installed external_checker.so for task BAI.
  Verdict Judge(const std::string& outputs = "BAI.OUT") const {
    return testing::JudgeWithInstalled("external_checker.so", room_, test_, outputs, "BAI");
  }

 private:
  TempDir dir_;
  fs::path task_;
  fs::path test_;
  fs::path room_;
};

// The scripted checker, built once.
class ExternalCheckerTest : public ::testing::Test {
 protected:
  // Compiles the scripted checker once for the whole suite. build_ is on the heap so its folder
  // lives until TearDownTestSuite, and a failed compile stops the set-up.
  static void SetUpTestSuite() {
    build_ = new TempDir();
    const fs::path source = build_->path() / "scripted.c";
    WriteFile(source, kScriptedChecker);
    scripted_ = (build_->path() / "scripted").string();
    ASSERT_EQ(RunProgram({"gcc", "-O1", "-o", scripted_, source.string()}), 0);
  }
  static void TearDownTestSuite() {
    delete build_;
    build_ = nullptr;
  }
  // Copies the compiled checker under the given name. The default owner_all keeps it executable,
  // and a test can pass narrower permissions to see that the evaluator still runs it.
  static void InstallScripted(const fs::path& as, fs::perms perms = fs::perms::owner_all) {
    fs::copy_file(scripted_, as, fs::copy_options::overwrite_existing);
    fs::permissions(as, perms);
  }

  static TempDir* build_;
  static std::string scripted_;
};

TempDir* ExternalCheckerTest::build_ = nullptr;
std::string ExternalCheckerTest::scripted_;

// A checker that failed gives the evaluator's failure, a NaN, never a share.
constexpr double kFailed = std::numeric_limits<double>::quiet_NaN();

// NaN compares unequal even to itself, so an expected failure is checked with isnan. Any other
// share must match exactly.
void ExpectFraction(double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual << " instead of the evaluator's failure";
  } else {
    EXPECT_EQ(actual, expected);
  }
}

struct ExitCase {
  const char* label;
  std::string answer;  // the checker's script
  double fraction;
  std::string text;
  // Set only for the crash case, whose message goes on with the command line, which varies between
  // runs. Then only the first text.size() bytes of the verdict are compared.
  bool text_is_prefix = false;
};

// Lets gtest name a failing case by its label instead of printing the struct's bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.label; }

class CheckerExitTest : public ExternalCheckerTest,
                        public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CheckerExitTest, VerdictFollowsTheConvention) {
  const ExitCase& c = GetParam();
  Task task;
  // The task folder gets the checker as CheckBAI. The test folder's BAI.OUT is passed as its third
  // argument, the answer, and so serves as its script.
  InstallScripted(task.task() / "CheckBAI");
  WriteFile(task.test() / "BAI.OUT", c.answer);
  const Verdict verdict = task.Judge();
  ExpectFraction(verdict.fraction, c.fraction);
  if (c.text_is_prefix) {
    EXPECT_EQ(verdict.text.substr(0, c.text.size()), c.text) << verdict.text;
  } else {
    EXPECT_EQ(verdict.text, c.text);
  }
}

// Each answer is an exit code, then the checker's standard error. Silent exits get the evaluator's
// default texts. Points above 1, NaN or a missing points line become the failure. The fork case
// expects share 0 with "fork refused", so the checker must be run without permission to start
// processes. Cases are named Case0, Case1 and so on, since the labels hold spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, CheckerExitTest,
    ::testing::Values(
        ExitCase{"ok", "0|ok 3 numbers\n", 1, "ok 3 numbers"},
        ExitCase{"ok, silent", "0|", 1, "Đúng"},
        ExitCase{"wrong answer", "1|wrong answer expected 5, found 6\n", 0,
                 "wrong answer expected 5, found 6"},
        ExitCase{"wrong answer, silent", "1|", 0, "Sai"},
        ExitCase{"presentation error", "2|wrong output format Extra information\n", 0,
                 "wrong output format Extra information"},
        ExitCase{"presentation error, silent", "2|", 0, "Sai định dạng output"},
        ExitCase{"checker failed", "3|FAIL answer is broken\n", kFailed,
                 "Chương trình chấm báo lỗi: FAIL answer is broken"},
        ExitCase{"extra data", "4|", 0, "Sai định dạng output"},
        ExitCase{"points", "7|points 0.25 partially correct\n", 0.25, "partially correct"},
        ExitCase{"points on several lines", "7|points 0.5\nfirst\r\nsecond\n", 0.5,
                 "first\r\nsecond"},
        ExitCase{"points, full", "7|points 1", 1, "Đúng"},
        ExitCase{"points above 1", "7|points 1.5 too many", kFailed,
                 "Chương trình chấm báo điểm không hợp lệ: \"points 1.5 too many\" (cần "
                 "\"points X\", X từ 0 đến 1)"},
        ExitCase{"points not a number", "7|points NaN", kFailed,
                 "Chương trình chấm báo điểm không hợp lệ: \"points NaN\" (cần \"points X\", X từ 0 "
                 "đến 1)"},
        ExitCase{"points missing", "7|partly", kFailed,
                 "Chương trình chấm báo điểm không hợp lệ: \"partly\" (cần \"points X\", X từ 0 "
                 "đến 1)"},
        ExitCase{"unexpected end of file", "8|unexpected eof\n", 0, "unexpected eof"},
        ExitCase{"unknown code", "5|strange\n", kFailed,
                 "Chương trình chấm kết thúc với mã lạ 5: strange"},
        ExitCase{"crash", "crash|", kFailed,
                 "Chương trình chấm không chạy được hoặc bị dừng bất thường:\r\nCommand: ", true},
        ExitCase{"no child processes", "fork|", 0, "fork refused"},
        ExitCase{"control characters escaped", std::string("1|bad\x01\tbyte", 12), 0,
                 "bad\\x01\\tbyte"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A lower-case checkbai with read and write permission only: the evaluator must match CheckBAI
// without regard to case and still run a file that lacks the execute bit.
TEST_F(ExternalCheckerTest, FindsTheCheckerWhateverItsCaseAndWithoutExecutePermission) {
  Task task;
  WriteFile(task.test() / "BAI.OUT", "0|ok\n");
  // Lost its execute permission on the way (an archive, another system).
  InstallScripted(task.task() / "checkbai", fs::perms::owner_read | fs::perms::owner_write);
  const Verdict verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 1);
  EXPECT_EQ(verdict.text, "ok");
}

TEST_F(ExternalCheckerTest, ExeNameIsAcceptedButAWindowsProgramIsNot) {
  Task task;
  WriteFile(task.test() / "BAI.OUT", "1|no\n");
  // A Linux program named CheckBAI.exe is run like any other, and its wrong-answer text comes
  // through.
  InstallScripted(task.task() / "CheckBAI.exe");
  EXPECT_EQ(task.Judge().text, "no");

  // The same name now holds a file that is not a Linux program. It is refused with the failure,
  // which points to the source name CheckBAI.cpp instead.
  WriteFile(task.task() / "CheckBAI.exe", "MZ\x90\x00 a Windows program");
  const Verdict verdict = task.Judge();
  ExpectFraction(verdict.fraction, kFailed);
  EXPECT_EQ(verdict.text,
            "Chương trình chấm CheckBAI.exe là chương trình Windows, không chạy được; hãy đặt "
            "mã nguồn CheckBAI.cpp vào thư mục bài");
}

// Scripts often find their interpreter through /usr/bin/env, which starts
// it as a second program.
TEST_F(ExternalCheckerTest, ScriptCheckerRunsThroughEnv) {
  Task task;
  WriteFile(task.test() / "BAI.OUT", "expected\n");
  const fs::path script = task.task() / "CheckBAI";
  // The script ignores the answer and reports the first word of its second argument, the room's
  // output, so the text shows which file it got. points 0.75 with exit code 7 gives share 0.75 and
  // the text "read contestant".
  WriteFile(script,
            "#!/usr/bin/env python3\n"
            "import sys\n"
            "out = open(sys.argv[2]).read().split()\n"
            "sys.stderr.write('points 0.75 read ' + out[0])\n"
            "sys.exit(7)\n");
  fs::permissions(script, fs::perms::owner_all);
  const Verdict verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 0.75);
  EXPECT_EQ(verdict.text, "read contestant");
}

TEST_F(ExternalCheckerTest, MissingCheckerFailsAndMissingOutputScoresNothing) {
  Task task;
  WriteFile(task.test() / "BAI.OUT", "0|ok\n");
  // Neither CheckBAI nor CheckBAI.cpp is in the task folder: this is the evaluator's failure, not
  // a zero.
  Verdict verdict = task.Judge();
  ExpectFraction(verdict.fraction, kFailed);
  EXPECT_EQ(verdict.text,
            "Không tìm thấy chương trình chấm CheckBAI hoặc CheckBAI.cpp trong thư mục bài BAI");

  InstallScripted(task.task() / "CheckBAI");
  // With the checker present, a missing contestant output is an ordinary zero whose text names the
  // missing file.
  fs::remove(task.room() / "BAI.OUT");
  verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 0);
  EXPECT_EQ(verdict.text, "Không tìm thấy tệp output: BAI.OUT");
}

TEST_F(ExternalCheckerTest, EveryOutputFileIsCheckedAndTheLowestShareCounts) {
  Task task;
  InstallScripted(task.task() / "CheckBAI");
  WriteFile(task.room() / "B.OUT", "contestant\n");
  WriteFile(task.test() / "BAI.OUT", "0|ok first\n");
  WriteFile(task.test() / "B.OUT", "7|points 0.5 half of the second\n");
  // BAI.OUT scores 1 and B.OUT 0.5. The share is the lower, 0.5, and the text keeps only B.OUT's
  // message, prefixed with its name.
  Verdict verdict = task.Judge("BAI.OUT|B.OUT");
  EXPECT_EQ(verdict.fraction, 0.5);
  EXPECT_EQ(verdict.text, "B.OUT: half of the second");

  WriteFile(task.test() / "B.OUT", "0|ok second\n");
  verdict = task.Judge("BAI.OUT|B.OUT");
  EXPECT_EQ(verdict.fraction, 1);
  // When every file gets full marks, both messages appear, each with its file name, joined by CRLF
  // in the order listed.
  EXPECT_EQ(verdict.text, "BAI.OUT: ok first\r\nB.OUT: ok second");

  // A checker that fails on one file leaves no share to give.
  WriteFile(task.test() / "B.OUT", "3|FAIL second answer broken\n");
  // One failed file makes the whole result the failure, even though BAI.OUT scored 1.
  verdict = task.Judge("BAI.OUT|B.OUT");
  ExpectFraction(verdict.fraction, kFailed);
  EXPECT_EQ(verdict.text, "B.OUT: Chương trình chấm báo lỗi: FAIL second answer broken");
}

TEST_F(ExternalCheckerTest, SourceIsCompiledOnceAndAgainWhenItChanges) {
  // Starts from an empty cache, so exactly one compiled file can be counted below.
  fs::remove_all(CacheFolder());
  Task task;
  // Input 2 3 and room output 5: the sum checker prints "ok 5" and exits 0, which is full marks.
  WriteFile(task.test() / "BAI.INP", "2 3\n");
  WriteFile(task.test() / "BAI.OUT", "5\n");
  WriteFile(task.room() / "BAI.OUT", "5\n");
  const fs::path source = task.task() / "CheckBAI.cpp";
  WriteFile(source, kSumChecker);

  Verdict verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 1);
  EXPECT_EQ(verdict.text, "ok 5");
  std::vector<fs::path> compiled;
  for (const auto& entry : fs::directory_iterator(CacheFolder())) compiled.push_back(entry.path());
  // The first judging compiled the source into the cache, so exactly one entry is expected there.
  ASSERT_EQ(compiled.size(), 1u);
  const auto built_at = fs::last_write_time(compiled[0]);

  // Output 4 is not 2+3. The checker exits 7 with "points 0.5 got 4", giving share 0.5 and the
  // text "got 4". The compiled file keeps its time, which shows the cache was reused.
  WriteFile(task.room() / "BAI.OUT", "4\n");
  verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 0.5);
  EXPECT_EQ(verdict.text, "got 4");
  EXPECT_EQ(fs::last_write_time(compiled[0]), built_at) << "compiled a second time";

  // A changed source is compiled again.
  std::string changed = kSumChecker;
  // Replaces the 10 characters of "points 0.5" in the format string, so a rebuilt checker gives
  // 0.1 for the same wrong output.
  changed.replace(changed.find("points 0.5"), 10, "points 0.1");
  WriteFile(source, changed);
  // Moves the source's time 5 seconds ahead, so the changed file cannot share a timestamp with the
  // first version even when both writes fall within one tick of the file system clock.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
  verdict = task.Judge();
  EXPECT_EQ(verdict.fraction, 0.1);
  EXPECT_EQ(verdict.text, "got 4");
  // Empties the cache again, so later tests find it as this test found it.
  fs::remove_all(CacheFolder());
}

TEST_F(ExternalCheckerTest, SourceThatDoesNotCompileIsReported) {
  Task task;
  WriteFile(task.test() / "BAI.OUT", "5\n");
  WriteFile(task.task() / "CheckBAI.cpp", "int main() { return undeclared_name; }\n");
  // Judged twice: the second call must again report the compile error, with the compiler's text
  // naming undeclared_name.
  for (int call = 0; call < 2; ++call) {
    const Verdict verdict = task.Judge();
    ExpectFraction(verdict.fraction, kFailed);
    const std::string head = "Không dịch được chương trình chấm CheckBAI.cpp:\r\n";
    EXPECT_EQ(verdict.text.substr(0, head.size()), head);
    EXPECT_NE(verdict.text.find("undeclared_name"), std::string::npos) << verdict.text;
  }
  fs::remove_all(CacheFolder());
}

// The run itself, below the plug-in: a checker that never ends is stopped.
TEST_F(ExternalCheckerTest, CheckerOverItsTimeLimitIsStopped) {
  TempDir dir;
  WriteFile(dir / "in", "input\n");
  WriteFile(dir / "out", "contestant\n");
  WriteFile(dir / "ans", "sleep|");
  // Calls RunChecker directly, without the plug-in, using the script that pauses forever.
  judgers::CheckerCall call;
  call.program = scripted_;
  call.input = dir / "in";
  call.output = dir / "out";
  call.answer = dir / "ans";
  call.working_dir = dir.path().string();
  // 300 ms appears in the message as 0.3 seconds.
  call.time_limit_ms = 300;
  const FileScore score = judgers::RunChecker(call);
  ExpectFraction(score.fraction, kFailed);
  EXPECT_EQ(score.text, "Chương trình chấm chạy quá thời gian (0.3 giây)");
}

TEST(PickInputFileTest, TheFileThatIsNotAnOutput) {
  TempDir dir;
  WriteFile(dir / "bai.out", "");
  // The only file is bai.out, which is the output BAI.OUT up to case, so no input file is found.
  EXPECT_EQ(judgers::PickInputFile(dir.path().string(), {"BAI.OUT"}, "BAI"), "");
  WriteFile(dir / "data.txt", "");
  // data.txt is then the only file that is not an output.
  EXPECT_EQ(judgers::PickInputFile(dir.path().string(), {"BAI.OUT"}, "BAI"), dir / "data.txt");
  WriteFile(dir / "bai.inp", "");
  WriteFile(dir / "zzz.txt", "");
  // bai.inp, the task name with .inp, is chosen over both data.txt and zzz.txt.
  EXPECT_EQ(judgers::PickInputFile(dir.path().string(), {"BAI.OUT"}, "BAI"), dir / "bai.inp");
  fs::remove(dir.path() / "bai.inp");
  // Without bai.inp, data.txt is picked again, not zzz.txt.
  EXPECT_EQ(judgers::PickInputFile(dir.path().string(), {"BAI.OUT"}, "BAI"), dir / "data.txt");
}

TEST(CheckerMessageTest, FitsAResult) {
  // Surrounding whitespace is trimmed.
  EXPECT_EQ(judgers::CheckerMessage("  ok\n"), "ok");
  // A lone LF becomes CRLF, and an existing CRLF is left as it is.
  EXPECT_EQ(judgers::CheckerMessage("a\nb\r\nc"), "a\r\nb\r\nc");
  const std::string long_text(2000, 'x');
  // 2000 bytes are cut to kMaxCheckerMessage bytes, followed by an ellipsis.
  EXPECT_EQ(judgers::CheckerMessage(long_text), std::string(judgers::kMaxCheckerMessage, 'x') + "…");
  // Not cut inside a character.
  std::string vietnamese;
  while (vietnamese.size() < 1100) vietnamese += "ệ";
  // In UTF-8 both ệ and … take 3 bytes each. The loop stops at 1101 bytes, and a cut on a
  // character boundary leaves a length divisible by 3.
  const std::string cut = judgers::CheckerMessage(vietnamese);
  EXPECT_EQ(cut.size() % 3, 0u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
}

}  // namespace
}  // namespace zelkor
