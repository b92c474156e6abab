// zelkor-cli exec --secure [--secure-account NAME], run as a user runs it:
// the program reaches nothing outside its folder, runs under the account
// when one is named, and security mode that cannot be had (a bad account)
// gives one line and status 2 with nothing run or judged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "judge/confinement_paths.h"
#include "judge/security_account.h"
#include "judge/security_mode.h"
#include "platform/system_info.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

CliRun RunCli(const std::string& args, const testing::TempDir& tmp) {
  const std::string err_file = tmp / "cli.err";
  const std::string cmd =
      "'" + testing::BinDir() + "/zelkor-cli' " + args + " 2>'" + err_file + "'";
  CliRun run;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = testing::ReadFile(err_file);
  return run;
}

std::string ExitCodeOf(const std::string& json) {
  const std::string key = "\"exit_code\": ";
  size_t at = json.find(key);
  if (at == std::string::npos) return "?";
  at += key.size();
  return json.substr(at, json.find(',', at) - at);
}

class CliSecureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
    testing::WriteFile(tmp_ / "secret.txt", "secret\n");
    testing::WriteFile(tmp_ / "room/input.txt", "input\n");
  }
  std::string Exec(const std::string& options, const std::string& command) {
    return "exec " + options + " --workdir '" + (tmp_ / "room") + "' --stdout '" +
           (tmp_ / "out.txt") + "' -- " + command;
  }
  testing::TempDir tmp_;
};

TEST_F(CliSecureTest, TheProgramReadsItsFolderOnlyAndRunsUnderTheAccount) {
  struct Case {
    std::string options, command, exit_code, output;
  } cases[] = {
      {"", "/bin/cat '" + (tmp_ / "secret.txt") + "'", "0", "secret\n"},
      {"--secure", "/bin/cat '" + (tmp_ / "secret.txt") + "'", "1", ""},
      {"--secure --secure-account nobody", "/bin/cat '" + (tmp_ / "secret.txt") + "'", "1", ""},
      {"--secure", "/bin/cat input.txt", "0", "input\n"},
      {"--secure --secure-account nobody", "/bin/cat input.txt", "0", "input\n"},
      {"--secure --secure-account nobody", "/usr/bin/id -un", "0", "nobody\n"},
      // The interpreter found on PATH may live below the grader's home: the
      // way to it is opened to the account for the run.
      {"--secure --secure-account nobody", "'" + LocateInterpreter("python3") + "' -c 'print(6*7)'",
       "0", "42\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.command);
    CliRun run = RunCli(Exec(c.options, c.command), tmp_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ExitCodeOf(run.out), c.exit_code) << run.out;
    EXPECT_EQ(testing::ReadFile(tmp_ / "out.txt"), c.output);
  }
}

// Security mode asked for on the command line and not to be had: one line
// that says why, status 2, and nothing runs or is judged.
TEST_F(CliSecureTest, SecurityModeThatCannotBeHadRunsAndJudgesNothing) {
  const std::string examples = testing::SourceDir() + "/examples";
  const std::string judge = "judge --tasks '" + examples + "/tasks' --contestants '" + examples +
                            "/contestants' --task TONG --secure --secure-account ";
  const std::string own = "Tài khoản bảo mật trùng với tài khoản đang chạy chương trình chấm.";
  const std::string unknown = "Tài khoản \"zelkor-no-such-account\" không có trên máy này.";
  const struct {
    std::string args, nothing_done, reason;
  } cases[] = {
      {Exec("--secure --secure-account ROOT", "/bin/cat '" + (tmp_ / "secret.txt") + "'"),
       "nothing was run", own},
      {Exec("--secure --secure-account zelkor-no-such-account", "/bin/cat input.txt"), "nothing was run",
       unknown},
      {judge + "ROOT", "nothing judged", own},
      {judge + "zelkor-no-such-account", "nothing judged", unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun run = RunCli(c.args, tmp_);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zelkor-cli: --secure: security mode cannot be had here, " + c.nothing_done + ": " +
                           c.reason + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "out.txt"));
  }
}

// A program outside the folder it runs in is run where it lies: that file,
// and nothing else beside it, is opened to the run.
TEST_F(CliSecureTest, AProgramOutsideItsRoomRunsWhereItLies) {
  // One process: the shell reads with its own built-ins.
  testing::WriteFile(tmp_ / "bin/show",
                     "#!/bin/sh\nwhile IFS= read -r line; do echo \"$line\"; done < \"$1\"\n");
  ASSERT_EQ(chmod((tmp_ / "bin/show").c_str(), 0755), 0);
  testing::WriteFile(tmp_ / "bin/beside.txt", "beside\n");
  for (const std::string options : {"--secure", "--secure --secure-account nobody"}) {
    const struct {
      std::string file, output;
      bool read;
    } cases[] = {{"input.txt", "input\n", true},
                 {tmp_ / "secret.txt", "", false},
                 {tmp_ / "bin/beside.txt", "", false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(options + " " + c.file);
      CliRun run = RunCli(Exec(options, "'" + (tmp_ / "bin/show") + "' '" + c.file + "'"), tmp_);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ExitCodeOf(run.out) == "0", c.read) << run.out;
      EXPECT_EQ(testing::ReadFile(tmp_ / "out.txt"), c.output);
    }
  }
}

TEST_F(CliSecureTest, TheAccountNeedsSecurityMode) {
  for (const std::string& verb :
       {Exec("--secure-account nobody", "/bin/true"),
        "judge --tasks '" + (tmp_ / "room") + "' --contestants '" + (tmp_ / "room") +
            "' --secure-account nobody"}) {
    SCOPED_TRACE(verb);
    CliRun run = RunCli(verb, tmp_);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--secure-account needs --secure"), std::string::npos) << run.err;
  }
}

// The example task solved in C, C++, Pascal, Java and Python (and one that
// does not compile) gets the same score table with security mode on.
// From folders, and from a saved contest, which is unpacked into the user's
// private temporary folder: the task with an external checker then has its
// tests there, and its checking program must still reach them as the
// security account.
TEST_F(CliSecureTest, JudgingGivesTheSameTableWithSecurityOn) {
  const std::string examples = testing::SourceDir() + "/examples";
  ASSERT_FALSE(std::filesystem::is_empty(testing::BinDir() + "/~Judgers"))
      << "the evaluator plug-ins are not built";
  const CliRun saved = RunCli("save --tasks '" + examples + "/tasks' --contestants '" + examples +
                                  "/contestants' '" + (tmp_ / "example.contest") + "'",
                              tmp_);
  ASSERT_EQ(saved.status, 0) << saved.err;
  const struct {
    std::string judge, full_marks;
  } cases[] = {
      {"judge --tasks '" + examples + "/tasks' --contestants '" + examples +
           "/contestants' --task TONG",
       "3.00"},
      {"judge --contest '" + (tmp_ / "example.contest") + "' --task UOCSO", "✓ 3.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.judge);
    CliRun off = RunCli(c.judge, tmp_);
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find(c.full_marks), std::string::npos) << off.out;
    for (const std::string& secure : {std::string(" --secure"),
                                      std::string(" --secure --secure-account nobody")}) {
      SCOPED_TRACE(secure);
      CliRun on = RunCli(c.judge + secure, tmp_);
      EXPECT_EQ(on.status, 0) << on.err;
      EXPECT_EQ(on.out, off.out);
    }
  }
}

}  // namespace
}  // namespace zelkor
