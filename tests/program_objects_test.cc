// The program-wide objects: what start-up loads and reads, what shut-down
// writes, and that only one set of them exists at a time.
#include "startup/program_objects.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/evaluator_catalog.h"
#include "judge/compiler_config.h"
#include "platform/error.h"
#include "startup/configuration_file.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Each test gets its own temporary folder for the configuration file and any plug-in, task or
// unpack folders.
class ProgramObjectsTest : public ::testing::Test {
 protected:
  // Points start-up at this test's configuration file and at the given evaluator folder.
  TStartupOptions Options(const std::string& judgers) const {
    TStartupOptions options;
    options.ConfigFile = dir_ / "config/Zelkor.cfg";
    options.ParamsGiven = true;
    options.JudgersFolder = judgers;
    return options;
  }

  // Writes a configuration file (and its signature) as a previous run of
  // this build would have.
  void StoreConfiguration(const std::string& number_format, const std::string& decompress_dir) {
    fs::create_directories(dir_.path() / "config");
    TCompilerConfig compilers;
    TEnvConfig env;
    env.NumberFormat = number_format;
    env.DecompressDir = decompress_dir;
    // Default compiler rules and an environment with only the two given values set, saved at the
    // path Options uses.
    SaveConfiguration(compilers, env, dir_ / "config/Zelkor.cfg");
  }

  TempDir dir_;
};

TEST_F(ProgramObjectsTest, MissingEvaluatorFolderStillReadsTheConfiguration) {
  StoreConfiguration("%.3f", dir_ / "unpack/");
  // A missing evaluator folder gives no checkers, but start-up still reads the stored values.
  TProgramObjects program(Options(dir_ / "no-such-folder"));
  EXPECT_EQ(program.Checkers().Count(), 0);
  EXPECT_EQ(program.Environment().NumberFormat, "%.3f");
  EXPECT_EQ(program.Contest().DecompressDir(), dir_ / "unpack/") << "the contest unpacks where configured";
  EXPECT_EQ(program.NumberFormat().Format(1), TNumberFormat("%.3f").Format(1));
  // While the set lives, ProgramObjects() returns it.
  EXPECT_EQ(ProgramObjects(), &program);
  EXPECT_GT(program.Compilers().Count(), 0) << "compiler rules start with their defaults";
}

TEST_F(ProgramObjectsTest, ShutDownWritesTheConfigurationAndTheNextStartReadsIt) {
  StoreConfiguration("%.2n", dir_ / "unpack/");
  {
    TProgramObjects program(Options(dir_ / "none"));
    program.Environment().LastExamDir = "/contests/tasks";
    program.Environment().ActiveSecurity = true;
    // An administrator logon is set here; the next start must not bring it back.
    program.Environment().AdminToken = TSecurityAccount{"nobody", 65534, 65534};
    program.Environment().AdminToken2 = program.Environment().AdminToken;
  }
  // The set's end has unregistered it; the next start below shows that it also wrote the
  // configuration.
  EXPECT_EQ(ProgramObjects(), nullptr);
  TProgramObjects next(Options(dir_ / "none"));
  EXPECT_EQ(next.Environment().LastExamDir, "/contests/tasks");
  EXPECT_TRUE(next.Environment().ActiveSecurity);
  EXPECT_FALSE(next.Environment().AdminToken.has_value()) << "a logon never outlives the run";
}

TEST_F(ProgramObjectsTest, WithoutTheConfigurationFileNothingIsReadOrWritten) {
  StoreConfiguration("%.3f", dir_ / "unpack/");
  // The file's bytes are kept, to show that the set's end does not rewrite it.
  const std::string before = testing::ReadFile(dir_.path() / "config/Zelkor.cfg");
  {
    TStartupOptions options = Options(dir_ / "none");
    options.UseConfigurationFile = false;
    TProgramObjects program(options);
    // The stored "%.3f" is ignored and the default applies.
    EXPECT_EQ(program.Environment().NumberFormat, kDefaultNumberFormat);
    program.Environment().LastExamDir = "changed";
  }
  EXPECT_EQ(testing::ReadFile(dir_.path() / "config/Zelkor.cfg"), before);
}

TEST_F(ProgramObjectsTest, OnlyOneSetExistsAtATime) {
  TProgramObjects program(Options(dir_ / "none"));
  // A second set cannot be made while the first lives, and the failed attempt leaves the first
  // registered.
  EXPECT_THROW(TProgramObjects(Options(dir_ / "none")), Error);
  EXPECT_EQ(ProgramObjects(), &program);
}

// Two evaluator plug-ins built with the real compiler: tasks take the first
// in name order as their default, and shutting down unregisters the set.
TEST_F(ProgramObjectsTest, EvaluatorsAreLoadedBeforeTasksAreMade) {
  const fs::path judgers = dir_.path() / "judgers";
  fs::create_directories(judgers);
  WriteFile(dir_.path() / "judge.cc",
            "extern \"C\" double Judge(const char16_t*, const char16_t*, const char16_t*, const char16_t*,\n"
            "                          const char16_t** text) { *text = nullptr; return 1; }\n");
  // In byte order and ignoring case alike, Alpha.so comes before zeta.so, so either rule of name
  // order must pick it as the default.
  for (const char* name : {"zeta.so", "Alpha.so"}) {
    const std::string command = "g++ -shared -fPIC -o '" + (judgers / name).string() + "' '" +
                                (dir_.path() / "judge.cc").string() + "'";
    // Needs g++ on the path; each plug-in exports a Judge function that sets no text and returns
    // 1.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // A task with one test folder, found once the exam set is pointed at the tasks folder.
  fs::create_directories(dir_.path() / "tasks/BAI1/Test01");
  {
    TProgramObjects program(Options(judgers.string()));
    ASSERT_EQ(program.Checkers().Count(), 2);
    EXPECT_EQ(program.Checkers().ObjI(0)->Name(), "Alpha.so");
    ASSERT_NE(InstalledEvaluators(), nullptr);
    program.Contest().ExamSet().SetDir(dir_ / "tasks");
    EXPECT_EQ(program.Contest().ExamSet().Obj("BAI1")->EvaluatorName, "Alpha.so");
  }
  // The set's end unregistered the evaluators.
  EXPECT_EQ(InstalledEvaluators(), nullptr);
}

}  // namespace
}  // namespace zelkor
