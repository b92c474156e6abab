// Finding the runtimes that confined runs may use: the real interpreter
// behind a launcher script without starting anything, and the folders of an
// installation, read at the few places where runtimes keep links out.
#include "judge/confinement_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

void WriteProgram(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

void Link(const std::string& target, const std::string& link) {
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(target, link);
}

std::string Real(const std::string& path) { return fs::canonical(path).string(); }

// PATH = shims:real, where shims/zpython is a launcher script that leaves a
// mark when it runs and real/zpython leads (by a link) to a real program.
TEST(LocateInterpreter, PassesOverALauncherScriptWithoutRunningIt) {
  TempDir dir;
  const std::string mark = dir / "the-shim-ran";
  WriteProgram(dir / "shims/zpython", "#!/bin/sh\ntouch '" + mark + "'\nexec /bin/true \"$@\"\n");
  WriteProgram(dir / "real/bin/zpy3", "\x7f" "ELF not really");
  Link(dir / "real/bin/zpy3", dir / "real/zpython");
  WriteProgram(dir / "shims/zonly", "#!/bin/sh\ntouch '" + mark + "'\n");
  testing::ScopedPath path(dir / "shims" + ":" + dir / "real");
  EXPECT_EQ(LocateInterpreter("zpython"), Real(dir / "real/bin/zpy3"));
  // Only scripts: nothing a single process could run.
  EXPECT_EQ(LocateInterpreter("zonly"), "");
  EXPECT_EQ(LocateInterpreter(dir / "shims/zpython"), "");
  EXPECT_EQ(LocateInterpreter(dir / "real/zpython"), Real(dir / "real/bin/zpy3"));
  EXPECT_EQ(LocateInterpreter("missing-zpy"), "");
  EXPECT_FALSE(fs::exists(mark)) << "a launcher script was started";
}

// inst/bin/zrt, with links out of the installation at the places runtimes
// keep them, and one deep in a tree that is not read.
TEST(RuntimeGrants, TheInstallationAndItsLinksOutAtTheUsualPlaces) {
  TempDir dir;
  const std::string inst = dir / "inst";
  WriteProgram(inst + "/bin/zrt", "\x7f" "ELF not really");
  for (const char* file : {"etc/conf/a.properties", "etc/jvm.cfg", "certs/cacerts", "site/custom.py",
                           "deep/x", "top/link"})
    WriteFile(dir / file, "");
  Link(dir / "etc/conf/a.properties", inst + "/conf/a.properties");
  Link(dir / "etc/jvm.cfg", inst + "/lib/jvm.cfg");
  Link(dir / "certs/cacerts", inst + "/lib/security/cacerts");
  Link(dir / "site/custom.py", inst + "/lib/zrt/sitecustomize.py");
  Link(dir / "top/link", inst + "/release");
  Link(dir / "deep/x", inst + "/legal/module/more/x");
  // A link that stays inside gives nothing more.
  Link(inst + "/bin/zrt", inst + "/lib/zrt-again");

  std::vector<std::string> granted;
  for (const TPathGrant& grant : RuntimeGrants(inst + "/bin/zrt")) {
    EXPECT_EQ(grant.Access, kReadExecuteAccess) << grant.Path;
    granted.push_back(grant.Path);
  }
  std::sort(granted.begin(), granted.end());
  std::vector<std::string> expected = {Real(inst), Real(dir / "etc/conf"), Real(dir / "etc"),
                                       Real(dir / "certs"), Real(dir / "site"), Real(dir / "top")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(granted, expected);
  EXPECT_TRUE(RuntimeGrants(dir / "inst/bin/missing").empty());
}

}  // namespace
}  // namespace zelkor
