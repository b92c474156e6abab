// A grader killed with SIGKILL in the middle of a batch, in every security
// mode, then started again: the folders it changed are back at their exact
// modes, owners and access lists, and nothing of its workspace is left. A
// start while the killed grader still runs leaves its things alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/exam_info.h"
#include "common/exam_set.h"
#include "judge/permission_guard.h"
#include "judge/posix_acl.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr char kRecovered[] = "Lần chấm trước bị ngắt giữa chừng";

// The permissions of the test folder and of everything below it.
std::map<std::string, TPathPermissions> PermissionsBelow(const fs::path& root) {
  std::map<std::string, TPathPermissions> all{{root.string(), ReadPermissions(root.string())}};
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (!e.is_symlink()) all[e.path().string()] = ReadPermissions(e.path().string());
  return all;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CliCrashRecoveryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The folders: open to everyone, the tasks with an access list, the
    // contestants owned by another user, as a school's shared folders are.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    WriteFile(tasks_ + "/BAI/Test1/BAI.INP", "1 2\n");
    WriteFile(tasks_ + "/BAI/Test1/BAI.OUT", "3\n");
    {
      TExamSet exams;
      exams.SetDir(tasks_);
      TExamInfo& bai = *exams.Obj("BAI");
      bai.TimeLimit = 120;
      bai.UseStdIn = bai.UseStdOut = true;
      bai.EvaluatorName = "compare.so";
      bai.FileSave();
    }
    // "an" is judged at once; "binh" says it has started (in its room,
    // the one place it may write) and runs on.
    WriteFile(people_ + "/an/BAI.c",
              "#include <stdio.h>\nint main(void){int a,b;scanf(\"%d %d\",&a,&b);printf(\"%d\\n\",a+b);}\n");
    WriteFile(people_ + "/binh/BAI.c",
              "#include <stdio.h>\nint main(void){fclose(fopen(\"started\",\"w\"));for(;;){}}\n");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.path()))
      fs::permissions(e.path(), fs::perms::group_read | fs::perms::others_read |
                                    (e.is_directory() ? fs::perms::group_exec | fs::perms::others_exec
                                                      : fs::perms::none),
                      fs::perm_options::add);
    TPosixAcl acl = TPosixAcl::FromMode(0755);
    acl.SetUserPerm(4321, kPermRead | kPermSearch);
    ASSERT_EQ(WriteAclAttribute(tasks_, kAccessAclName, acl.Encode()), 0);
    ASSERT_EQ(chown(people_.c_str(), 1234, 5678), 0);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_ / "tmp")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("zelkor-judge-", 0) == 0 || name.rfind("journal-", 0) == 0 ||
          name.rfind("ZelkorWorkSpace", 0) == 0)
        found.push_back(e.path().string());
    }
    return found;
  }

  bool Started() const {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_ / "tmp", ec))
      if (e.path().filename() == "started") return true;
    return false;
  }

  TempDir dir_;
  std::string tasks_ = dir_ / "tasks";
  std::string people_ = dir_ / "people";
};

TEST_P(CliCrashRecoveryTest, AKilledGradersFoldersAndWorkspaceAreRestoredAtTheNextStart) {
  const std::map<std::string, TPathPermissions> before = PermissionsBelow(dir_.path());
  std::vector<std::string> args{"judge", "--tasks", tasks_, "--contestants", people_};
  std::istringstream options(GetParam());
  for (std::string word; options >> word;) args.push_back(word);
  const pid_t grader = testing::StartCli(dir_, args);
  while (!Started()) {
    int status = 0;
    ASSERT_EQ(waitpid(grader, &status, WNOHANG), 0) << "the grader ended early: " << ReadFile(dir_ / "stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool switches_account = GetParam().find("--secure-account") != std::string::npos;
  const std::map<std::string, TPathPermissions> during = PermissionsBelow(dir_.path());
  if (switches_account) {
    EXPECT_NE(during.at(tasks_), before.at(tasks_)) << "the batch closes the tasks to the account";
  }

  // A second program started meanwhile leaves the running grader's things.
  testing::CliRun meanwhile = testing::RunCli(dir_, {"show", dir_ / "none.contest"});
  EXPECT_EQ(Count(meanwhile.err, kRecovered), 0u) << meanwhile.err;
  EXPECT_EQ(PermissionsBelow(dir_.path()).at(tasks_), during.at(tasks_));
  EXPECT_FALSE(Leftovers().empty());

  ASSERT_EQ(kill(grader, SIGKILL), 0);
  ASSERT_EQ(waitpid(grader, nullptr, 0), grader);
  // What the attack leaves: the workspace, and with an account the closed
  // folders.
  EXPECT_FALSE(Leftovers().empty());
  if (switches_account) {
    EXPECT_NE(PermissionsBelow(dir_.path()).at(tasks_), before.at(tasks_));
  }

  testing::CliRun next = testing::RunCli(dir_, {"show", dir_ / "none.contest"});
  EXPECT_EQ(Count(next.err, kRecovered), 1u) << next.err;
  const std::map<std::string, TPathPermissions> after = PermissionsBelow(dir_.path());
  for (const auto& [path, permissions] : before) {
    ASSERT_TRUE(after.count(path)) << path;
    EXPECT_EQ(after.at(path), permissions) << path;
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  testing::CliRun again = testing::RunCli(dir_, {"show", dir_ / "none.contest"});
  EXPECT_EQ(Count(again.err, kRecovered), 0u) << "said once: " << again.err;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CliCrashRecoveryTest,
                         ::testing::Values("", "--secure", "--secure --secure-account nobody"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.index == 0   ? std::string("SecurityOff")
                                  : info.index == 1 ? std::string("Secure")
                                                    : std::string("SecureWithAccount");
                         });

}  // namespace
}  // namespace zelkor
