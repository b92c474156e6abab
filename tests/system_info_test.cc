// Start-up facts and system queries.
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::WriteFile;

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer getenv returns
  // need not survive a later change to the same variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was absent at construction is unset again, not left set to an empty string.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The name is kept as a pointer and not copied, so it must outlive the object; every use here
  // passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// The count is passed explicitly, so the vector needs no trailing null. Tests call Init again to
// change what later queries report.
void Init(std::vector<const char*> argv) {
  InitSystemInfo(static_cast<int>(argv.size()), argv.data());
}

// lstat reports a link's own mode, not its target's. The 07777 mask drops the file type bits and
// keeps the permission, setuid, setgid and sticky bits, so the result compares directly with
// values such as 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// ---------------------------------------------------------------- parameters

struct ParamCase {
  // The test puts "zelkor" in front as argv[0].
  std::vector<const char*> args;  // after the program name
  std::vector<std::string> list;
  std::string line;
};

class ParamListTest : public ::testing::TestWithParam<ParamCase> {};

// Each argument loses its surrounding spaces and control characters (tabs, CR, LF, ESC), and any
// that end up empty are dropped. ParamLine joins what is left with single spaces.
TEST_P(ParamListTest, TrimsAndDropsEmptyOnes) {
  std::vector<const char*> argv{"zelkor"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  Init(argv);
  EXPECT_EQ(ParamList(), GetParam().list);
  EXPECT_EQ(ParamLine(), GetParam().line);
}

// For example, {"  /LOAD  ", "", "file.contest"} becomes the list {"/LOAD", "file.contest"} and
// the line "/LOAD file.contest". Arguments that are all blank give an empty list and an empty
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamListTest,
    ::testing::Values(ParamCase{{"  /LOAD  ", "", "file.contest"}, {"/LOAD", "file.contest"}, "/LOAD file.contest"},
                      ParamCase{{}, {}, ""}, ParamCase{{" ", "\t"}, {}, ""},
                      ParamCase{{"\t/CLEAN\r\n", "\x1b"}, {"/CLEAN"}, "/CLEAN"},
                      // Inner spaces and non-ASCII letters stay.
                      ParamCase{{" Kỳ thi 1.contest "}, {"Kỳ thi 1.contest"}, "Kỳ thi 1.contest"}));

// Indices count into the trimmed list, not argv. The empty argument is dropped, so "file.contest"
// is 1 and the second "/load" is 2. With true the case must match exactly; with false, "/load"
// finds "/LOAD" first. An absent or empty name gives -1.
TEST(FindParam, MatchesWithOrWithoutCase) {
  Init({"zelkor", " /LOAD ", "", "file.contest", "/load"});
  EXPECT_EQ(FindParam("/load", false), 0);
  EXPECT_EQ(FindParam("/load", true), 2);
  EXPECT_EQ(FindParam("/LOAD", true), 0);
  EXPECT_EQ(FindParam("FILE.CONTEST", false), 1);
  EXPECT_EQ(FindParam("/CLEAN", false), -1);
  EXPECT_EQ(FindParam("", false), -1);
  Init({"zelkor", "/LOAD"});
  EXPECT_EQ(FindParam("/load", true), -1);
  // Only ASCII letters fold.
  Init({"zelkor", "@", "Đ"});
  EXPECT_EQ(FindParam("`", false), -1);
  EXPECT_EQ(FindParam("đ", false), -1);
}

// ---------------------------------------------------------------- folders

TEST(Folders, ProgramFolderIsWhereTheProgramIs) {
  // readlink does not add a terminating NUL, so the buffer is zero-filled and one byte is held
  // back. AppPath ends in a slash and AppDir does not, and AppFile starts with AppPath.
  Init({"zelkor"});
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(AppFile(), self);
  EXPECT_EQ(AppPath(), testing::BinDir() + "/");
  EXPECT_EQ(AppDir() + "/", AppPath());
  EXPECT_EQ(AppFile().rfind(AppPath(), 0), 0u);
  EXPECT_EQ(SysDir(), "/usr/bin");
  EXPECT_EQ(SysPath(), "/usr/bin/");
}

// CurDir reports the folder at Init time, even after a chdir. The old folder is restored before
// any check, so a failure does not leave later tests inside the temporary folder, which will be
// removed. At the root, the path stays "/" and does not become "//".
TEST(Folders, CurrentFolderIsTheOneAtStart) {
  testing::TempDir dir;
  char before[PATH_MAX] = {};
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  Init({"zelkor"});
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const std::string cur_dir = CurDir(), cur_path = CurPath();
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(cur_dir, before);
  EXPECT_EQ(cur_path, std::string(before) == "/" ? "/" : std::string(before) + "/");
}

// The trailing "//" on TMPDIR is stripped, and an unset TMPDIR falls back to /tmp. The last Init,
// after both scopes have restored TMPDIR, resets the captured facts for later tests.
TEST(Folders, TemporaryFolderFollowsTmpdir) {
  testing::TempDir dir;
  {
    ScopedEnv tmpdir("TMPDIR", dir.path().string() + "//");
    Init({"zelkor"});
    EXPECT_EQ(TempDir(), dir.path().string());
    EXPECT_EQ(TempPath(), dir.path().string() + "/");
  }
  {
    ScopedEnv tmpdir("TMPDIR", std::nullopt);
    Init({"zelkor"});
    EXPECT_EQ(TempDir(), "/tmp");
    EXPECT_EQ(TempPath(), "/tmp/");
  }
  Init({"zelkor"});
}

struct TempCase {
  // Only a leading "@" is replaced by Expand.
  const char* tmpdir;      // "@" = the test folder, "@x" = below it
  const char* system_tmp;  // likewise
  const char* expected;    // likewise; "" = none
};

class PickTempDirTest : public ::testing::TestWithParam<TempCase> {
 protected:
  // A value without a leading "@", such as "" or "relative", is returned unchanged.
  std::string Expand(const char* s) const {
    std::string v = s;
    return v.rfind("@", 0) == 0 ? dir_.path().string() + v.substr(1) : v;
  }
  testing::TempDir dir_;
};

// afile is a plain file, and sys and env are real folders. home is not created beforehand, so the
// fallback must create it.
TEST_P(PickTempDirTest, TakesTheFirstUsableChoice) {
  WriteFile(dir_ / "afile", "");
  ASSERT_TRUE(ForceDirectories(dir_ / "sys"));
  ASSERT_TRUE(ForceDirectories(dir_ / "env"));
  const std::string home = dir_ / "home";
  EXPECT_EQ(detail::PickTempDir(Expand(GetParam().tmpdir), Expand(GetParam().system_tmp), home),
            Expand(GetParam().expected));
}

// The order is TMPDIR first, then the system folder, then home/temp. A choice counts only when it
// is absolute and an existing folder; a trailing slash is stripped. So "relative", "@/missing" and
// "@/afile" are passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickTempDirTest,
    ::testing::Values(TempCase{"@/env", "@/sys", "@/env"}, TempCase{"@/env/", "@/sys", "@/env"},
                      TempCase{"", "@/sys", "@/sys"}, TempCase{"relative", "@/sys", "@/sys"},
                      TempCase{"@/missing", "@/sys", "@/sys"}, TempCase{"@/afile", "@/sys", "@/sys"},
                      // Neither: the home folder followed by "temp", created.
                      TempCase{"", "@/missing", "@/home/temp"}, TempCase{"@/afile", "", "@/home/temp"}));

// The created fallback has mode 0700. An empty home gives "", and so does a home that is a plain
// file, since nothing can be created below it.
TEST(PickTempDir, CreatesThePersonalFallbackPrivately) {
  testing::TempDir dir;
  EXPECT_EQ(detail::PickTempDir("", "", dir / "home"), dir / "home/temp");
  EXPECT_EQ(ModeOf(dir / "home/temp"), 0700u);
  EXPECT_EQ(detail::PickTempDir("", "", ""), "");
  WriteFile(dir / "blocked", "");
  EXPECT_EQ(detail::PickTempDir("", "", dir / "blocked"), "");
}

// sfAppData follows XDG_CONFIG_HOME and sfCommonAppData follows XDG_DATA_HOME, each with "zelkor/"
// appended. sfPersonal is HOME with a trailing slash.
TEST(SpecialFolders, FollowTheXdgVariables) {
  testing::TempDir dir;
  ScopedEnv home("HOME", dir / "home");
  {
    ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
    ScopedEnv data("XDG_DATA_HOME", dir / "data");
    EXPECT_EQ(SpecialFolderPath(sfAppData), dir / "cfg/zelkor/");
    EXPECT_EQ(SpecialFolderPath(sfCommonAppData), dir / "data/zelkor/");
    EXPECT_FALSE(PathExists(dir / "cfg")) << "nothing is created without being asked";
  }
  {
    // Unset, empty or relative values fall back to the home folder.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");
    // An empty XDG_DATA_HOME counts as unset here.
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(SpecialFolderPath(sfAppData), dir / "home/.config/zelkor/");
    EXPECT_EQ(SpecialFolderPath(sfCommonAppData), dir / "home/.local/share/zelkor/");
  }
  EXPECT_EQ(SpecialFolderPath(sfPersonal), dir / "home/");
}

// With the second argument true, every folder created on the way gets 0700, both .config and
// zelkor. When XDG_DATA_HOME names a plain file, the result is "" instead of a path.
TEST(SpecialFolders, CreatesOnRequestClosedToOthers) {
  testing::TempDir dir;
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(SpecialFolderPath(sfAppData, true), dir / "home/.config/zelkor/");
  EXPECT_EQ(ModeOf(dir / "home/.config/zelkor"), 0700u);
  EXPECT_EQ(ModeOf(dir / "home/.config"), 0700u);
  // A file in the way: no folder, so no path.
  ScopedEnv data("XDG_DATA_HOME", dir / "afile");
  WriteFile(dir / "afile", "");
  EXPECT_EQ(SpecialFolderPath(sfCommonAppData, true), "");
}

// With HOME unset, the home folder comes from the password entry of the effective user.
TEST(SpecialFolders, HomeComesFromTheAccountWhenHomeIsUnset) {
  ScopedEnv home("HOME", std::nullopt);
  struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(SpecialFolderPath(sfPersonal), JoinPath(pw->pw_dir, ""));
}

// ---------------------------------------------------------------- private temp

class PrivateTempDirTest : public ::testing::Test {
 protected:
  // TMPDIR must be set before Init, so the folder picked at start-up is the test folder.
  void SetUp() override {
    tmpdir_.emplace("TMPDIR", dir_.path().string());
    Init({"zelkor"});
  }
  // The variable is restored before Init runs again, so later tests capture the real TMPDIR rather
  // than a removed folder.
  void TearDown() override {
    tmpdir_.reset();
    Init({"zelkor"});
  }
  // The name is "zelkor-" plus the effective user id; for example, uid 1000 gives "zelkor-1000".
  std::string Expected() const { return dir_ / ("zelkor-" + std::to_string(::geteuid())); }

  testing::TempDir dir_;
  std::optional<ScopedEnv> tmpdir_;
};

TEST_F(PrivateTempDirTest, IsCreatedClosedToOthers) {
  EXPECT_EQ(PrivateTempDir(), Expected() + "/");
  EXPECT_EQ(ModeOf(Expected()), 0700u);
  struct stat st;
  ASSERT_EQ(::lstat(Expected().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(PrivateTempDir(), Expected() + "/") << "a second call finds it";
}

// A folder with that name that belongs to us but is open to all (0777) is taken and narrowed back
// to 0700, not refused.
TEST_F(PrivateTempDirTest, ClosesAnOpenFolderOfOurs) {
  ASSERT_EQ(::mkdir(Expected().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Expected().c_str(), 0777), 0);
  EXPECT_EQ(PrivateTempDir(), Expected() + "/");
  EXPECT_EQ(ModeOf(Expected()), 0700u);
}

// The folder for a purpose lets others pass through and nothing more,
// whatever mode it had.
TEST_F(PrivateTempDirTest, AFolderForAPurposeCanBePassedThroughOnly) {
  // The folder for a purpose sits beside the private folder as "<name>-checkers", not inside it.
  // Every call resets it to 0711, which also clears the sticky bit when the mode given was 01777.
  const std::string purpose = Expected() + "-checkers";
  EXPECT_EQ(PrivateTempDir("checkers"), purpose + "/");
  EXPECT_EQ(ModeOf(purpose), 0711u);
  for (const mode_t given : {0700, 0755, 0777, 01777}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(::chmod(purpose.c_str(), given), 0);
    EXPECT_EQ(PrivateTempDir("checkers"), purpose + "/");
    EXPECT_EQ(ModeOf(purpose), 0711u);
  }
  EXPECT_EQ(PrivateTempDir(), Expected() + "/");
  EXPECT_EQ(ModeOf(Expected()), 0700u);
}

// A link is refused even when it points to a real folder, and so is a plain file; both raise
// Error.
TEST_F(PrivateTempDirTest, RefusesALinkOrAFileInItsPlace) {
  ASSERT_TRUE(ForceDirectories(dir_ / "elsewhere"));
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), Expected().c_str()), 0);
  EXPECT_THROW((void)PrivateTempDir(), Error);
  ASSERT_EQ(::unlink(Expected().c_str()), 0);
  WriteFile(Expected(), "");
  EXPECT_THROW((void)PrivateTempDir(), Error);
}

// Only root can chown a folder to another user, so the test is skipped for anyone else.
TEST_F(PrivateTempDirTest, RefusesAFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::mkdir(Expected().c_str(), 0700), 0);
  ASSERT_EQ(::chown(Expected().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_THROW((void)PrivateTempDir(), Error);
}

// ---------------------------------------------------------------- version

struct ReleaseCase {
  const char* release;
  uint32_t major, minor;
};

class KernelRelease : public ::testing::TestWithParam<ReleaseCase> {};

// The parser reads the leading digits of the first two dot-separated fields and stops at any other
// character. For example, "4.19.0rc1" gives 4.19, "6" gives 6.0, and "abc" or "" give 0.0.
TEST_P(KernelRelease, Parses) {
  TOSVersion v = detail::ParseKernelRelease(GetParam().release);
  EXPECT_EQ(v.Major, GetParam().major);
  EXPECT_EQ(v.Minor, GetParam().minor);
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelRelease,
                         ::testing::Values(ReleaseCase{"6.1.0-18-amd64", 6, 1}, ReleaseCase{"5.15", 5, 15},
                                           ReleaseCase{"4.19.0rc1", 4, 19}, ReleaseCase{"6", 6, 0},
                                           ReleaseCase{"10.2-x", 10, 2}, ReleaseCase{"", 0, 0},
                                           ReleaseCase{"abc", 0, 0}));

// The major number is compared before the minor. On a running 6.1 kernel, VersionAtLeast(5, 101)
// is true because 6 > 5, and VersionBelow(7, 0) is true.
TEST(OSVersion, IsTheRunningKernelAndOrdersVersions) {
  struct utsname u;
  ASSERT_EQ(::uname(&u), 0);
  const TOSVersion expected = detail::ParseKernelRelease(u.release);
  const TOSVersion& v = OSVersion();
  ASSERT_EQ(v.Major, expected.Major);
  ASSERT_EQ(v.Minor, expected.Minor);
  ASSERT_GT(v.Major, 0u);
  EXPECT_TRUE(VersionAtLeast(v.Major, v.Minor));
  EXPECT_FALSE(VersionBelow(v.Major, v.Minor));
  EXPECT_FALSE(VersionAtLeast(v.Major, v.Minor + 1));
  EXPECT_TRUE(VersionBelow(v.Major, v.Minor + 1));
  EXPECT_TRUE(VersionAtLeast(v.Major - 1, v.Minor + 100)) << "major is compared first";
  EXPECT_TRUE(VersionBelow(v.Major + 1, 0));
}

// ---------------------------------------------------------------- queries

TEST(EnvVars, SetAndGet) {
  // SetEnvVar returns 0 on success and EINVAL for an empty name, a name holding '=', or one with
  // an embedded NUL. The three-byte std::string keeps its NUL rather than ending there.
  ScopedEnv guard("ZELKOR_TEST_VAR", std::nullopt);
  EXPECT_EQ(GetEnvVar("ZELKOR_TEST_VAR"), "");
  EXPECT_EQ(SetEnvVar("ZELKOR_TEST_VAR", "giá trị"), 0);
  EXPECT_EQ(GetEnvVar("ZELKOR_TEST_VAR"), "giá trị");
  EXPECT_EQ(SetEnvVar("ZELKOR_TEST_VAR", ""), 0);
  EXPECT_EQ(GetEnvVar("ZELKOR_TEST_VAR"), "");
  EXPECT_EQ(SetEnvVar("", "x"), EINVAL);
  EXPECT_EQ(SetEnvVar("A=B", "x"), EINVAL);
  EXPECT_EQ(SetEnvVar(std::string("A\0B", 3), "x"), EINVAL);
}

// The user name comes from the password entry of the effective user, and the domain is the host
// name.
TEST(Account, NameAndDomain) {
  struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(CurrentUserName(), pw->pw_name);
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(CurrentUserDomain(), host);
}

// MemTotal in /proc/meminfo is given in kB of 1024 bytes, hence the ×1024 for TotalPhysicalMemory
// in bytes. Lines for other keys are skipped whole.
TEST(Memory, TotalMatchesTheKernelsFigure) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key) {
    if (key == "MemTotal:") {
      meminfo >> kib;
      break;
    }
    meminfo.ignore(1 << 20, '\n');
  }
  ASSERT_GT(kib, 0u);
  EXPECT_EQ(TotalPhysicalMemory(), kib * 1024);
}

}  // namespace
}  // namespace zelkor
