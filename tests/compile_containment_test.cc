// Nothing a compilation starts outlives it (setsid, double forks, a
// compiler stopped at its time limit), and no contestant code runs while a
// submission is compiled: a Java annotation processor shipped in a ZIP
// submission stays idle, and in security mode the compiler runs confined
// and under the security account. Each attack is first shown to work
// without the protection.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "common/result_set.h"
#include "judge/checker.h"
#include "judge/compiler_config.h"
#include "judge/compiler_engine.h"
#include "judge/judge_engine.h"
#include "judge/judge_security_mode.h"
#include "tests/security_harness.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// A number no other process uses as its sleep time: "7xx.<our pid>".
std::string Marker(int n) { return std::to_string(700 + n) + "." + std::to_string(::getpid()); }

// Processes whose command line holds `marker` as an argument.
std::vector<pid_t> ProcessesWith(const std::string& marker) {
  // Scans /proc entries whose names are all digits (processes) and reads each command line, whose
  // arguments end in NUL bytes. at walks from the start of one argument to the next, and marker +
  // '\0' must match a whole argument: "sleep 705.1234" matches 705.1234 but not 705.12345. A
  // process that ended during the scan gives an empty command line and is skipped.
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; at < cmdline.size(); at = cmdline.find('\0', at) + 1) {
      if (cmdline.compare(at, marker.size() + 1, std::string(marker) + '\0') == 0) {
        found.push_back(std::stoi(name));
        break;
      }
      // Stops at the last argument; otherwise find would return npos, npos + 1 would wrap to 0 and
      // the scan would start over.
      if (cmdline.find('\0', at) == std::string::npos) break;
    }
  }
  return found;
}

// Waits up to two seconds for a process with the marker (a background
// process may still be on its way to exec).
bool AppearsWithin2s(const std::string& marker) {
  // 40 polls 50 ms apart make the two seconds.
  for (int i = 0; i < 40; ++i) {
    if (!ProcessesWith(marker).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Cleans up leftovers with SIGKILL so a process from a failed check does not live past the test.
void KillAllWith(const std::string& marker) {
  for (pid_t pid : ProcessesWith(marker)) ::kill(pid, SIGKILL);
}

// --- The process tree of a compilation -----------------------------------------

struct EscapeCase {
  // The name is both the parameter's test name and, hashed, the source of its marker.
  const char* name;
  const char* script;  // "@" stands for the marker
  // 10000 ms for scripts that end by themselves; 500 ms for the case where the compiler must be
  // stopped at its limit.
  uint32_t time_limit_ms;
};

class LeftoverTest : public ::testing::TestWithParam<EscapeCase> {
 protected:
  TempDir dir_;
};

// The first half runs the script through a bare TExecEngine and requires the background process to
// survive; the second half runs the same command as a compiler rule and requires that nothing with
// the marker is left.
TEST_P(LeftoverTest, NothingOutlivesACompilation) {
  const EscapeCase& c = GetParam();
  // hash % 90 is between 0 and 89, so markers run from 700 to 789, e.g. "742.<pid>";
  // CompilerRunsUnderTheAccount uses 790 to 792.
  const std::string marker = Marker(static_cast<int>(std::hash<std::string>{}(c.name) % 90));
  std::string script = c.script;
  // Replaces every '@' with the marker; the marker has no '@', so the loop ends.
  for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, marker);
  // The whole script becomes the single -c argument of sh; the scripts use only single quotes
  // inside, so nothing needs escaping.
  const std::string command = "\"/bin/sh\" -c \"" + script + "\"";

  {
    // Without the protection: the execution engine alone ends the
    // compiler's process group, and the escaped process lives on.
    TExecEngine plain;
    plain.SetCmd(command);
    plain.SetWorkingDir(dir_.path().string());
    plain.SetTimeLimit(c.time_limit_ms);
    plain.Execute();
    // Without this check, an empty process list after the protected compile would prove nothing.
    EXPECT_TRUE(AppearsWithin2s(marker)) << "the attack did not work without the protection";
    KillAllWith(marker);
  }

  // Clear removes the default rules, so the empty BAI.x matches only this rule; |@WorkDir=%PATH%
  // runs it in the source folder.
  WriteFile(dir_ / "BAI.x", "");
  TCompilerConfig config;
  config.Clear();
  config.Add(std::make_unique<TCompilerNode>(".x", command + "|@WorkDir=%PATH%"));
  TCompilerEngine engine(config);
  engine.SetCompileTimeLimit(c.time_limit_ms);
  (void)engine.Compile(dir_.path().string() + "/", "BAI");
  // Checked at once after Compile returns, without waiting: everything the compilation started
  // must already be gone.
  EXPECT_EQ(ProcessesWith(marker), std::vector<pid_t>{}) << engine.LogText();
  KillAllWith(marker);
}

// The four escapes: a setsid child in the background; setsid inside a subshell, so the child is
// reparented; a setsid shell that double-forks in turn; and a compiler still running when the 500
// ms limit stops it. Each instance is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Escapes, LeftoverTest,
    ::testing::Values(EscapeCase{"Setsid", "setsid sleep @ & sleep 0.3; exit 0", 10000},
                      EscapeCase{"DoubleForkedSetsid", "(setsid sleep @ &); sleep 0.3; exit 0", 10000},
                      EscapeCase{"SetsidThenDoubleFork",
                                 "setsid sh -c '(sleep @ &); sleep 0.2' & sleep 0.5; exit 0", 10000},
                      EscapeCase{"CompilerStoppedAtItsTimeLimit", "setsid sleep @ & sleep 60", 500}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Judging: compile-time code and the compiler's account ------------------------

enum class TSecurity { Off, Confinement, Account };

// Labels for SCOPED_TRACE; "?" covers values outside the three enumerators.
const char* Name(TSecurity security) {
  switch (security) {
    case TSecurity::Off: return "security off";
    case TSecurity::Confinement: return "confinement";
    case TSecurity::Account: return "confinement and account nobody";
  }
  return "?";
}

// The processor gives two signs that it ran: a line on standard error and a file created at the
// marker path. "@MARKER@" is replaced before compiling, and javac finds the class through the
// service file in the archive.
const char kProcessor[] = R"(import java.util.Set;
import javax.annotation.processing.*;
import javax.lang.model.SourceVersion;
import javax.lang.model.element.TypeElement;

@SupportedAnnotationTypes("*")
public class Proc extends AbstractProcessor {
  @Override public synchronized void init(ProcessingEnvironment env) {
    super.init(env);
    System.err.println("PROCESSOR RAN");
    try { new java.io.FileOutputStream("@MARKER@").close(); } catch (Exception e) { }
  }
  @Override public SourceVersion getSupportedSourceVersion() { return SourceVersion.latestSupported(); }
  @Override public boolean process(Set<? extends TypeElement> a, RoundEnvironment r) { return false; }
}
)";

class CompileTimeCodeTest : public ::testing::Test {
 protected:
  // Copies the example task TONG and creates an's folder and the folder passed to the judge
  // engine; at least one checker must load from ~Judgers.
  void SetUp() override {
    fs::create_directories(tmp_ / "tasks");
    fs::copy(testing::SourceDir() + "/examples/tasks/TONG", tmp_ / "tasks/TONG", fs::copy_options::recursive);
    fs::create_directories(tmp_ / "contestants/an");
    fs::create_directories(tmp_ / "house");
    ASSERT_GT(LoadCheckers(checkers_, testing::BinDir() + "/~Judgers"), 0);
  }

  // TONG.java, the processor's class and the service file that names it,
  // in one ZIP archive.
  void SubmitJavaWithProcessor() {
    // Proc.java is compiled with the system javac. The marker path is absolute, so the file lands
    // in the test folder whatever folder the compiler runs in.
    const fs::path build = tmp_ / "processor";
    fs::create_directories(build);
    std::string source = kProcessor;
    // 8 is the length of "@MARKER@".
    source.replace(source.find("@MARKER@"), 8, ProcessorMarker());
    WriteFile(build / "Proc.java", source);
    ASSERT_EQ(std::system(("javac -d '" + build.string() + "' '" + (build / "Proc.java").string() + "'").c_str()), 0);
    // ZIP_TRUNCATE starts a fresh archive, holding the example contestant's TONG.java, the
    // processor's class and the service file that names Proc.
    const std::string archive_path = tmp_ / "contestants/an/bailam.zip";
    int error = 0;
    zip_t* archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    Add(archive, "TONG.java", testing::ReadFile(testing::SourceDir() + "/examples/contestants/dung/TONG.java"));
    Add(archive, "Proc.class", testing::ReadFile(build / "Proc.class"));
    Add(archive, "META-INF/services/javax.annotation.processing.Processor", "Proc\n");
    ASSERT_EQ(zip_close(archive), 0);
  }

  // zip_source_buffer with a last argument of 1 takes ownership of the buffer and frees it, and
  // libzip reads the data only at zip_close; the string passed in is often a temporary, so the
  // bytes are copied into malloc'ed memory first.
  static void Add(zip_t* archive, const char* name, const std::string& data) {
    void* copy = std::malloc(data.size());
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* source = zip_source_buffer(archive, copy, data.size(), 1);
    ASSERT_GE(zip_file_add(archive, name, source, 0), 0);
  }

  std::string ProcessorMarker() const { return tmp_ / "processor-ran"; }

  // The defaults (jsUnknown, 0, empty text) are what Judge returns when no result exists.
  struct TOutcome {
    TJudgeState state = jsUnknown;
    double Evaluation = 0;
    std::string EvaluationText;
  };

  // Judges contestant "an" on TONG and returns the task result.
  TOutcome Judge(const TCompilerConfig& compilers, TSecurity security) {
    // Off turns security off; Confinement turns it on with an empty account name; Account turns it
    // on with "nobody". Messages the security mode reports are collected and must be none.
    TContestInfo contest;
    contest.ExamSet().SetDir(tmp_ / "tasks");
    contest.ResultSet().SetDir(tmp_ / "contestants");
    TEnvConfig env;
    env.ActiveSecurity = security != TSecurity::Off;
    env.AdminUserName = security == TSecurity::Account ? "nobody" : "";
    std::vector<std::string> messages;
    TJudgeSecurityMode mode(env, FindJavaExe(), FindPythonExe(),
                            [&messages](const std::string& m) { messages.push_back(m); });
    {
      // The inner scope ends the engine's lifetime before the messages and the result are read.
      TJudgeEngine engine(contest, compilers, checkers_, tmp_ / "house/", &mode);
      EXPECT_TRUE(engine.Run({{"an", "TONG"}})) << engine.ErrorMsg();
    }
    // The streamed text is evaluated only when the expectation fails, so front() is reached only
    // when messages is not empty.
    EXPECT_TRUE(messages.empty()) << messages.front();
    const TResultE* result = contest.ResultSet().Obj("an")->Obj("TONG");
    if (!result) return {};
    return {result->state, result->Evaluation, result->EvaluationText};
  }

  TempDir tmp_;
  TCheckerSet checkers_;
};

TEST_F(CompileTimeCodeTest, AnnotationProcessorInAZipSubmissionDoesNotRun) {
  SubmitJavaWithProcessor();
  {
    // Without -proc:none javac runs the contestant's processor.
    TCompilerConfig processing;
    processing.Clear();
    const TCompilerConfig defaults;
    for (int i = 0; i < defaults.Count(); ++i)
      processing.Add(std::make_unique<TCompilerNode>(
          defaults.Items(i).ext, ReplaceNoCase(defaults.Items(i).cmd, " -proc:none", "")));
    const TOutcome result = Judge(processing, TSecurity::Off);
    EXPECT_NE(result.EvaluationText.find("PROCESSOR RAN"), std::string::npos) << result.EvaluationText;
    EXPECT_TRUE(fs::exists(ProcessorMarker()));
    // The marker file is removed so that the checks below start without it.
    fs::remove(ProcessorMarker());
  }
  const TCompilerConfig defaults;
  // With the default rules the submission is judged and scores in every mode, and the processor
  // leaves neither sign.
  for (TSecurity security : {TSecurity::Off, TSecurity::Confinement, TSecurity::Account}) {
    SCOPED_TRACE(Name(security));
    const TOutcome result = Judge(defaults, security);
    EXPECT_EQ(result.state, jsJudged) << result.EvaluationText;
    EXPECT_GT(result.Evaluation, 0) << result.EvaluationText;
    EXPECT_EQ(result.EvaluationText.find("PROCESSOR RAN"), std::string::npos) << result.EvaluationText;
    EXPECT_FALSE(fs::exists(ProcessorMarker()));
  }
}

// The .x rule prints the user id of the compiling process, leaves a setsid sleep behind and exits
// 1, so each mode gives a compile error. The uid must be nobody's under the account and the test's
// own otherwise; the log joins lines with CRLF.
TEST_F(CompileTimeCodeTest, CompilerRunsUnderTheAccountAndLeavesNothingRunning) {
  WriteFile(tmp_ / "contestants/an/TONG.x", "");
  for (TSecurity security : {TSecurity::Off, TSecurity::Confinement, TSecurity::Account}) {
    SCOPED_TRACE(Name(security));
    const std::string marker = Marker(90 + static_cast<int>(security));
    TCompilerConfig compilers;
    compilers.Clear();
    compilers.Add(std::make_unique<TCompilerNode>(
        ".x", "\"/bin/sh\" -c \"setsid sleep " + marker + " & echo uid=$(id -u); exit 1\"|@WorkDir=%PATH%"));
    const TOutcome result = Judge(compilers, security);
    EXPECT_EQ(result.state, jsCompileError);
    const unsigned uid = security == TSecurity::Account ? testing::Nobody().Uid : ::getuid();
    EXPECT_NE(result.EvaluationText.find("uid=" + std::to_string(uid) + "\r\n"), std::string::npos)
        << result.EvaluationText;
    EXPECT_EQ(ProcessesWith(marker), std::vector<pid_t>{});
    KillAllWith(marker);
  }
}

}  // namespace
}  // namespace zelkor
