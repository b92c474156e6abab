// zelkor-cli exec and compile, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/exec_programs.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ExecPrograms;
using testing::TempDir;

// status stays -1 when popen fails or the child does not exit normally.
struct CliResult {
  int status = -1;
  std::string out;
};

// Runs zelkor-cli with the arguments (a shell-quoted text) and its standard
// error sent to a file.
CliResult RunCli(const std::string& args, const std::string& err_file) {
  // Only the binary path is quoted here; args must arrive already quoted. Because stderr goes to
  // err_file, the pipe carries stdout alone.
  const std::string cmd = "'" + testing::BinDir() + "/zelkor-cli' " + args + " 2>'" + err_file + "'";
  CliResult result;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, so the exit code is taken from it only after a normal exit.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class CliTest : public ::testing::Test {
 protected:
  const ExecPrograms& programs_ = ExecPrograms::Get();
  // Each test gets a fresh folder. Every RunCli overwrites err.txt, so Err() shows only the latest
  // run.
  TempDir tmp_;
  std::string Err() const { return testing::ReadFile(tmp_ / "err.txt"); }
};

TEST_F(CliTest, ExecPrintsTheOutcomeAsJson) {
  const CliResult r = RunCli("exec --time-limit 5000 -- '" + programs_.Probe() + "' exit 3", tmp_ / "err.txt");
  EXPECT_EQ(r.status, 0);
  // Each word of the command appears in double quotes, escaped as \" inside the JSON string, for
  // example \"P\" \"exit\" \"3\" for probe path P.
  const std::string cmd = "\\\"" + programs_.Probe() + "\\\" \\\"exit\\\" \\\"3\\\"";
  // rfind at 0 is a prefix test. The running time varies, so only the text up to its key is
  // compared.
  EXPECT_EQ(r.out.rfind("{\"exit_code\": 3, \"message\": \"Command: " + cmd +
                            " terminated with exit code: 3 (Hexadecimal: 3)\", \"running_time\": ",
                        0),
            0u)
      << r.out;
  for (const char* key : {"\"cpu_time\": ", "\"peak_memory\": "}) EXPECT_NE(r.out.find(key), std::string::npos);
}

TEST_F(CliTest, ExecAppliesLimitsAndRedirections) {
  testing::WriteFile(tmp_ / "in.txt", "abc\n");
  // The folder "out" is not created beforehand, so the test expects exec to create it for
  // --stdout.
  CliResult r = RunCli("exec --stdin '" + (tmp_ / "in.txt") + "' --stdout '" + (tmp_ / "out/o.txt") + "' -- '" +
                           programs_.Probe() + "' cat",
                       tmp_ / "err.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("{\"exit_code\": 0, \"message\": \"\"", 0), 0u) << r.out;
  EXPECT_EQ(testing::ReadFile(tmp_ / "out/o.txt"), "abc\n");

  r = RunCli("exec --time-limit 200 -- '" + programs_.Probe() + "' spin", tmp_ / "err.txt");
  EXPECT_EQ(r.out.rfind("{\"exit_code\": -2, \"message\": \"Time Limit Exceeded\"", 0), 0u) << r.out;

  // 100 MB really used under 64 MB: measured, over the limit.
  r = RunCli("exec --memory-limit 64 -- '" + programs_.Probe() + "' alloc 100", tmp_ / "err.txt");
  EXPECT_EQ(r.out.rfind("{\"exit_code\": 137, \"message\": \"Memory Limit Exceeded", 0), 0u) << r.out;

  r = RunCli("exec -- '" + programs_.Probe() + "' fork", tmp_ / "err.txt");
  EXPECT_EQ(r.out.rfind("{\"exit_code\": 3,", 0), 0u) << r.out;

  // A program named without a folder is found on PATH.
  r = RunCli("exec --workdir '" + tmp_.path().string() + "' -- true", tmp_ / "err.txt");
  EXPECT_EQ(r.out.rfind("{\"exit_code\": 0,", 0), 0u) << r.out;
}

TEST_F(CliTest, ExecBadArgumentsGiveOneLineAndStatusTwo) {
  // The cases are a non-numeric time limit, a zero memory limit, an unknown option, no "--" before
  // a program, and "--" with nothing after it.
  for (const char* args : {"exec --time-limit x -- true", "exec --memory-limit 0 -- true", "exec --bogus 1 -- true",
                           "exec --time-limit 5", "exec --"}) {
    const CliResult r = RunCli(args, tmp_ / "err.txt");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    const std::string err = Err();
    EXPECT_EQ(err.rfind("zelkor-cli: ", 0), 0u) << args;
    // An empty err also passes this test (npos equals size-1 for size 0), but the prefix check
    // above fails it first.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << args;
  }
}

TEST_F(CliTest, CompileReportsOutcomeFileAndLog) {
  // The source is lower-case "bai.CPP" while the task is "BAI". The log line below expects the
  // name found regardless of case and reported as BAI.cpp.
  testing::WriteFile(tmp_ / "src/bai.CPP", "int main() { return 0; }\n");
  CliResult r = RunCli("compile '" + (tmp_ / "src") + "' BAI", tmp_ / "err.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("result: crOK\ncompiled file: BAI.exe\nlog:\n  BAI.cpp\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  Dịch thành công.\n"), std::string::npos) << r.out;

  r = RunCli("compile '" + (tmp_ / "src") + "' OTHER", tmp_ / "err.txt");
  EXPECT_EQ(r.out, "result: crNoSource\ncompiled file: \nlog:\n  Không có bài\n");

  testing::WriteFile(tmp_ / "src/BAD.c", "int main( {\n");
  r = RunCli("compile '" + (tmp_ / "src") + "' BAD", tmp_ / "err.txt");
  EXPECT_EQ(r.out.rfind("result: crError\ncompiled file: \n", 0), 0u) << r.out;

  // A folder that does not exist is bad input, so the exit status is 2 rather than a crNoSource
  // report.
  r = RunCli("compile '" + (tmp_ / "missing") + "' BAI", tmp_ / "err.txt");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace zelkor
