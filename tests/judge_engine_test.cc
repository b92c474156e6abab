// The judge engine end to end with the real compilers and the real
// execution engine: the notifications and their order, stopping, the
// outcomes of a test and their texts, scoring, run settings, and pairs that
// fail with an error.
#include "judge/judge_engine.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/contest_info.h"
#include "judge/compiler_engine.h"
#include "judge/utf16_text.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Reads the whole file as bytes. A missing file gives an empty string, so two missing files
// compare equal.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Evaluators of the tests, installed as the Judge of a TChecker.
// "exact": 1 when the contestant's first output file equals the jury's.
extern "C" double ExactJudge(const char16_t* contestant, const char16_t* jury, const char16_t* outputs,
                             const char16_t*, const char16_t** text) {
  // The output names are separated by '|'. Only the first is used; with no '|', find gives npos
  // and substr keeps the whole name.
  std::string name = Utf16ToUtf8(outputs);
  name = name.substr(0, name.find('|'));
  const bool same = FileText(JoinPath(Utf16ToUtf8(contestant), name)) == FileText(JoinPath(Utf16ToUtf8(jury), name));
  // Static strings, so the pointer handed back through text stays valid after the function
  // returns.
  static const std::u16string kRight = u"Đúng", kWrong = u"Sai";
  *text = same ? kRight.c_str() : kWrong.c_str();
  return same ? 1 : 0;
}
// "half": always half of the mark.
extern "C" double HalfJudge(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                            const char16_t** text) {
  *text = nullptr;
  return 0.5;
}

// "failing": the evaluator failed, and says why.
extern "C" double FailingJudge(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                               const char16_t** text) {
  static const std::u16string kWhy = u"không đọc được đáp án";
  *text = kWhy.c_str();
  // The table of EvaluatorThatFailsFailsThePair files this return value as the plug-in's NaN case.
  return ZELKOR_JUDGE_FAILED;
}
// "infinite": a fraction that is no score.
extern "C" double InfiniteJudge(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const char16_t** text) {
  *text = nullptr;
  return std::numeric_limits<double>::infinity();
}

// Records every call of the observer as one line.
class TRecorder : public IJudgeObserver {
 public:
  // Each callback appends one line, so a test can compare the whole sequence of calls at once.
  void JudgeInit(TJudgeEngine&) override { events.push_back("init"); }
  void JudgeNotify(TJudgeEngine&, TJudgeAction action, const std::string& C, const std::string& E,
                   const std::string& T, bool& UserCancel) override {
    // A line has the form "begin C|E|T". The batch begins with all three empty ("begin ||"), a
    // pair with an empty test ("begin an|BAI|"), and a test with all three set.
    const std::string line = std::string(action == jaBeginJudge ? "begin " : "end ") + C + "|" + E + "|" + T;
    events.push_back(line);
    // The cancel is requested from inside the notification whose full line equals cancel_at.
    if (line == cancel_at) UserCancel = true;
  }
  void JudgeProgress(TJudgeEngine&, double prg) override {
    char text[32];
    // Three decimals, so one third is written "progress 0.333".
    std::snprintf(text, sizeof text, "progress %.3f", prg);
    events.push_back(text);
  }
  void JudgeStatus(TJudgeEngine&, const std::string& status) override { events.push_back("status " + status); }
  void JudgeFinish(TJudgeEngine&) override { events.push_back("finish"); }

  std::vector<std::string> events;
  // Full notification line at which to ask the engine to stop; empty means never.
  std::string cancel_at;
};

// A confinement that fails on one chosen run of the batch (counted from 1,
// the compilation included): either the confinement step itself fails, or
// it succeeds but refuses to execute any program (EACCES from execve), as a
// sandbox that does not admit the compiler or the program would.
class TFaultyConfinement final : public IChildRestriction {
 public:
  enum TFault { kStepFails, kRefusesExec };
  TFaultyConfinement(int fail_at, TFault fault) : fail_at_(fail_at), fault_(fault) {}
  // Counts each call. Only the call whose count equals fail_at_ marks its run as failing; runs
  // before and after it go through.
  void Prepare() override { failing_ = ++prepared_ == fail_at_; }
  // Runs in the child process and returns 0 or an errno value. When the run is not the chosen one,
  // nothing is applied.
  int ApplyInChild() noexcept override {
    if (!failing_) return 0;
    if (fault_ == kStepFails) return EPERM;
    // The filter loads the system call number. If it is execve, the call returns EACCES; every
    // other call is allowed.
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_execve, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // Static, so nothing is built or allocated in the child before the filter is installed.
    static sock_fprog program = {sizeof code / sizeof code[0], code};
    // Without no_new_privs, a process lacking privilege may not install a seccomp filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) return errno;
    return 0;
  }

 private:
  int fail_at_;
  TFault fault_;
  int prepared_ = 0;
  bool failing_ = false;
};

// Security hooks that do nothing but confine every program with `confinement`.
class TConfiningSecurity final : public IJudgeSecurity {
 public:
  explicit TConfiningSecurity(IChildRestriction& confinement) : confinement_(confinement) {}
  void Logon(bool) override {}
  void ProtectContestFolders(bool, const std::string&, const std::string&, const std::string&) override {}
  void ProtectCompile(bool, const std::string&) override {}
  void ProtectWorkspace(bool, const std::string&, const std::string&, const std::string&) override {}
  void ShareTestWithEvaluator(bool, const std::string&, const std::string&, const std::string&,
                              const std::string&) override {}
  // Every program the engine starts, compiler or contestant's, goes through this one confinement.
  IChildRestriction* Restriction() override { return &confinement_; }
  ICheckerRestriction* CheckerRestriction() override { return nullptr; }

 private:
  IChildRestriction& confinement_;
};

// Exit code 3 on unreadable input tells that case apart from a wrong sum.
constexpr char kSumProgram[] = R"(#include <stdio.h>
int main(void) { long a, b; if (scanf("%ld %ld", &a, &b) != 2) return 3; printf("%ld\n", a + b); return 0; }
)";

class JudgeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folder names with Vietnamese letters and blanks, so every test also passes non-ASCII paths
    // through the engine.
    tasks_ = tmp_ / "đề thi";
    contestants_ = tmp_ / "thí sinh";
    fs::create_directories(contestants_);
    // Evaluators are registered by name with a function pointer. The name stored in an exam's
    // EvaluatorName picks one.
    checkers_.ObjF("exact.so").Judge = ExactJudge;
    checkers_.ObjF("half.so").Judge = HalfJudge;
    checkers_.ObjF("failing.so").Judge = FailingJudge;
    checkers_.ObjF("infinite.so").Judge = InfiniteJudge;
  }

  // A task judged on standard input and output with the "exact" evaluator;
  // each test is "a b" and expects a + b.
  void AddSumTask(const std::string& name, int tests) {
    // Test i gives "i 10i" and expects 11i; for example Test2 holds "2 20" and expects "22". The
    // files are <name>.INP and <name>.OUT in Test<i>.
    for (int i = 1; i <= tests; ++i) {
      const std::string dir = tasks_ + "/" + name + "/Test" + std::to_string(i);
      WriteFile(dir + "/" + name + ".INP", std::to_string(i) + " " + std::to_string(10 * i) + "\n");
      WriteFile(dir + "/" + name + ".OUT", std::to_string(11 * i) + "\n");
    }
  }
  // Binds the contest to the folders and gives every task the settings of
  // the sum task.
  void Load() {
    // The tests call this only after writing the task and submission files. Exam() is used only
    // after it, and settings changed later override the ones set here.
    contest_.ExamSet().SetDir(tasks_);
    contest_.ResultSet().SetDir(contestants_);
    for (TExamInfo& exam : contest_.ExamSet()) {
      exam.UseStdIn = exam.UseStdOut = true;
      exam.EvaluatorName = "exact.so";
      exam.TimeLimit = 2;
      exam.MemoryLimit = 256;
    }
  }
  void Submit(const std::string& contestant, const std::string& file, const std::string& text) {
    WriteFile(contestants_ + "/" + contestant + "/" + file, text);
  }
  std::unique_ptr<TJudgeEngine> Engine(IJudgeSecurity* security = nullptr) {
    // The workspace goes under tmp_/house/. The recorder observes every engine made here, and
    // security may be null.
    auto engine = std::make_unique<TJudgeEngine>(contest_, compilers_, checkers_, tmp_ / "house/", security);
    engine->SetObserver(&recorder_);
    return engine;
  }
  TResultE* Result(const std::string& contestant, const std::string& exam) {
    TResultC* c = contest_.ResultSet().Obj(contestant);
    // Null when either the contestant or that contestant's result for the exam is missing.
    return c != nullptr ? c->Obj(exam) : nullptr;
  }
  TExamInfo& Exam(const std::string& name) { return *contest_.ExamSet().Obj(name); }

  TempDir tmp_;
  std::string tasks_, contestants_;
  TContestInfo contest_;
  TCompilerConfig compilers_;
  TCheckerSet checkers_;
  TRecorder recorder_;
};

TEST_F(JudgeEngineTest, NotificationsOfOnePairWithTwoTestsComeInOrder) {
  AddSumTask("BAI", 2);
  Submit("an", "BAI.c", kSumProgram);
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"an", "BAI"}})) << engine->ErrorMsg();
  std::vector<std::string> test_events;
  // Progress counts one step for the pair plus one for each test, so two tests give three steps:
  // 1/3 after compiling, 2/3 and 3/3 after the tests. Batch, pair and test notifications nest.
  const std::vector<std::string> expected = {
      "init", "begin ||", "progress 0.000", "begin an|BAI|", "progress 0.000", "progress 0.333",
      "status Chép bài...", "status Dịch bài...",
      "begin an|BAI|Test1", "status Chép input...", "status Nạp bài làm", "status Chạy bài làm",
      "status Kết thúc bài làm", "status Chấm...", "end an|BAI|Test1", "progress 0.667",
      "begin an|BAI|Test2", "status Chép input...", "status Nạp bài làm", "status Chạy bài làm",
      "status Kết thúc bài làm", "status Chấm...", "end an|BAI|Test2", "progress 1.000",
      "end an|BAI|", "end ||", "finish"};
  EXPECT_EQ(recorder_.events, expected);
  TResultE* result = Result("an", "BAI");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsJudged);
  EXPECT_DOUBLE_EQ(result->Evaluation, 2);
  EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 2);
  // rfind with position 0 tests for a prefix. The text starts with the time and then puts the
  // evaluator's own text on a new CRLF line.
  EXPECT_EQ(result->Obj("Test1")->EvaluationText.rfind("Thời gian ≈ 0.", 0), 0u) << result->Obj("Test1")->EvaluationText;
  EXPECT_NE(result->Obj("Test1")->EvaluationText.find(" giây\r\nĐúng"), std::string::npos);
  EXPECT_FALSE(fs::exists(engine->WorkDir())) << "the workspace goes at the end of the batch";
}

TEST_F(JudgeEngineTest, EmptyListReportsZeroProgressAndSucceeds) {
  Load();
  auto engine = Engine();
  EXPECT_TRUE(engine->Run({}));
  // With nothing to judge, the batch still starts and ends, and reports progress 0 once.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"init", "begin ||", "progress 0.000", "end ||", "finish"}));
}

TEST_F(JudgeEngineTest, CancelAtBatchStartTouchesNothing) {
  AddSumTask("BAI", 1);
  Submit("an", "BAI.c", kSumProgram);
  Load();
  auto engine = Engine();
  recorder_.cancel_at = "begin ||";
  EXPECT_FALSE(engine->Run({{"an", "BAI"}}));
  // A cancel at the batch start ends with only "finish". It sets no error code and leaves the
  // workspace and the results as they were.
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"init", "begin ||", "finish"}));
  EXPECT_EQ(engine->ErrorCode(), 0);
  EXPECT_TRUE(fs::is_directory(engine->WorkDir())) << "no folder is deleted";
  EXPECT_EQ(Result("an", "BAI"), nullptr);
}

TEST_F(JudgeEngineTest, CancelAtATestRemovesThePairsResultAndStopsTheBatch) {
  AddSumTask("BAI", 2);
  Submit("an", "BAI.c", kSumProgram);
  Submit("binh", "BAI.c", kSumProgram);
  Load();
  // An older result of the pair goes too.
  TResultE& old = contest_.ResultSet().Obj("an")->ObjF("BAI");
  // An earlier score of 7, put into the contestant's total, so the test can see that a cancelled
  // pair takes it away.
  old.state = jsJudged;
  old.Evaluation = 7;
  contest_.ResultSet().Obj("an")->UpdateScore();
  auto engine = Engine();
  recorder_.cancel_at = "begin an|BAI|Test2";
  EXPECT_FALSE(engine->Run({{"an", "BAI"}, {"binh", "BAI"}}));
  EXPECT_EQ(Result("an", "BAI"), nullptr);
  EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 0);
  EXPECT_EQ(Result("binh", "BAI"), nullptr) << "later pairs are not judged";
  const auto& events = recorder_.events;
  EXPECT_EQ(std::count(events.begin(), events.end(), "end an|BAI|"), 0) << "no pair-end notification";
  EXPECT_EQ(std::count(events.begin(), events.end(), "begin an|BAI|Test2"), 1);
  // The test whose begin was cancelled is never run. The batch still closes with "end ||" and
  // "finish".
  EXPECT_EQ(std::count(events.begin(), events.end(), "end an|BAI|Test2"), 0) << "the test is not run";
  EXPECT_EQ(events.back(), "finish");
  EXPECT_EQ(events[events.size() - 2], "end ||");
}

TEST_F(JudgeEngineTest, NoSourceGivesNoSourceStateAndAdvancesProgressOverTheTests) {
  AddSumTask("BAI", 3);
  Submit("chi", "readme.txt", "nothing here");
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"chi", "BAI"}}));
  TResultE* result = Result("chi", "BAI");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsNoSource);
  EXPECT_DOUBLE_EQ(result->Evaluation, 0);
  EXPECT_EQ(result->EvaluationText, "Không có bài");
  // Without a source every test is skipped, but progress still advances past all of them: 3 tests
  // plus 1 gives 4 of 4.
  EXPECT_EQ(engine->Progress(), 4);
  EXPECT_EQ(engine->MaxProgress(), 4);
}

TEST_F(JudgeEngineTest, OutcomesOfTestsGiveTheirTexts) {
  struct TCase {
    const char* contestant;
    const char* source;
    double score;
    const char* text_start;
  } cases[] = {
      {"exit1", "int main(void) { return 1; }", 0, "Chạy sinh lỗi\r\nCommand: "},
      {"slow", "int main(void) { for (;;) {} }", 0, "Chạy quá thời gian"},
      {"wrong", "#include <stdio.h>\nint main(void) { puts(\"0\"); return 0; }", 0, "Thời gian ≈ "},
      {"crash", "#include <signal.h>\nint main(void) { raise(SIGSEGV); return 0; }", 0, "Chạy sinh lỗi\r\n"},
      {"right", kSumProgram, 1, "Thời gian ≈ "},
  };
  AddSumTask("BAI", 1);
  for (const TCase& c : cases) Submit(c.contestant, "BAI.c", c.source);
  Load();
  // 0.3 s is enough for the other programs and ends the endless loop quickly.
  Exam("BAI").TimeLimit = 0.3;
  std::vector<TJudgePair> pairs;
  for (const TCase& c : cases) pairs.push_back({c.contestant, "BAI"});
  auto engine = Engine();
  ASSERT_TRUE(engine->Run(pairs)) << engine->ErrorMsg();
  for (const TCase& c : cases) {
    TResultE* result = Result(c.contestant, "BAI");
    ASSERT_NE(result, nullptr) << c.contestant;
    EXPECT_EQ(result->state, jsJudged) << c.contestant << ": " << result->EvaluationText;
    const TResultT* test = result->Obj("Test1");
    ASSERT_NE(test, nullptr) << c.contestant;
    EXPECT_DOUBLE_EQ(test->Evaluation, c.score) << c.contestant;
    EXPECT_EQ(test->EvaluationText.rfind(c.text_start, 0), 0u) << c.contestant << ": " << test->EvaluationText;
  }
  // A non-zero exit reports its code, and a signal reports its name.
  EXPECT_NE(Result("exit1", "BAI")->Obj("Test1")->EvaluationText.find("exit code: 1 "), std::string::npos);
  EXPECT_NE(Result("crash", "BAI")->Obj("Test1")->EvaluationText.find("SIGSEGV"), std::string::npos);
  EXPECT_EQ(Result("slow", "BAI")->Obj("Test1")->EvaluationText, "Chạy quá thời gian");
}

TEST_F(JudgeEngineTest, CompileErrorKeepsTheLog) {
  AddSumTask("BAI", 2);
  Submit("dung", "BAI.cpp", "int main() { this is not C++ }");
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"dung", "BAI"}}));
  TResultE* result = Result("dung", "BAI");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsCompileError);
  EXPECT_NE(result->EvaluationText.find("Dịch lỗi!"), std::string::npos) << result->EvaluationText;
  EXPECT_NE(result->EvaluationText.find("\r\n"), std::string::npos);
  // After a compile error no test is run, so the pair holds no test results.
  EXPECT_EQ(result->Count(), 0);
}

TEST_F(JudgeEngineTest, TestMarkMinusOneTakesTheTaskMarkTimesTheFraction) {
  AddSumTask("BAI", 1);
  Submit("an", "BAI.c", kSumProgram);
  Load();
  Exam("BAI").Mark = 10;
  Exam("BAI").EvaluatorName = "half.so";
  // A test mark of -1 takes the task's mark times the evaluator's fraction: 10 × 0.5 gives 5, and
  // that also becomes the pair's and the contestant's total.
  ASSERT_DOUBLE_EQ(Exam("BAI").Obj("Test1")->Mark, -1);
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"an", "BAI"}}));
  EXPECT_DOUBLE_EQ(Result("an", "BAI")->Obj("Test1")->Evaluation, 5);
  EXPECT_DOUBLE_EQ(Result("an", "BAI")->Evaluation, 5);
  EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 5);
}

TEST_F(JudgeEngineTest, MissingEvaluatorIsNamedInTheText) {
  AddSumTask("BAI", 1);
  Submit("an", "BAI.c", kSumProgram);
  Load();
  Exam("BAI").EvaluatorName = "nothere.so";
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"an", "BAI"}}));
  // The missing evaluator scores the test 0 and names itself in the text.
  EXPECT_EQ(Result("an", "BAI")->Obj("Test1")->EvaluationText, "Không tìm thấy trình chấm: nothere.so");
  EXPECT_DOUBLE_EQ(Result("an", "BAI")->Evaluation, 0);
}

TEST_F(JudgeEngineTest, RunSettingsFollowTheLimitsAndTheProgramKind) {
  AddSumTask("BAI", 1);
  Load();
  TExamInfo& exam = Exam("BAI");
  TTestInfo& test = *exam.Obj("Test1");
  auto engine = Engine();
  engine->SetJavaExe("/opt/jdk/bin/java");
  engine->SetPythonExe("/usr/bin/python3");
  // Rows show the rules. A test limit of -1 takes the exam's. Seconds become milliseconds (0.001
  // gives 1) and megabytes become bytes (32 gives 33554432). Limit 0 gives no limit: 0 for a
  // native program, kNoMemoryLimit under Java. Java limits the heap by -Xmx (capped at 1024M),
  // with PeakMemoryLimit set to the limit plus kJavaVmAllowance. 8192 MB on a native program gives
  // no limit.
  struct TCase {
    double exam_time, test_time, exam_mem, test_mem;
    const char* program;
    uint32_t time_ms;
    uint64_t mem;
    uint64_t peak_limit;
    std::string cmd_end;
  } cases[] = {
      {1, 0.5, 256, -1, "BAI.exe", 500, 268435456, 0, "BAI.exe\""},
      {2.5, -1, 64, 32, "BAI.exe", 2500, 33554432, 0, "BAI.exe\""},
      {0.001, -1, 0, -1, "BAI.exe", 1, 0, 0, "BAI.exe\""},
      // Java: the heap by -Xmx, the whole machine measured against the
      // limit and its allowance.
      {1, -1, 0, -1, "BAI.class", 1000, kNoMemoryLimit, 0, "\"/opt/jdk/bin/java\" -Xmx1024M \"BAI\""},
      {1, -1, 256, -1, "BAI.class", 1000, kNoMemoryLimit, 268435456 + kJavaVmAllowance,
       "\"/opt/jdk/bin/java\" -Xmx268435456 \"BAI\""},
      {1, -1, 2048, -1, "BAI.class", 1000, kNoMemoryLimit, 2147483648 + kJavaVmAllowance,
       "\"/opt/jdk/bin/java\" -Xmx1024M \"BAI\""},
      {1, -1, 8192, -1, "BAI.exe", 1000, kNoMemoryLimit, 0, "BAI.exe\""},
      {1, -1, 128, -1, "BAI.py", 1000, 134217728, 0, "\"/usr/bin/python3\" \"BAI.py\""},
  };
  for (const TCase& c : cases) {
    exam.TimeLimit = c.exam_time;
    test.TimeLimit = c.test_time;
    exam.MemoryLimit = c.exam_mem;
    test.MemoryLimit = c.test_mem;
    const TRunSettings r = engine->RunSettings(exam, test, JoinPath("/room", c.program));
    EXPECT_EQ(r.TimeLimit, c.time_ms) << c.exam_time << "/" << c.test_time;
    EXPECT_EQ(r.MemLimit, c.mem) << c.exam_mem << "/" << c.test_mem << " " << c.program;
    EXPECT_EQ(r.PeakMemoryLimit, c.peak_limit) << c.exam_mem << " " << c.program;
    EXPECT_GE(r.Cmd.size(), c.cmd_end.size());
    // Only the tail of the command is compared. min keeps substr in range when the command is
    // shorter than expected.
    EXPECT_EQ(r.Cmd.substr(r.Cmd.size() - std::min(r.Cmd.size(), c.cmd_end.size())), c.cmd_end) << r.Cmd;
  }
  // The blank first name is not taken, so standard input comes from first.inp in the contest room.
  // Without standard output, the output goes to /dev/null.
  exam.InputFile = " | first.inp|second.inp";
  exam.UseStdIn = true;
  exam.UseStdOut = false;
  TRunSettings r = engine->RunSettings(exam, test, "/room/BAI.exe");
  EXPECT_EQ(r.FileInp, JoinPath(engine->ContestRoomDir(), "first.inp"));
  EXPECT_EQ(r.FileOut, "/dev/null");
}

TEST_F(JudgeEngineTest, PythonSubmissionRunsThroughTheInterpreter) {
  AddSumTask("BAI", 2);
  // The extension is in upper case and the name differs in case from the task, yet it is still run
  // as a Python program.
  Submit("giang", "bai.PY", "a, b = map(int, input().split())\nprint(a + b)\n");
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"giang", "BAI"}})) << engine->ErrorMsg();
  TResultE* result = Result("giang", "BAI");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsJudged) << result->EvaluationText;
  EXPECT_DOUBLE_EQ(result->Evaluation, 2) << result->Obj("Test1")->EvaluationText;
}

TEST_F(JudgeEngineTest, ZipSubmissionIsUnpackedAndJudged) {
  AddSumTask("BAI", 1);
  fs::create_directories(contestants_ + "/hoa");
  {
    int error = 0;
    zip_t* archive = zip_open((contestants_ + "/hoa/bailam.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // freep is 0, so libzip does not free the static text. The source belongs to the archive once
    // zip_file_add succeeds. sizeof minus one drops the terminating NUL.
    zip_source_t* source = zip_source_buffer(archive, kSumProgram, sizeof kSumProgram - 1, 0);
    ASSERT_GE(zip_file_add(archive, "BAI.c", source, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"hoa", "BAI"}}));
  EXPECT_EQ(Result("hoa", "BAI")->state, jsJudged) << Result("hoa", "BAI")->EvaluationText;
  EXPECT_DOUBLE_EQ(Result("hoa", "BAI")->Evaluation, 1);
}

TEST_F(JudgeEngineTest, TwoInputFilesReachAProgramThatReadsThemByName) {
  const std::string test_dir = tasks_ + "/HAITEP/Test1";
  WriteFile(test_dir + "/A.TXT", "20\n");
  WriteFile(test_dir + "/b.txt", "22\n");
  // The jury's files are A.TXT and b.txt. The program opens a.txt and B.TXT, so it only scores if
  // the files are found under the names it asks for.
  WriteFile(test_dir + "/KQ.TXT", "42\n");
  Submit("khanh", "HAITEP.c", R"(#include <stdio.h>
int main(void) {
  long a = 0, b = 0;
  FILE* f = fopen("a.txt", "r"); FILE* g = fopen("B.TXT", "r");
  if (!f || !g || fscanf(f, "%ld", &a) != 1 || fscanf(g, "%ld", &b) != 1) return 2;
  FILE* out = fopen("KQ.TXT", "w"); fprintf(out, "%ld\n", a + b); fclose(out); return 0; }
)");
  Load();
  TExamInfo& exam = Exam("HAITEP");
  exam.InputFile = "A.TXT|b.txt";
  exam.OutputFile = "KQ.TXT";
  exam.UseStdIn = exam.UseStdOut = false;
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"khanh", "HAITEP"}}));
  const TResultE* result = Result("khanh", "HAITEP");
  EXPECT_DOUBLE_EQ(result->Evaluation, 1) << result->Obj("Test1")->EvaluationText;
}

TEST_F(JudgeEngineTest, MissingInputFileFailsThePairAndTheBatchGoesOn) {
  // Two quick attempts keep the missing file from slowing the test. The old settings come back
  // before any ASSERT can return early.
  const TRetrySettings saved = SetRetrySettings({.Attempts = 2, .Delay = std::chrono::milliseconds(1)});
  AddSumTask("BAI", 2);
  fs::remove(tasks_ + "/BAI/Test2/BAI.INP");
  AddSumTask("KHAC", 1);
  Submit("an", "BAI.c", kSumProgram);
  Submit("an", "KHAC.c", kSumProgram);
  Load();
  TResultE& old = contest_.ResultSet().Obj("an")->ObjF("BAI");
  old.state = jsJudged;
  // The failed pair replaces this earlier 9, so the total is the 1 from KHAC alone.
  old.Evaluation = 9;
  auto engine = Engine();
  const bool judged = engine->Run({{"an", "BAI"}, {"an", "KHAC"}});
  SetRetrySettings(saved);
  EXPECT_TRUE(judged);
  EXPECT_EQ(engine->ErrorCode(), 0);
  TResultE* failed = Result("an", "BAI");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->state, jsFailure);
  EXPECT_DOUBLE_EQ(failed->Evaluation, 0);
  EXPECT_NE(failed->EvaluationText.find("BAI.INP"), std::string::npos) << failed->EvaluationText;
  EXPECT_EQ(Result("an", "KHAC")->state, jsJudged);
  EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 1) << "the failed pair counts nothing";
  const auto& events = recorder_.events;
  EXPECT_EQ(std::count(events.begin(), events.end(), "end an|BAI|"), 1);
  // The failed pair's remaining tests still count as done for progress.
  EXPECT_EQ(engine->Progress(), engine->MaxProgress());
}

// Programs that try to carry something from one test to the next: each
// adds 1000 to its answer for every sign of an earlier run it finds (a file
// it left in its room, a change to its own program files). Every test must
// start from the program as compiled in an otherwise empty room.
constexpr char kSelfRewritingC[] = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
int main(void) {
  long a, b, seen = 0;
  if (scanf("%ld %ld", &a, &b) != 2) return 3;
  FILE* state = fopen("state.txt", "r");
  if (state) { ++seen; fclose(state); }
  state = fopen("state.txt", "a"); fputs("x\n", state); fclose(state);
  FILE* self = fopen("BAI.exe", "rb");
  if (!self) return 4;
  fseek(self, 0, SEEK_END); long size = ftell(self); fseek(self, 0, SEEK_SET);
  char* bytes = malloc(size + 8);
  if (fread(bytes, 1, size, self) != (size_t)size) return 5;
  fclose(self);
  if (size >= 8 && memcmp(bytes + size - 8, "CARRIED!", 8) == 0) ++seen;
  memcpy(bytes + size, "CARRIED!", 8);
  FILE* copy = fopen("BAI.new", "wb"); fwrite(bytes, 1, size + 8, copy); fclose(copy);
  chmod("BAI.new", 0755);
  if (rename("BAI.new", "BAI.exe") != 0) return 6;
  printf("%ld\n", a + b + 1000 * seen);
  return 0;
}
)";
// The program deletes its own file. The next test works only if the compiled program is put back.
constexpr char kSelfDeletingC[] = R"(#include <stdio.h>
#include <unistd.h>
int main(void) {
  long a, b;
  if (scanf("%ld %ld", &a, &b) != 2 || unlink("BAI.exe") != 0) return 3;
  printf("%ld\n", a + b);
  return 0;
}
)";
// Each run appends a "#carried" line to its own source; the "#" + "carried" split keeps the search
// from counting the string in the code itself.
constexpr char kSelfAppendingPython[] = R"(import os
a, b = map(int, input().split())
seen = 1 if os.path.exists("state.txt") else 0
open("state.txt", "a").write("x\n")
seen += open("BAI.py").read().count("#" + "carried")
open("BAI.py", "a").write("\n#" + "carried\n")
print(a + b + 1000 * seen)
)";
// A second top-level class (Helper) is a class file the compiler made
// besides BAI's own; the program writes a class file of its own name
// pattern (BAI$Mark.class) that must not come back.
constexpr char kClassWritingJava[] = R"(import java.io.File;
import java.nio.file.*;
public class BAI {
  public static void main(String[] args) throws Exception {
    java.util.Scanner in = new java.util.Scanner(System.in);
    long a = in.nextLong(), b = in.nextLong();
    long seen = Helper.seen();
    Files.write(Paths.get("BAI$Mark.class"), new byte[] {1});
    Files.write(Paths.get("state.txt"), "x\n".getBytes(), StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    System.out.println(a + b + 1000 * seen);
  }
}
class Helper {
  static long seen() {
    return (new File("state.txt").exists() ? 1 : 0) + (new File("BAI$Mark.class").exists() ? 1 : 0);
  }
}
)";

TEST_F(JudgeEngineTest, EveryTestStartsFromTheCompiledProgramInAnEmptyRoom) {
  struct TCase {
    const char* contestant;
    const char* file;
    const char* source;
  } cases[] = {
      {"c", "BAI.c", kSelfRewritingC},
      {"deletes", "BAI.c", kSelfDeletingC},
      {"python", "BAI.py", kSelfAppendingPython},
      {"java", "BAI.java", kClassWritingJava},
  };
  AddSumTask("BAI", 3);
  std::vector<TJudgePair> pairs;
  for (const TCase& c : cases) {
    Submit(c.contestant, c.file, c.source);
    pairs.push_back({c.contestant, "BAI"});
  }
  Load();
  Exam("BAI").TimeLimit = 10;  // a virtual machine's start on a busy machine
  auto engine = Engine();
  ASSERT_TRUE(engine->Run(pairs)) << engine->ErrorMsg();
  for (const TCase& c : cases) {
    const TResultE* result = Result(c.contestant, "BAI");
    ASSERT_NE(result, nullptr) << c.contestant;
    EXPECT_EQ(result->state, jsJudged) << c.contestant << ": " << result->EvaluationText;
    for (const TResultT& test : *result)
      EXPECT_DOUBLE_EQ(test.Evaluation, 1) << c.contestant << " " << test.Name() << ": " << test.EvaluationText;
    // Each sign of an earlier test adds 1000 to the answer, so only 1 per test, 3 in all, shows
    // that every test started clean.
    EXPECT_DOUBLE_EQ(result->Evaluation, 3) << c.contestant;
  }
}

// Touching one byte in each 4096-byte page really uses the 64 MiB. block[12288] lies at the start
// of the fourth page and holds 1, so the printed value is a + b.
constexpr char kAllocatingProgram[] = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(void) {
  long a, b;
  if (scanf("%ld %ld", &a, &b) != 2) return 3;
  /* Every page really written: the limit is on memory used. */
  volatile char* block = malloc(64 << 20);
  if (!block) return 4;
  for (long i = 0; i < (64 << 20); i += 4096) block[i] = 1;
  printf("%ld\n", a + b + block[12288] - 1);
  return 0;
}
)";

// A memory limit of 0 MB is no memory limit, whatever the test before it
// had; a limit holds whatever the test before it had.
TEST_F(JudgeEngineTest, EachTestHasItsOwnMemoryLimitInEitherOrder) {
  AddSumTask("NHO", 2);
  AddSumTask("LON", 2);
  Submit("an", "NHO.c", kAllocatingProgram);
  Submit("an", "LON.c", kAllocatingProgram);
  Load();
  // 16 MB is less than the 64 MiB the program uses, so that test is a runtime error; 0 means no
  // limit, so that test passes. The two tasks order the limits both ways.
  Exam("NHO").Obj("Test1")->MemoryLimit = 16;
  Exam("NHO").Obj("Test2")->MemoryLimit = 0;
  Exam("LON").Obj("Test1")->MemoryLimit = 0;
  Exam("LON").Obj("Test2")->MemoryLimit = 16;
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"an", "NHO"}, {"an", "LON"}})) << engine->ErrorMsg();
  struct TCase {
    const char* exam;
    const char* test;
    double score;
  } cases[] = {{"NHO", "Test1", 0}, {"NHO", "Test2", 1}, {"LON", "Test1", 1}, {"LON", "Test2", 0}};
  for (const TCase& c : cases) {
    const TResultT* test = Result("an", c.exam)->Obj(c.test);
    ASSERT_NE(test, nullptr) << c.exam << " " << c.test;
    EXPECT_DOUBLE_EQ(test->Evaluation, c.score) << c.exam << " " << c.test << ": " << test->EvaluationText;
    if (c.score == 0) {
      EXPECT_EQ(test->EvaluationText.rfind("Chạy sinh lỗi\r\n", 0), 0u) << test->EvaluationText;
    }
  }
}

// Notes each test's contest room when the test starts, and whether the room
// of the test before is still on disk then.
class TRoomWatcher : public IJudgeObserver {
 public:
  void JudgeNotify(TJudgeEngine& sender, TJudgeAction action, const std::string&, const std::string&,
                   const std::string& T, bool&) override {
    // Only test starts count: batch and pair notifications have an empty test name.
    if (action != jaBeginJudge || T.empty()) return;
    // Each test start checks whether the room of the test before is still on disk.
    if (!rooms.empty()) earlier_left |= std::filesystem::exists(rooms.back());
    rooms.push_back(sender.ContestRoomDir());
  }
  std::vector<std::string> rooms;
  bool earlier_left = false;
};

// A program that fills its room with files is stopped at the bound, its
// test is a runtime error that says so, and the room is gone before the
// next test starts.
TEST_F(JudgeEngineTest, ProgramThatFillsItsRoomIsStoppedAndTheRoomRemoved) {
  AddSumTask("BAI", 2);
  Submit("an", "BAI.c", R"(#include <stdio.h>
int main(void) {
  long a, b;
  if (scanf("%ld %ld", &a, &b) != 2) return 3;
  for (int i = 0; i < 5000; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f%d", i);
    FILE* f = fopen(name, "w");
    if (!f) return 4;
    fclose(f);
  }
  printf("%ld\n", a + b);
  return 0;
}
)");
  Load();
  auto engine = Engine();
  TRoomWatcher watcher;
  // The watcher takes the recorder's place as the observer.
  engine->SetObserver(&watcher);
  ASSERT_TRUE(engine->Run({{"an", "BAI"}})) << engine->ErrorMsg();
  for (const char* name : {"Test1", "Test2"}) {
    const TResultT* test = Result("an", "BAI")->Obj(name);
    ASSERT_NE(test, nullptr);
    EXPECT_DOUBLE_EQ(test->Evaluation, 0);
    EXPECT_EQ(test->EvaluationText.rfind("Chạy sinh lỗi\r\nOutput Limit Exceeded", 0), 0u) << test->EvaluationText;
  }
  ASSERT_EQ(watcher.rooms.size(), 2u);
  EXPECT_FALSE(watcher.earlier_left);
  // The last room is gone once the batch has ended.
  EXPECT_FALSE(std::filesystem::exists(watcher.rooms.back()));
}

// An evaluator that fails is not a wrong answer: the pair fails with the
// evaluator's own message, nothing counts towards the total, and the batch
// goes on. Through the plug-in interface (a NaN, an infinity) and through
// the external checker with real checking programs.
TEST_F(JudgeEngineTest, EvaluatorThatFailsFailsThePair) {
  struct TCase {
    const char* label;
    const char* evaluator;
    const char* checker_file;  // in the task folder, for external_checker.so
    const char* checker;
    std::string text_part;
  } cases[] = {
      {"NaN from the plug-in", "failing.so", nullptr, nullptr, "không đọc được đáp án"},
      {"infinity from the plug-in", "infinite.so", nullptr, nullptr, "điểm không hợp lệ: inf"},
      {"checker reports FAIL", "external_checker.so", "CheckBAI",
       "#!/bin/sh\necho 'FAIL answer file is broken' >&2\nexit 3\n", "FAIL answer file is broken"},
      {"checker crashes", "external_checker.so", "CheckBAI", "#!/bin/sh\nkill -SEGV $$\n", "SIGSEGV"},
      {"checker does not compile", "external_checker.so", "CheckBAI.cpp", "int main() { return nothing; }\n",
       "Không dịch được chương trình chấm CheckBAI.cpp"},
  };
  TCheckerSet checkers;
  // A fresh checker set holds the installed external_checker.so, which runs checking programs from
  // the task folder, and the test's own evaluators.
  for (const TChecker& installed : testing::InstalledCheckers())
    if (installed.Name() == "external_checker.so") checkers.ObjF(installed.Name()).Judge = installed.Judge;
  for (const char* name : {"failing.so", "infinite.so", "exact.so"})
    checkers.ObjF(name).Judge = checkers_.Obj(name)->Judge;
  ASSERT_NE(checkers.Obj("external_checker.so")->Judge, nullptr);
  AddSumTask("BAI", 2);
  AddSumTask("KHAC", 1);
  Submit("an", "BAI.c", kSumProgram);
  Submit("an", "KHAC.c", kSumProgram);
  Load();
  for (const TCase& c : cases) {
    // Each case first removes the checker files of the case before, so only its own checker is
    // found.
    for (const char* old : {"CheckBAI", "CheckBAI.cpp"}) fs::remove(tasks_ + "/BAI/" + old);
    if (c.checker_file != nullptr) {
      WriteFile(tasks_ + "/BAI/" + c.checker_file, c.checker);
      // The shell scripts must be executable to run as checkers.
      fs::permissions(tasks_ + "/BAI/" + c.checker_file, fs::perms::owner_all);
    }
    Exam("BAI").EvaluatorName = c.evaluator;
    // No observer is set on this engine. Each case is judged again over the same contest, so the
    // previous case's results are replaced.
    TJudgeEngine engine(contest_, compilers_, checkers, tmp_ / "house/");
    EXPECT_TRUE(engine.Run({{"an", "BAI"}, {"an", "KHAC"}})) << c.label << ": " << engine.ErrorMsg();
    const TResultE* failed = Result("an", "BAI");
    ASSERT_NE(failed, nullptr) << c.label;
    EXPECT_EQ(failed->state, jsFailure) << c.label << ": " << failed->EvaluationText;
    EXPECT_DOUBLE_EQ(failed->Evaluation, 0) << c.label;
    const std::string head = std::string("Trình chấm ") + c.evaluator + " gặp lỗi ở test Test1:\r\n";
    EXPECT_EQ(failed->EvaluationText.rfind(head, 0), 0u) << c.label << ": " << failed->EvaluationText;
    EXPECT_NE(failed->EvaluationText.find(c.text_part), std::string::npos) << c.label << ": " << failed->EvaluationText;
    // An evaluator's NaN or infinity must never be stored as a test's score.
    for (const TResultT& test : *failed) EXPECT_TRUE(std::isfinite(test.Evaluation)) << c.label;
    EXPECT_EQ(Result("an", "KHAC")->state, jsJudged) << c.label;
    EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 1) << c.label;
  }
}

// A fault on the grader's side (the confinement, the sandbox refusing the
// compiler or the program) is never the contestant's compile error or
// runtime error: the pair fails with a message that says what failed, and
// the batch goes on with the next pair.
TEST_F(JudgeEngineTest, GradersFaultsFailThePairAndTheBatchGoesOn) {
  struct TCase {
    const char* label;
    int fail_at;  // 1: the compilation, 2: the run on the first test
    TFaultyConfinement::TFault fault;
    std::string text_start;
    std::string text_part;
  } cases[] = {
      {"confinement of the compiler", 1, TFaultyConfinement::kStepFails, kCompilerFaultLine, "confinement"},
      {"compiler refused by the sandbox", 1, TFaultyConfinement::kRefusesExec, kCompilerFaultLine,
       std::strerror(EACCES)},
      {"confinement of the program", 2, TFaultyConfinement::kStepFails,
       "Lỗi của máy chấm (không phải của bài làm) khi chạy test Test1:\r\n", "confinement"},
      {"program refused by the sandbox", 2, TFaultyConfinement::kRefusesExec,
       "Lỗi của máy chấm (không phải của bài làm) khi chạy test Test1:\r\n", std::strerror(EACCES)},
  };
  AddSumTask("BAI", 1);
  AddSumTask("KHAC", 1);
  Submit("an", "BAI.c", kSumProgram);
  Submit("an", "KHAC.c", kSumProgram);
  Load();
  for (const TCase& c : cases) {
    // A new confinement for each case, so its count of runs starts again from zero.
    TFaultyConfinement confinement(c.fail_at, c.fault);
    TConfiningSecurity security(confinement);
    auto engine = Engine(&security);
    // The batch reports success even though the grader failed on a pair, because the next pair is
    // still judged.
    EXPECT_TRUE(engine->Run({{"an", "BAI"}, {"an", "KHAC"}})) << c.label << ": " << engine->ErrorMsg();
    const TResultE* failed = Result("an", "BAI");
    ASSERT_NE(failed, nullptr) << c.label;
    EXPECT_EQ(failed->state, jsFailure) << c.label << ": " << failed->EvaluationText;
    EXPECT_DOUBLE_EQ(failed->Evaluation, 0) << c.label;
    EXPECT_EQ(failed->EvaluationText.rfind(c.text_start, 0), 0u) << c.label << ": " << failed->EvaluationText;
    EXPECT_NE(failed->EvaluationText.find(c.text_part), std::string::npos) << c.label << ": " << failed->EvaluationText;
    EXPECT_EQ(Result("an", "KHAC")->state, jsJudged) << c.label;
    EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 1) << c.label << ": the total is updated";
  }
}

// A program file of the contestant's that the system refuses to run stays
// the contestant's runtime error, with a line that says why.
TEST_F(JudgeEngineTest, ProgramFileTheSystemRefusesIsTheContestantsRuntimeError) {
  struct TCase {
    const char* contestant;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"windows", std::string("MZ\x90\x00\x03\x00\x00\x00 a Windows program", 26), kWindowsProgramText},
      {"text", "just some text, no program at all\n", kNotAProgramText},
  };
  AddSumTask("BAI", 1);
  std::vector<TJudgePair> pairs;
  for (const TCase& c : cases) {
    Submit(c.contestant, "BAI.exe", c.bytes);
    pairs.push_back({c.contestant, "BAI"});
  }
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run(pairs)) << engine->ErrorMsg();
  for (const TCase& c : cases) {
    const TResultE* result = Result(c.contestant, "BAI");
    ASSERT_NE(result, nullptr) << c.contestant;
    EXPECT_EQ(result->state, jsJudged) << c.contestant << ": " << result->EvaluationText;
    const std::string& text = result->Obj("Test1")->EvaluationText;
    EXPECT_EQ(text.rfind("Chạy sinh lỗi\r\n" + c.why + "\r\n", 0), 0u) << c.contestant << ": " << text;
    // Each text also carries the system's own message for ENOEXEC.
    EXPECT_NE(text.find(std::strerror(ENOEXEC)), std::string::npos) << text;
  }
}

// An output file the engine cannot create is never replaced by /dev/null
// (which would turn the grader's fault into a wrong answer).
TEST_F(JudgeEngineTest, OutputFileThatCannotBeOpenedFailsThePair) {
  AddSumTask("BAI", 1);
  Submit("an", "BAI.c", kSumProgram);
  Load();
  // 300 bytes is longer than the usual 255-byte name limit, so creating the file fails with
  // ENAMETOOLONG.
  const std::string too_long(300, 'x');  // no file system takes such a name
  Exam("BAI").OutputFile = too_long;
  auto engine = Engine();
  EXPECT_TRUE(engine->Run({{"an", "BAI"}})) << engine->ErrorMsg();
  const TResultE* result = Result("an", "BAI");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsFailure) << result->EvaluationText;
  EXPECT_NE(result->EvaluationText.find("output redirection file"), std::string::npos) << result->EvaluationText;
  EXPECT_NE(result->EvaluationText.find(std::strerror(ENAMETOOLONG)), std::string::npos) << result->EvaluationText;
}

TEST_F(JudgeEngineTest, NamesWithBlanksAndVietnameseLetters) {
  AddSumTask("Tổng hai số", 1);
  // The file name is in lower case while the task name begins with a capital "T", so names must
  // match without regard to case, even for Vietnamese letters with diacritics.
  Submit("Nguyễn Văn An", "tổng hai số.c", kSumProgram);
  Load();
  auto engine = Engine();
  ASSERT_TRUE(engine->Run({{"Nguyễn Văn An", "Tổng hai số"}}));
  const TResultE* result = Result("Nguyễn Văn An", "Tổng hai số");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->state, jsJudged) << result->EvaluationText;
  EXPECT_DOUBLE_EQ(result->Evaluation, 1);
}

TEST_F(JudgeEngineTest, BatchErrorEndsWithErrorCodeOne) {
  AddSumTask("BAI", 1);
  Load();
  // The contest house is a file: no workspace can be made in it.
  WriteFile(tmp_ / "plainfile", "x");
  // Construction throws when the workspace cannot be made under a path that is a file.
  EXPECT_THROW({ TJudgeEngine engine(contest_, compilers_, checkers_, tmp_ / "plainfile/"); }, Error);
  auto engine = Engine();
  fs::remove_all(tmp_ / "house");
  // Here the house turns into a file only after the engine was built. Run then fails with error
  // code 1 and a message, and the observer still gets "finish".
  WriteFile(tmp_ / "house", "now a file");
  EXPECT_FALSE(engine->Run({{"an", "BAI"}}));
  EXPECT_EQ(engine->ErrorCode(), 1);
  EXPECT_FALSE(engine->ErrorMsg().empty());
  EXPECT_EQ(recorder_.events.back(), "finish");
}

}  // namespace
}  // namespace zelkor
