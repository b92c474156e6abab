// Case-insensitive lookup of names prepared on Windows, and the search of
// PATH for a program.
#include "platform/file_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ReadFile;
using testing::ScopedPath;
using testing::TempDir;
using testing::WriteFile;

struct LookupCase {
  const char* name;      // what the caller asks for
  const char* expected;  // the spelling found; "" for none
};

// The folder:
//   bai1.CPP  Settings.CFG  both.txt  BOTH.TXT  Both.Txt  Tests/T1/A.INP
//   mixed.Zip  bài.pas  link -> Tests
class FindFileNoCaseTest : public ::testing::TestWithParam<LookupCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (const char* f : {"bai1.CPP", "Settings.CFG", "both.txt", "BOTH.TXT", "Both.Txt", "Tests/T1/A.INP",
                          "mixed.Zip", "bài.pas"})
      WriteFile(*dir_ / f, "");
    ASSERT_EQ(::symlink("Tests", (*dir_ / "link").c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};

TempDir* FindFileNoCaseTest::dir_ = nullptr;

TEST_P(FindFileNoCaseTest, FindsTheActualSpelling) {
  EXPECT_EQ(FindFileNoCase(dir_->path().string(), GetParam().name), GetParam().expected)
      << "looking for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFileNoCaseTest,
    ::testing::Values(LookupCase{"BAI1.cpp", "bai1.CPP"}, LookupCase{"bai1.CPP", "bai1.CPP"},
                      LookupCase{"settings.cfg", "Settings.CFG"}, LookupCase{"MIXED.ZIP", "mixed.Zip"},
                      // An exact match wins over other spellings.
                      LookupCase{"BOTH.TXT", "BOTH.TXT"}, LookupCase{"Both.Txt", "Both.Txt"},
                      // Otherwise the smallest spelling in byte order: repeatable.
                      LookupCase{"bOTH.txt", "BOTH.TXT"},
                      // Several parts, each as found.
                      LookupCase{"tests/t1/a.inp", "Tests/T1/A.INP"}, LookupCase{"TESTS/T1", "Tests/T1"},
                      LookupCase{"LINK/t1/a.INP", "link/T1/A.INP"},
                      // Only ASCII letters fold: à and À differ.
                      LookupCase{"BÀI.PAS", ""}, LookupCase{"BàI.PAS", "bài.pas"},
                      // Not there, or not a plain name.
                      LookupCase{"bai2.cpp", ""}, LookupCase{"", ""}, LookupCase{"tests/", ""},
                      LookupCase{"../x", ""}, LookupCase{"tests/../bai1.cpp", ""}, LookupCase{".", ""},
                      LookupCase{"bai1.cpp/x", ""}));

TEST(FindFileNoCase, MissingOrEmptyFolderFindsNothing) {
  TempDir dir;
  EXPECT_EQ(FindFileNoCase(dir / "missing", "a"), "");
  EXPECT_EQ(FindFileNoCase("", "a"), "");
}

void WriteProgram(const std::string& path, const std::string& text, mode_t mode) {
  WriteFile(path, text);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Folders:  plain/prog (not executable)   dir/prog/ (a folder)
//           first/prog  first/tool (a script)   second/tool   second/prog
// The current folder holds an executable prog as well, reached only through
// an empty or relative PATH entry.
TEST(FindOnPath, TakesTheFirstExecutableFileInAbsoluteFoldersOnly) {
  TempDir dir;
  WriteProgram(dir / "plain/prog", "x", 0644);
  ASSERT_TRUE(std::filesystem::create_directories(dir / "dir/prog"));
  WriteProgram(dir / "first/prog", "\x7f" "ELF", 0755);
  WriteProgram(dir / "first/tool", "#!/bin/sh\n", 0755);
  WriteProgram(dir / "second/tool", "\x7f" "ELF", 0755);
  WriteProgram(dir / "second/prog", "\x7f" "ELF", 0755);
  WriteProgram(dir / "prog", "\x7f" "ELF", 0755);
  const std::string plain = dir / "plain", folder = dir / "dir", first = dir / "first",
                    second = dir / "second";
  const auto not_a_script = [](const std::string& path) { return ReadFile(path).rfind("#!", 0) != 0; };
  struct Case {
    std::optional<std::string> path;
    std::string name;
    bool skip_scripts;
    std::string expected;
  } cases[] = {
      {plain + ":" + folder + ":" + second + ":" + first, "prog", false, second + "/prog"},
      {first + ":" + second, "prog", false, first + "/prog"},
      {first + ":" + second, "tool", false, first + "/tool"},
      {first + ":" + second, "tool", true, second + "/tool"},
      {first, "tool", true, ""},
      {":.:plain:" + plain, "prog", false, ""},
      {"", "prog", false, ""},
      {first, "first/prog", false, ""},
      {first, "", false, ""},
      {first + ":" + second, "missing", false, ""},
  };
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(unset)") + " " + c.name);
    ScopedPath path(c.path);
    EXPECT_EQ(FindOnPath(c.name, c.skip_scripts ? TPathCandidateFilter(not_a_script) : nullptr), c.expected);
  }
  std::filesystem::current_path(cwd);
  // Unset: the usual folders, where every system has a shell.
  ScopedPath unset(std::nullopt);
  const std::string sh = FindOnPath("sh");
  EXPECT_TRUE(sh == "/usr/local/bin/sh" || sh == "/usr/bin/sh" || sh == "/bin/sh") << sh;
}

struct TextCase {
  const char* a;
  const char* b;
  bool same;
  bool ends;
};

class NoCaseText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NoCaseText, ComparesOnlyAsciiLettersWithoutCase) {
  EXPECT_EQ(SameTextNoCase(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(EndsWithNoCase(GetParam().a, GetParam().b), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoCaseText,
                         ::testing::Values(TextCase{"abc", "ABC", true, true}, TextCase{"a.zip", ".ZIP", false, true},
                                           TextCase{"a.zip", ".zap", false, false}, TextCase{"zip", ".zip", false, false},
                                           TextCase{"[x]", "[X]", true, true}, TextCase{"@", "`", false, false},
                                           TextCase{"é", "É", false, false}, TextCase{"", "", true, true}));

}  // namespace
}  // namespace zelkor
