// Loading evaluator plug-ins: which libraries make it into the set, how the
// set names them, and how a call's arguments and text cross the interface.
// The libraries are small C plug-ins built here with gcc against the public
// header, which checks on the way that the header serves C authors too.
#include "judge/checker.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

// Echoes its arguments into one buffer that every call overwrites, with a
// call counter in front; returns 1.5, which the grader must pass on as is.
constexpr char kEchoPlugin[] = R"(
#include <zelkor/judge.h>
static char16_t buffer[4096];
static int calls;
static int append(int at, const char16_t* s) {
  while (*s && at < 4000) buffer[at++] = *s++;
  return at;
}
ZELKOR_JUDGE_EXPORT double Judge(const char16_t* c, const char16_t* j, const char16_t* o,
                                 const char16_t* e, const char16_t** t) {
  int at = 0;
  ++calls;
  buffer[at++] = u'0' + calls % 10;
  buffer[at++] = u'|';
  at = append(at, c);
  buffer[at++] = u'|';
  at = append(at, j);
  buffer[at++] = u'|';
  at = append(at, o);
  buffer[at++] = u'|';
  at = append(at, e);
  buffer[at] = 0;
  *t = buffer;
  return 1.5;
}
)";

// Leaves the text alone.
constexpr char kSilentPlugin[] = R"(
#include <zelkor/judge.h>
ZELKOR_JUDGE_EXPORT double Judge(const char16_t* c, const char16_t* j, const char16_t* o,
                                 const char16_t* e, const char16_t** t) {
  (void)c, (void)j, (void)o, (void)e, (void)t;
  return 0.5;
}
)";

// A shared library with some other export.
constexpr char kNoJudgePlugin[] = R"(
__attribute__((visibility("default"))) double Evaluate(void) { return 1; }
)";

// Needs a symbol nothing provides: dlopen(RTLD_NOW) refuses it.
constexpr char kUnresolvedPlugin[] = R"(
#include <zelkor/judge.h>
extern double zelkor_test_symbol_nobody_defines(void);
ZELKOR_JUDGE_EXPORT double Judge(const char16_t* c, const char16_t* j, const char16_t* o,
                                 const char16_t* e, const char16_t** t) {
  (void)c, (void)j, (void)o, (void)e, (void)t;
  return zelkor_test_symbol_nobody_defines();
}
)";

// Uses the sandbox the grader hands over: says in its text whether there
// was one and what each of its functions answered; Handed() tells whether
// the grader has taken it back.
constexpr char kSandboxPlugin[] = R"c(
#include <stdio.h>
#include <zelkor/judge.h>
static const ZelkorSandbox* sandbox;
static char16_t buffer[1024];
ZELKOR_JUDGE_EXPORT void JudgeSandbox(const ZelkorSandbox* s) { sandbox = s; }
__attribute__((visibility("default"))) int Handed(void) { return sandbox != 0; }
ZELKOR_JUDGE_EXPORT double Judge(const char16_t* c, const char16_t* j, const char16_t* o,
                                 const char16_t* e, const char16_t** t) {
  (void)c, (void)j, (void)o, (void)e;
  char text[512] = "no sandbox";
  if (sandbox) {
    const char* good = sandbox->allow_read(sandbox->context, "/good");
    const char* bad = sandbox->allow_read(sandbox->context, "/bad");
    char bad_text[128];
    snprintf(bad_text, sizeof bad_text, "%s", bad ? bad : "(null)");
    const char* prepared = sandbox->prepare(sandbox->context);
    snprintf(text, sizeof text, "good=%s bad=%s prepare=%s apply=%d", good ? good : "(null)",
             bad_text, prepared ? prepared : "(null)", sandbox->apply_in_child(sandbox->context));
  }
  int i = 0;
  for (; text[i] && i < 1023; ++i) buffer[i] = (char16_t)(unsigned char)text[i];
  buffer[i] = 0;
  *t = buffer;
  return 1;
}
)c";

// Builds a C source into a shared library at `library`.
void BuildPlugin(const std::string& source, const fs::path& library, const TempDir& scratch) {
  const fs::path c_file = scratch.path() / (library.filename().string() + ".c");
  WriteFile(c_file, source);
  const int status = RunProgram({"gcc", "-std=c11", "-Wall", "-Werror", "-shared", "-fPIC",
                                 "-fvisibility=hidden", "-I" + testing::SourceDir() + "/include",
                                 "-o", library.string(), c_file.string()});
  ASSERT_EQ(status, 0) << "gcc failed for " << library;
}

std::vector<std::string> NamesOf(const TCheckerSet& set) {
  std::vector<std::string> names;
  for (int i = 0; i < set.Count(); ++i) names.push_back(set.ObjI(i)->Name());
  return names;
}

// One folder of plug-ins shared by the tests: building them is the slow part.
class CheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempDir();
    const fs::path dir = scratch_->path() / "~Judgers";
    fs::create_directories(dir);
    BuildPlugin(kEchoPlugin, dir / "echo.so", *scratch_);
    BuildPlugin(kSilentPlugin, dir / "SILENT.SO", *scratch_);
    BuildPlugin(kNoJudgePlugin, dir / "nojudge.so", *scratch_);
    BuildPlugin(kUnresolvedPlugin, dir / "unresolved.so", *scratch_);
    // A working library whose name only contains ".so" before another
    // extension, a folder and a text file that look like libraries.
    fs::copy_file(dir / "echo.so", dir / "versioned.so.1");
    fs::create_directories(dir / "folder.so");
    WriteFile(dir / "broken.so", "not a library\n");
    WriteFile(dir / "notes.txt", "x");
    judgers_ = dir.string();
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  static TempDir* scratch_;
  static std::string judgers_;
};

TempDir* CheckerTest::scratch_ = nullptr;
std::string CheckerTest::judgers_;

TEST_F(CheckerTest, LoadsOnlyLibrariesThatExportJudge) {
  ASSERT_FALSE(HasFatalFailure());
  TCheckerSet set;
  EXPECT_EQ(LoadCheckers(set, judgers_), 2);
  // Upper-case extension loaded; no export, unresolved symbols, not a
  // library, ".so.1", a folder and a text file left out. Name order: the
  // name comparison ignores the case of a..z.
  EXPECT_EQ(NamesOf(set), (std::vector<std::string>{"echo.so", "SILENT.SO"}));
  for (int i = 0; i < set.Count(); ++i) {
    EXPECT_TRUE(set.ObjI(i)->Hdll);
    EXPECT_NE(set.ObjI(i)->Judge, nullptr);
    EXPECT_EQ(set.ObjI(i)->Owner, &set);
  }
  EXPECT_NE(set.Obj("Echo.SO"), nullptr);
}

TEST_F(CheckerTest, MissingFolderGivesEmptySet) {
  TCheckerSet set;
  EXPECT_EQ(LoadCheckers(set, judgers_ + "/no such folder"), 0);
  EXPECT_EQ(set.Count(), 0);
}

TEST_F(CheckerTest, SameNameInAnotherCaseReplacesTheFirst) {
  TempDir dir;
  fs::copy_file(fs::path(judgers_) / "echo.so", dir.path() / "Judge.so");
  fs::copy_file(fs::path(judgers_) / "SILENT.SO", dir.path() / "judge.so");
  TCheckerSet set;
  EXPECT_EQ(LoadCheckers(set, dir.path().string()), 2);
  ASSERT_EQ(set.Count(), 1);
  // Loaded in byte order, so "judge.so" (the silent one) came last and won.
  std::string text = "left over";
  EXPECT_EQ(set.ObjI(0)->Name(), "judge.so");
  EXPECT_EQ(set.ObjI(0)->CallJudge("a", "b", "c", "d", text), 0.5);
  EXPECT_EQ(text, "");
}

TEST_F(CheckerTest, ArgumentsArriveAsUtf16AndTextIsCopiedAtOnce) {
  TCheckerSet set;
  LoadCheckers(set, judgers_);
  const TChecker* echo = set.Obj("echo.so");
  ASSERT_NE(echo, nullptr);
  std::string first;
  std::string second;
  const double fraction =
      echo->CallJudge("/tmp/phòng thi", "/đề/BÀI 1/test 01", "A.OUT|B.OUT", "BÀI 1", first);
  EXPECT_EQ(fraction, 1.5);  // passed on without any range check
  // The library overwrites its one buffer on the next call; the first
  // copy must not change.
  EXPECT_EQ(echo->CallJudge("x", "y", "z", "𝔼", second), 1.5);
  const std::string expected_first = "/tmp/phòng thi|/đề/BÀI 1/test 01|A.OUT|B.OUT|BÀI 1";
  EXPECT_EQ(first.substr(2), expected_first);
  EXPECT_EQ(second.substr(2), "x|y|z|𝔼");
  EXPECT_NE(first.substr(0, 1), second.substr(0, 1));
}

TEST_F(CheckerTest, PlaceholderRenamedByAMissOfTheSetLoadsNothing) {
  TCheckerSet set;
  LoadCheckers(set, judgers_);
  // ObjX renames the set's placeholder; a bare name must never be looked
  // up on the library search path.
  TChecker& missing = set.ObjX("libc.so.6");
  EXPECT_EQ(missing.Name(), "libc.so.6");
  EXPECT_FALSE(missing.Hdll);
  EXPECT_EQ(missing.Judge, nullptr);
  std::string text;
  try {
    (void)missing.CallJudge("a", "b", "c", "d", text);
    ADD_FAILURE() << "calling a missing evaluator must fail";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Không tìm thấy trình chấm: libc.so.6");
  }
  EXPECT_EQ(set.Count(), 2);
}

TEST_F(CheckerTest, SetNameWithAPathLoadsAndRenamingUnloads) {
  TChecker checker;
  checker.SetName(judgers_ + "/echo.so");
  EXPECT_EQ(checker.DLLName, "echo.so");
  EXPECT_TRUE(checker.Hdll);
  EXPECT_NE(checker.Judge, nullptr);
  checker.SetName(judgers_ + "/broken.so");
  EXPECT_EQ(checker.DLLName, "broken.so");
  EXPECT_FALSE(checker.Hdll);
  EXPECT_EQ(checker.Judge, nullptr);
}

TEST(JudgersDirTest, IsTheFolderBesideTheProgram) {
  EXPECT_EQ(fs::path(JudgersDir()), fs::canonical("/proc/self/exe").parent_path() / "~Judgers");
}

// Stands in for security mode: refuses one path and counts the rest.
class TFakeCheckerRestriction final : public ICheckerRestriction {
 public:
  void AllowReadOnly(const std::string& path) override {
    if (path == "/bad") throw Error("refused " + path);
    allowed.push_back(path);
  }
  void Prepare() override { throw Error("cannot prepare"); }
  int ApplyInChild() noexcept override { return 42; }

  std::vector<std::string> allowed;
};

TEST(CheckerSandboxTest, TheSandboxIsHandedForOneCallAndErrorsComeBackAsText) {
  TempDir dir;
  BuildPlugin(kSandboxPlugin, dir.path() / "sandboxed.so", dir);
  BuildPlugin(kEchoPlugin, dir.path() / "echo.so", dir);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TChecker checker;
  checker.SetName((dir.path() / "sandboxed.so").string());
  ASSERT_NE(checker.Sandbox, nullptr);
  const auto handed = reinterpret_cast<int (*)()>(::dlsym(checker.Hdll.get(), "Handed"));
  ASSERT_NE(handed, nullptr);

  std::string text;
  TFakeCheckerRestriction restriction;
  EXPECT_EQ(checker.CallJudge("a", "b", "c", "d", text, &restriction), 1);
  EXPECT_EQ(text, "good=(null) bad=refused /bad prepare=cannot prepare apply=42");
  EXPECT_EQ(restriction.allowed, std::vector<std::string>{"/good"});
  EXPECT_EQ(handed(), 0) << "the sandbox was not taken back after the call";

  // Without a restriction (security mode off) the evaluator gets none.
  EXPECT_EQ(checker.CallJudge("a", "b", "c", "d", text), 1);
  EXPECT_EQ(text, "no sandbox");

  // The export is optional.
  TChecker echo;
  echo.SetName((dir.path() / "echo.so").string());
  EXPECT_NE(echo.Judge, nullptr);
  EXPECT_EQ(echo.Sandbox, nullptr);
}

}  // namespace
}  // namespace zelkor
