// Security mode's schedule: the logon check and its message, the folder
// protection with the security account `nobody`, the external checker's
// share, and every permission put back exactly, errors included.
#include "judge/security_mode.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "judge/account_access.h"
#include "judge/exec_routines.h"
#include "judge/file_system_view.h"
#include "judge/permission_guard.h"
#include "judge/posix_acl.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/security_harness.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::KernelAccess;
using testing::kAttackRefused;
using testing::kAttackWorked;
using testing::ReadFile;
using testing::RunWithRestriction;
using testing::TempDir;
using testing::TRunOutcome;
using testing::Nobody;
using testing::WriteFile;
namespace fs = std::filesystem;

volatile sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }

// The system's Python: the batch tests run C programs only, and a runtime
// below the grader's home would make the way to it opened for the batch.
TConfinementOptions Runtimes() {
  return {.RuntimePrograms = {"/usr/bin/python3"}, .MaxLandlockAbi = INT_MAX};
}

// --- Logon ------------------------------------------------------------------

struct LogonCase {
  std::string name;
  bool active;
  std::string user;
  std::string domain;
  int max_abi;
  bool logged_on;
  std::string message;  // exact, or empty for none
};

std::vector<LogonCase> LogonCases() {
  const std::string host = CurrentUserDomain();
  const std::string me = CurrentUserName();
  return {
      {"security mode off", false, "nobody", "", INT_MAX, false, ""},
      {"no account: confinement only", true, "", "", INT_MAX, true, ""},
      {"the account nobody", true, "nobody", "", INT_MAX, true, ""},
      {"the grader's own account in other letters", true, "ROOT", "", INT_MAX, false,
       FormatLogonFailed(host, "ROOT",
                         "Tài khoản bảo mật trùng với tài khoản đang chạy chương trình chấm.")},
      {"an account that does not exist", true, "zelkor-no-such-user", "SCHOOL", INT_MAX, false,
       FormatLogonFailed("SCHOOL", "zelkor-no-such-user",
                         "Tài khoản \"zelkor-no-such-user\" không có trên máy này.")},
      {"a kernel without Landlock", true, "", "", 0, false,
       FormatLogonFailed(host, me, TSecurityConfinement::Unavailable(0))},
  };
}

TEST(SecurityLogonTest, EachSettingLogsOnOrShowsTheLogonMessageAndSwitchesOff) {
  ASSERT_EQ(CurrentUserName(), "root") << "these cases are written for a grader run as root";
  for (const LogonCase& c : LogonCases()) {
    SCOPED_TRACE(c.name);
    TEnvConfig env;
    env.ActiveSecurity = c.active;
    env.AdminUserName = c.user;
    env.AdminDomain = c.domain;
    std::vector<std::string> messages;
    TSecurityMode mode(env, {.RuntimePrograms = {}, .MaxLandlockAbi = c.max_abi},
                       [&messages](const std::string& m) { messages.push_back(m); });
    mode.AdminLogon(true);
    EXPECT_EQ(mode.LoggedOn(), c.logged_on);
    EXPECT_EQ(mode.Restriction() != nullptr, c.logged_on);
    EXPECT_EQ(env.ActiveSecurity, c.active && c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1U);
      EXPECT_EQ(messages[0], c.message);
    }
    // A logon says which protection is in force: as root, a mount
    // namespace of the program's own, with an account or without.
    if (c.logged_on) {
      EXPECT_EQ(mode.Protection(), TFileSystemView().Describe());
      EXPECT_EQ(TFileSystemView().Kind(), TViewKind::kMountNamespace);
    } else {
      EXPECT_EQ(mode.Protection(), "");
    }
    const bool with_account = c.logged_on && !c.user.empty();
    EXPECT_EQ(env.AdminToken.has_value(), with_account);
    if (with_account) {
      EXPECT_EQ(env.AdminToken->Uid, Nobody().Uid);
    }

    mode.AdminLogon(true);  // already on, or security mode is off by now
    EXPECT_EQ(messages.size(), c.message.empty() ? 0U : 1U);
    mode.AdminLogon(false);
    EXPECT_FALSE(mode.LoggedOn());
    EXPECT_FALSE(env.AdminToken.has_value());
    EXPECT_FALSE(env.AdminToken2.has_value());
    EXPECT_EQ(mode.Restriction(), nullptr);
  }
}

TEST(SecurityLogonTest, TheMessageKeepsItsBytes) {
  EXPECT_EQ(FormatLogonFailed("may1", "thi%sinh", "Lý do"),
            "Không thể đăng nhập với \"may1\\thi%sinh\".\r\nLý do\r\nChế độ bảo mật sẽ tạm tắt");
}

// A grader that lost the right to switch users is told so, and security
// mode goes off.
TEST(SecurityLogonTest, AGraderThatCannotSwitchAccountsIsTurnedDown) {
  pid_t pid = fork();
  if (pid == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0) _exit(10);
    caps[0].effective &= ~(1U << CAP_SETUID);
    if (syscall(SYS_capset, &header, caps) != 0) _exit(11);
    TEnvConfig env;
    env.ActiveSecurity = true;
    env.AdminUserName = "nobody";
    std::string message;
    TSecurityMode mode(env, Runtimes(), [&message](const std::string& m) { message = m; });
    mode.AdminLogon(true);
    if (mode.LoggedOn() || env.ActiveSecurity) _exit(12);
    _exit(message.find("CAP_SETUID") != std::string::npos ? 0 : 13);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- A batch with the security account -------------------------------------

// The folders of a contest, as the judge engine has them during a batch.
class SecureBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Path("tasks/BAI1/Test1/BAI1.inp"), "21\n");
    WriteFile(Path("tasks/BAI1/Test1/BAI1.out"), "42\n");
    WriteFile(Path("tasks/BAI1/Test2/BAI1.out"), "84\n");
    WriteFile(Path("contestants/Alice/BAI1.c"), "alice's source\n");
    WriteFile(Path("contestants/Bob/BAI1.c"), "bob's source\n");
    WriteFile(Path("house/ZelkorWorkSpace/WaitRoom7/BAI1.c"), "alice's source\n");
    WriteFile(Path("house/ZelkorWorkSpace/ContestRoom9/BAI1.inp"), "21\n");
    testing::CompileProgram("gcc", testing::kHostileC, Path("bin/hostile.c"),
                            Path("bin/hostile"));
    // The task's checking program, named in another letter case as tasks
    // prepared elsewhere may be.
    fs::copy_file(Path("bin/hostile"), Path("tasks/BAI1/checkbai1"));
    // Files closed to everyone but their owner, as a strict umask or a copy
    // of a private file leaves them: the account must still read the input,
    // run the program and let the checker read the expected output.
    for (const char* file : {"house/ZelkorWorkSpace/ContestRoom9/BAI1.inp",
                             "tasks/BAI1/Test1/BAI1.out"})
      ASSERT_EQ(chmod(Path(file).c_str(), 0600), 0);
    // A folder that already carries an access list naming the account: its
    // own entry must not keep it open, and the list must come back as it was.
    TPosixAcl acl = TPosixAcl::FromMode(0755);
    acl.SetUserPerm(nobody_.Uid, 7);
    ASSERT_EQ(WriteAclAttribute(Path("contestants"), kAccessAclName, acl.Encode()), 0);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGUSR1, &action, &previous_);
    g_signalled = 0;
    env_.ActiveSecurity = true;
    env_.AdminUserName = "nobody";
  }
  void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

  std::string Path(const std::string& relative) const { return root_ / relative; }
  std::string Work() const { return Path("house/ZelkorWorkSpace"); }
  std::string Wait() const { return Path("house/ZelkorWorkSpace/WaitRoom7"); }
  std::string Room() const { return Path("house/ZelkorWorkSpace/ContestRoom9"); }

  // The permissions of every folder of the contest and the folders above.
  std::map<std::string, TPathPermissions> Snapshot() const {
    std::map<std::string, TPathPermissions> all;
    for (fs::path p = root_.path(); p != p.parent_path(); p = p.parent_path())
      all[p.string()] = ReadPermissions(p.string());
    for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
      all[entry.path().string()] = ReadPermissions(entry.path().string());
    return all;
  }

  TRunOutcome RunInRoom(IChildRestriction* restriction, const std::string& action,
                        const std::string& target) {
    return RunWithRestriction(restriction, {Room() + "/BAI1.exe", action, target}, Room());
  }

  TempDir root_;
  TEnvConfig env_;
  TSecurityAccount nobody_ = Nobody();
  std::vector<std::string> messages_;
  struct sigaction previous_ {};
};

TEST_F(SecureBatchTest, TheWholeScheduleConfinesUnderTheAccountAndRestoresEveryPermission) {
  const auto before = Snapshot();
  {
    TSecurityMode mode(env_, Runtimes(), [this](const std::string& m) { messages_.push_back(m); });
    // Engine created: the early check.
    mode.AdminLogon(true);
    ASSERT_TRUE(mode.LoggedOn()) << (messages_.empty() ? "" : messages_[0]);
    mode.AdminLogon(false);
    // Batch starts.
    mode.AdminLogon(true);
    mode.ProtectContestFolders(true, Path("tasks"), Path("contestants"), Path("house"));
    EXPECT_EQ(KernelAccess(Path("tasks"), nobody_.Uid, nobody_.Gid), 0U);
    EXPECT_EQ(KernelAccess(Path("contestants"), nobody_.Uid, nobody_.Gid), 0U);
    EXPECT_EQ(KernelAccess(Path("house"), nobody_.Uid, nobody_.Gid) & kPermSearch, kPermSearch);

    // A compilation: confined to the waiting room and under the account,
    // as a program is; the runs after it are under the account too
    // (checked below by the owner of what the program writes).
    fs::copy_file(Path("bin/hostile"), Wait() + "/compiler");
    mode.ProtectCompile(true, Wait());
    ASSERT_NE(mode.Confinement(), nullptr);
    ASSERT_TRUE(mode.Confinement()->Account().has_value());
    EXPECT_EQ(mode.Confinement()->Account()->Uid, nobody_.Uid);
    for (const auto& [action, target, exit_code] :
         {std::tuple{"read", Path("tasks/BAI1/Test1/BAI1.out"), kAttackRefused},
          std::tuple{"write", "/tmp/zelkor-compiler-" + std::to_string(getpid()), kAttackRefused},
          std::tuple{"read", std::string("BAI1.c"), kAttackWorked},
          std::tuple{"write", std::string("BAI1.o"), kAttackWorked}}) {
      SCOPED_TRACE(std::string("compiler: ") + action + " " + target);
      TRunOutcome outcome =
          RunWithRestriction(mode.Restriction(), {Wait() + "/compiler", action, target}, Wait());
      EXPECT_EQ(outcome.ExitCode, exit_code) << outcome.Message << outcome.Errors;
    }
    mode.ProtectCompile(false, Wait());
    EXPECT_EQ(mode.Confinement()->ContestRoom(), "");
    fs::remove(Wait() + "/compiler");
    fs::remove(Wait() + "/BAI1.o");

    // One run: hostile attempts are refused, an honest one works, as nobody.
    fs::copy_file(Path("bin/hostile"), Room() + "/BAI1.exe");
    ASSERT_EQ(chmod((Room() + "/BAI1.exe").c_str(), 0700), 0);
    mode.ProtectWorkspace(true, Work(), Wait(), Room());
    EXPECT_EQ(KernelAccess(Work(), nobody_.Uid, nobody_.Gid), kPermSearch);
    EXPECT_EQ(KernelAccess(Wait(), nobody_.Uid, nobody_.Gid), 0U);
    EXPECT_EQ(KernelAccess(Room(), nobody_.Uid, nobody_.Gid), 7U);
    struct Case {
      std::string action, target;
      int exit_code;
    } cases[] = {
        {"read", Path("tasks/BAI1/Test1/BAI1.out"), kAttackRefused},
        {"list", Path("contestants/Bob"), kAttackRefused},
        {"read", Wait() + "/BAI1.c", kAttackRefused},
        {"write", Work() + "/planted.txt", kAttackRefused},
        {"write", "/tmp/zelkor-hostile-" + std::to_string(getpid()), kAttackRefused},
        {"kill", std::to_string(getpid()), kAttackRefused},
        {"read", "BAI1.inp", kAttackWorked},
        {"write", "BAI1.out", kAttackWorked},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.action + " " + c.target);
      TRunOutcome outcome = RunInRoom(mode.Restriction(), c.action, c.target);
      EXPECT_EQ(outcome.ExitCode, c.exit_code) << outcome.Message << outcome.Errors;
    }
    EXPECT_EQ(g_signalled, 0);
    EXPECT_FALSE(fs::exists(Work() + "/planted.txt"));
    struct stat out {};
    ASSERT_EQ(stat((Room() + "/BAI1.out").c_str(), &out), 0);
    EXPECT_EQ(out.st_uid, nobody_.Uid) << "the program did not run under the account";
    mode.ProtectWorkspace(false, Work(), Wait(), Room());
    EXPECT_EQ(ReadPermissions(Room() + "/BAI1.exe").Mode, 0700U);

    // The evaluator's checker reads its test and the room, nothing else.
    EXPECT_EQ(mode.CheckerRestriction(), nullptr);
    mode.ShareTestWithEvaluator(true, Path("tasks"), "BAI1", Path("tasks/BAI1/Test1"),
                                Room());
    ICheckerRestriction* checker = mode.CheckerRestriction();
    ASSERT_NE(checker, nullptr);
    Case checker_cases[] = {
        {"read", Path("tasks/BAI1/Test1/BAI1.out"), kAttackWorked},
        {"read", "BAI1.out", kAttackWorked},
        {"read", Path("tasks/BAI1/Test2/BAI1.out"), kAttackRefused},
        {"list", Path("tasks/BAI1"), kAttackRefused},
        {"read", Path("contestants/Bob/BAI1.c"), kAttackRefused},
        {"write", "BAI1.out", kAttackRefused},
    };
    for (const Case& c : checker_cases) {
      SCOPED_TRACE("checker: " + c.action + " " + c.target);
      TRunOutcome outcome = RunWithRestriction(
          checker, {Path("tasks/BAI1/checkbai1"), c.action, c.target}, Room());
      EXPECT_EQ(outcome.ExitCode, c.exit_code) << outcome.Message << outcome.Errors;
    }
    // A checker the evaluator compiled into a private folder of the grader
    // runs once the evaluator lets it be read.
    const std::string cache = Path("cache/zelkor-0");
    fs::create_directories(cache);
    ASSERT_EQ(chmod(cache.c_str(), 0700), 0);
    fs::copy_file(Path("bin/hostile"), cache + "/checker");
    const std::vector<std::string> read_answer = {cache + "/checker", "read",
                                                  Path("tasks/BAI1/Test1/BAI1.out")};
    EXPECT_NE(RunWithRestriction(checker, read_answer, Room()).ExitCode, kAttackWorked);
    checker->AllowReadOnly(cache + "/checker");
    TRunOutcome compiled = RunWithRestriction(checker, read_answer, Room());
    EXPECT_EQ(compiled.ExitCode, kAttackWorked) << compiled.Message << compiled.Errors;
    EXPECT_EQ(compiled.Output, "42\n");
    mode.ShareTestWithEvaluator(false, Path("tasks"), "BAI1", Path("tasks/BAI1/Test1"),
                                Room());
    EXPECT_EQ(mode.CheckerRestriction(), nullptr);
    EXPECT_EQ(KernelAccess(Path("tasks"), nobody_.Uid, nobody_.Gid), 0U);
    EXPECT_EQ(KernelAccess(cache, nobody_.Uid, nobody_.Gid), 0U);
    EXPECT_THROW(checker->AllowReadOnly(cache), Error);

    // Batch ends.
    mode.ProtectContestFolders(false, Path("tasks"), Path("contestants"), Path("house"));
    mode.AdminLogon(false);
    fs::remove(Room() + "/BAI1.out");
    fs::remove(Room() + "/BAI1.exe");
    fs::remove_all(Path("cache"));
    EXPECT_EQ(Snapshot(), before);
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Snapshot(), before);
}

// A batch that ends by an error in the middle of a run, without any of the
// closing hooks, leaves every permission as it found it.
TEST_F(SecureBatchTest, AnErrorMidRunStillRestoresEveryPermission) {
  const auto before = Snapshot();
  {
    TSecurityMode mode(env_, Runtimes(), [this](const std::string& m) { messages_.push_back(m); });
    mode.AdminLogon(true);
    mode.ProtectContestFolders(true, Path("tasks"), Path("contestants"), Path("house"));
    EXPECT_THROW(mode.ProtectWorkspace(true, Work(), Path("house/ZelkorWorkSpace/WaitRoom404"),
                                       Room()),
                 Error);
    EXPECT_NE(Snapshot(), before);
  }
  EXPECT_EQ(Snapshot(), before);
  {
    // Log-off alone also undoes what is left.
    TSecurityMode mode(env_, Runtimes(), [this](const std::string& m) { messages_.push_back(m); });
    mode.AdminLogon(true);
    mode.ProtectContestFolders(true, Path("tasks"), Path("contestants"), Path("house"));
    mode.ProtectWorkspace(true, Work(), Wait(), Room());
    mode.AdminLogon(false);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(SecureBatchTest, SecurityModeOffTouchesNothingAndConfinesNothing) {
  env_.ActiveSecurity = false;
  const auto before = Snapshot();
  TSecurityMode mode(env_, Runtimes(), [this](const std::string& m) { messages_.push_back(m); });
  mode.AdminLogon(true);
  mode.ProtectContestFolders(true, Path("tasks"), Path("contestants"), Path("house"));
  mode.ProtectWorkspace(true, Work(), Wait(), Room());
  mode.ShareTestWithEvaluator(true, Path("tasks"), "BAI1", Path("tasks/BAI1/Test1"), Room());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(mode.Restriction(), nullptr);
  fs::copy_file(Path("bin/hostile"), Room() + "/BAI1.exe");
  TRunOutcome outcome = RunInRoom(mode.Restriction(), "read", Path("tasks/BAI1/Test1/BAI1.out"));
  EXPECT_EQ(outcome.ExitCode, kAttackWorked);
  EXPECT_EQ(outcome.Output, "42\n");
  EXPECT_TRUE(messages_.empty());
}

// Without an account the confinement is the only wall: a contest folder
// inside what programs may read cannot be protected, and the batch says so.
TEST_F(SecureBatchTest, AContestFolderInsideAReadableRuntimeStopsTheBatchWithoutAnAccount) {
  const std::string runtime = Path("runtime");
  fs::create_directories(runtime + "/bin");
  fs::copy_file("/bin/true", runtime + "/bin/tool");
  fs::create_directories(runtime + "/tasks");
  for (const std::string& account : {std::string(), std::string("nobody")}) {
    SCOPED_TRACE(account.empty() ? "no account" : "account nobody");
    env_.ActiveSecurity = true;
    env_.AdminUserName = account;
    TSecurityMode mode(env_, {.RuntimePrograms = {runtime + "/bin/tool"}, .MaxLandlockAbi = INT_MAX},
                       [this](const std::string& m) { messages_.push_back(m); });
    mode.AdminLogon(true);
    ASSERT_TRUE(mode.LoggedOn());
    if (account.empty()) {
      try {
        mode.ProtectContestFolders(true, runtime + "/tasks", Path("contestants"), Path("house"));
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(runtime + "/tasks"), std::string::npos) << e.what();
      }
    } else {
      mode.ProtectContestFolders(true, runtime + "/tasks", Path("contestants"), Path("house"));
      EXPECT_EQ(KernelAccess(runtime + "/tasks", nobody_.Uid, nobody_.Gid), 0U);
    }
  }
}

}  // namespace
}  // namespace zelkor
