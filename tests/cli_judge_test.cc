// zelkor-cli judge, run as users run it: the example contest with every
// language and outcome, the JSON document, bad input, and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "startup/configuration_file.h"
#include "common/env_config.h"
#include "common/exam_set.h"
#include "judge/compiler_config.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::BinDir;
using testing::ReadFile;
using testing::SourceDir;
using testing::TempDir;
using testing::WriteFile;

using TRun = testing::CliRun;

class CliJudgeTest : public ::testing::Test {
 protected:
  // Starts zelkor-cli with its own configuration, data and temporary
  // folders inside the test folder; output goes to files.
  pid_t Start(const std::vector<std::string>& args) { return testing::StartCli(dir_, args); }
  TRun Finish(pid_t pid) { return testing::FinishCli(dir_, pid); }
  TRun Cli(const std::vector<std::string>& args) { return Finish(Start(args)); }

  std::string Out() const { return dir_ / "stdout"; }
  std::string Err() const { return dir_ / "stderr"; }

  TempDir dir_;
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns on a terminal of a text whose characters are all one column wide
// (the example's names, digits and the symbols ✓ ℱ ∄ ⚠).
size_t Columns(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The example contest judged from its folders gives these cells: right,
// wrong, partly right, too slow, crashing, non-compiling and missing
// solutions in C, C++, Pascal, Java and Python, one of them in a ZIP.
const std::vector<std::vector<std::string>> kExampleTable = {
    {"Thí", "sinh", "DAYSO", "HAIFILE", "TONG", "UOCSO", "Tổng", "điểm"},
    {"an", "✓", "3.00", "✓", "2.00", "✓", "3.00", "✓", "3.00", "11.00"},
    {"binh", "✓", "1.00", "✓", "1.00", "✓", "3.00", "∄", "5.00"},
    {"chi", "✓", "0.00", "∄", "✓", "3.00", "∄", "3.00"},
    {"dung", "∄", "∄", "✓", "3.00", "✓", "2.00", "5.00"},
    {"giang", "✓", "0.00", "✓", "2.00", "✓", "3.00", "∄", "5.00"},
    {"hoa", "✓", "0.00", "∄", "ℱ", "∄", "0.00"},
    {"khanh", "✓", "3.00", "∄", "✓", "3.00", "∄", "6.00"},
};

TEST_F(CliJudgeTest, ExampleContestGivesTheExpectedTable) {
  const std::string examples = SourceDir() + "/examples";
  TRun run = Cli({"judge", "--tasks", examples + "/tasks", "--contestants", examples + "/contestants"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), kExampleTable.size()) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Words(lines[i]), kExampleTable[i]) << lines[i];
    // The totals are right-aligned: every line ends in the same column.
    EXPECT_EQ(Columns(lines[i]), Columns(lines[0])) << run.out;
  }
}

// The folders as the user types them: relative to where zelkor-cli starts,
// in any spelling, give the table that absolute folders give, also for the
// task whose external checker is compiled from its source in another
// folder, and for a contest saved from relative folders.
TEST_F(CliJudgeTest, RelativeFoldersGiveTheSameTableAsAbsoluteOnes) {
  const std::string examples = SourceDir() + "/examples";
  const std::vector<std::string> tasks = {"--task", "UOCSO"};
  auto judge = [&](const std::vector<std::string>& folders, const std::string& cwd) {
    std::vector<std::string> args{"judge"};
    args.insert(args.end(), folders.begin(), folders.end());
    args.insert(args.end(), tasks.begin(), tasks.end());
    return testing::RunCli(dir_, args, cwd);
  };
  const TRun absolute = judge({"--tasks", examples + "/tasks", "--contestants", examples + "/contestants"}, "");
  ASSERT_EQ(absolute.status, 0) << absolute.err;
  // The external checker scores: not a table of zeros.
  EXPECT_EQ(Words(Lines(absolute.out).at(1)), (std::vector<std::string>{"an", "✓", "3.00", "3.00"}))
      << absolute.out;
  const struct {
    std::vector<std::string> folders;
    std::string cwd;
  } cases[] = {
      {{"--tasks", "tasks", "--contestants", "contestants"}, examples},
      {{"--tasks", ".", "--contestants", "../contestants"}, examples + "/tasks"},
      {{"--tasks", "examples/./tasks/", "--contestants", "examples//contestants"}, SourceDir()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd + ": " + c.folders[1] + " " + c.folders[3]);
    const TRun relative = judge(c.folders, c.cwd);
    EXPECT_EQ(relative.status, 0) << relative.err;
    EXPECT_EQ(relative.out, absolute.out);
  }
  // Saved from relative folders, judged from the file elsewhere.
  TRun saved = testing::RunCli(dir_, {"save", "--tasks", "tasks", "--contestants", "contestants",
                                      (dir_ / "rel.contest")}, examples);
  ASSERT_EQ(saved.status, 0) << saved.err;
  std::vector<std::string> args{"judge", "--contest", "rel.contest"};
  args.insert(args.end(), tasks.begin(), tasks.end());
  const TRun from_file = testing::RunCli(dir_, args, dir_.path().string());
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, absolute.out);
}

TEST_F(CliJudgeTest, SelectedPairsOnlyAndTheSameJsonAsShow) {
  const std::string examples = SourceDir() + "/examples";
  const std::string saved = dir_ / "out/judged.contest";
  TRun judged = Cli({"judge", "--tasks", examples + "/tasks", "--contestants", examples + "/contestants",
                     "--contestant", "BINH", "--contestant", "an", "--task", "tong", "--save", saved, "--json"});
  ASSERT_EQ(judged.status, 0) << judged.err;
  TRun shown = Cli({"show", saved, "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The same document, except for the name of the file it came from.
  const auto without_file = [](const std::string& json) {
    const size_t start = json.find("\"file\"");
    const size_t end = json.find('\n', start);
    return start == std::string::npos ? json : json.substr(0, start) + json.substr(end);
  };
  EXPECT_EQ(without_file(judged.out), without_file(shown.out));
  // Only an and binh on TONG were judged.
  TRun table = Cli({"judge", "--contest", saved, "--task", "DAYSO", "--contestant", "khanh"});
  ASSERT_EQ(table.status, 0) << table.err;
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_EQ(lines.size(), 8u) << table.out;
  EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"an", "✓", "3.00", "3.00"}));
  EXPECT_EQ(Words(lines[2]), (std::vector<std::string>{"binh", "✓", "3.00", "3.00"}));
  EXPECT_EQ(Words(lines[3]), (std::vector<std::string>{"chi", "0.00"}));
  EXPECT_EQ(Words(lines[7]), (std::vector<std::string>{"khanh", "✓", "3.00", "3.00"}));
}

// The user's configuration: compiler rules in which C++ cannot compile and
// scores with three decimals. judge, compile and show take it from the
// usual place when it carries this build's signature, from --config FILE
// whatever its signature, and not at all with --no-config; nothing of it
// is ever written.
TEST_F(CliJudgeTest, TheUsersConfigurationIsReadAsChosenAndNeverWritten) {
  const std::string examples = SourceDir() + "/examples";
  const std::string usual = dir_ / "config/zelkor/Zelkor.cfg", other = dir_ / "elsewhere/my.cfg";
  {
    TCompilerConfig rules;
    rules.Insert(0, std::make_unique<TCompilerNode>(".cpp", "\"/nonexistent/zelkor-g++\" \"%NAME%%EXT%\""));
    TEnvConfig env;
    env.NumberFormat = "%.3n";
    std::filesystem::create_directories(dir_ / "elsewhere");
    std::filesystem::create_directories(dir_ / "config/zelkor");
    SaveConfiguration(rules, env, usual);
    SaveConfiguration(rules, env, other);
    WriteFile(SignatureFileName(other), "another build\n");
  }
  WriteFile(dir_ / "src/TONG.cpp", ReadFile(examples + "/contestants/an/TONG.cpp"));
  const std::vector<std::string> judge = {"judge", "--tasks", examples + "/tasks", "--contestants",
                                          examples + "/contestants", "--task", "TONG", "--contestant", "an",
                                          "--contestant", "binh"};
  TRun saved = Cli({"save", "--tasks", examples + "/tasks", "--contestants", examples + "/contestants",
                    dir_ / "c.contest"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<std::string> rule_applied = {"an", "ℱ", "0.000", "binh", "✓", "3.000", "3.000"};
  const std::vector<std::string> defaults = {"an", "✓", "3.00", "3.00", "binh", "✓", "3.00", "3.00"};
  const auto table = [](const std::string& out) {
    std::vector<std::string> words;
    for (const std::string& line : Lines(out))
      if (line.rfind("an ", 0) == 0 || line.rfind("binh ", 0) == 0)
        for (const std::string& w : Words(line)) words.push_back(w);
    return words;
  };
  const std::string before = ReadFile(usual), signature = ReadFile(SignatureFileName(usual));
  const auto config_files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "config"))
      names.push_back(e.path().string());
    return names;
  };
  const std::vector<std::string> files = config_files();

  EXPECT_EQ(table(Cli(judge).out), rule_applied);
  EXPECT_EQ(table(Cli(with(judge, {"--no-config"})).out), defaults);
  EXPECT_EQ(table(Cli(with(judge, {"--config", other})).out), rule_applied);
  TRun compiled = Cli({"compile", dir_ / "src", "TONG"});
  EXPECT_NE(compiled.out.find("/nonexistent/zelkor-g++"), std::string::npos) << compiled.out;
  compiled = Cli({"compile", "--no-config", dir_ / "src", "TONG"});
  EXPECT_NE(compiled.out.find("result: crOK"), std::string::npos) << compiled.out;
  TRun shown = Cli({"show", dir_ / "c.contest"});
  EXPECT_NE(shown.out.find("0.000"), std::string::npos) << shown.out;
  shown = Cli({"show", dir_ / "c.contest", "--no-config"});
  EXPECT_EQ(shown.out.find("0.000"), std::string::npos) << shown.out;

  // The usual file written by another build is not read.
  WriteFile(SignatureFileName(usual), "another build\n");
  EXPECT_EQ(table(Cli(judge).out), defaults);
  EXPECT_EQ(ReadFile(SignatureFileName(usual)), "another build\n");
  WriteFile(SignatureFileName(usual), signature);
  EXPECT_EQ(ReadFile(usual), before);
  EXPECT_EQ(config_files(), files);

  for (const std::vector<std::string>& bad :
       {with(judge, {"--config", dir_ / "missing.cfg"}), with(judge, {"--config", dir_ / "src/TONG.cpp"}),
        with(judge, {"--config"}), with(judge, {"--config", other, "--no-config"}),
        std::vector<std::string>{"compile", "--config", dir_ / "missing.cfg", dir_ / "src", "TONG"}}) {
    SCOPED_TRACE(bad.back());
    TRun run = Cli(bad);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(CliJudgeTest, BadInputPrintsOneLineAndExitsTwo) {
  const std::string examples = SourceDir() + "/examples";
  const std::string tasks = examples + "/tasks", people = examples + "/contestants";
  WriteFile(dir_ / "broken.contest", "this is not a ZIP archive");
  const std::vector<std::vector<std::string>> cases = {
      {"judge"},
      {"judge", "--tasks", tasks},
      {"judge", "--tasks", dir_ / "nowhere", "--contestants", people},
      {"judge", "--tasks", tasks, "--contestants", dir_ / "nowhere"},
      {"judge", "--tasks", tasks, "--contestants", people, "--contestant", "nobody"},
      {"judge", "--tasks", tasks, "--contestants", people, "--task", "BAI9"},
      {"judge", "--contest", dir_ / "broken.contest"},
      {"judge", "--contest", dir_ / "missing.contest"},
      {"judge", "--contest", dir_ / "broken.contest", "--tasks", tasks},
      {"judge", "--tasks", tasks, "--contestants", people, "--frobnicate"},
      {"judge", "--tasks", tasks, "--contestants", people, "--task"},
  };
  for (const auto& args : cases) {
    TRun run = Cli(args);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined << "\n" << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("zelkor-cli: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << joined << "\n" << run.out;
  }
}

TEST_F(CliJudgeTest, InterruptStopsLikeTheStopButtonAndExits130) {
  // Task BAI with a long time limit; "an" is judged first and quickly,
  // "binh" starts a program that says it has started and then runs on.
  WriteFile(dir_ / "tasks/BAI/Test1/BAI.INP", "1 2\n");
  WriteFile(dir_ / "tasks/BAI/Test1/BAI.OUT", "3\n");
  {
    TExamSet exams;
    exams.SetDir(dir_ / "tasks");
    TExamInfo& bai = *exams.Obj("BAI");
    bai.TimeLimit = 120;
    bai.UseStdIn = bai.UseStdOut = true;
    bai.EvaluatorName = "compare.so";
    bai.FileSave();
  }
  WriteFile(dir_ / "people/an/BAI.c",
            "#include <stdio.h>\nint main(void){int a,b;scanf(\"%d %d\",&a,&b);printf(\"%d\\n\",a+b);return 0;}\n");
  const std::string marker = dir_ / "started";
  WriteFile(dir_ / "people/binh/BAI.c", "#include <stdio.h>\nint main(void){FILE*f=fopen(\"" + marker +
                                            "\",\"w\");fclose(f);for(;;){}}\n");
  WriteFile(dir_ / "people/chi/BAI.c", "int main(void){return 0;}\n");
  const pid_t pid = Start({"judge", "--tasks", dir_ / "tasks", "--contestants", dir_ / "people"});
  // Waits for the program to run; a broken grader never gets there and
  // the test ends by its own time-out.
  while (!fs::exists(marker)) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "zelkor-cli ended early: " << ReadFile(Err());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  TRun run = Finish(pid);
  EXPECT_EQ(run.status, 130) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"an", "✓", "1.00", "1.00"}));
  EXPECT_EQ(Words(lines[2]), (std::vector<std::string>{"binh", "0.00"})) << "the stopped pair leaves no result";
  EXPECT_EQ(Words(lines[3]), (std::vector<std::string>{"chi", "0.00"})) << "later pairs are not judged";
}

}  // namespace
}  // namespace zelkor
