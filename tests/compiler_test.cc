// Compiler rules and compilation with the real compilers.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "judge/compiler_config.h"
#include "judge/compiler_engine.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// kBrokenCpp must fail to compile; kJava's nested class makes javac write BAI$Inner.class beside
// BAI.class.
const char kHelloCpp[] = "#include <cstdio>\nint main() { std::puts(\"hello cpp\"); }\n";
const char kHelloC[] = "#include <stdio.h>\nint main(void) { puts(\"hello c\"); return 0; }\n";
const char kHelloPas[] = "begin writeln('hello pascal'); end.\n";
const char kBrokenCpp[] = "int main() { this is not C++ }\n";
const char kJava[] =
    "public class BAI {\n"
    "  static class Inner { String text() { return \"hello java\"; } }\n"
    "  public static void main(String[] a) { System.out.println(new Inner().text()); }\n"
    "}\n";

// Runs a compiled program and returns what it printed.
std::string RunProgram(const std::string& program, const std::string& out) {
  // Runs in the test's current folder with standard output sent to out; a non-zero exit is a
  // failure.
  TExecEngine engine;
  engine.SetCmd("\"" + program + "\"");
  engine.SetFileOut(out);
  engine.Execute();
  EXPECT_EQ(engine.ExitCode(), 0) << engine.ExitCodeMsg();
  return ReadFile(out);
}

// --- Rules --------------------------------------------------------------------

// The rule's compiler must be an absolute path to an installed program of
// that name; the text after it must be the rule's argument text.
void ExpectRule(const TCompilerNode& rule, const std::string& compiler, const std::string& args) {
  // The rule must be exactly the quoted absolute path of an executable with the expected file
  // name, followed by args as written.
  const TParsedCommand parsed = ParseCommand(rule.cmd);
  EXPECT_EQ(fs::path(parsed.AppName).filename(), compiler);
  EXPECT_EQ(parsed.AppName[0], '/');
  EXPECT_EQ(access(parsed.AppName.c_str(), X_OK), 0) << parsed.AppName;
  EXPECT_EQ(rule.cmd, "\"" + parsed.AppName + "\"" + args);
}

// Thirteen rules: five compile rules run in the source folder; three rules starting with ';' for
// .exe, .class and .py, which use the file as it is; and five full-path variants without a work
// folder. The first match wins, so a .cpp beside a .exe is compiled again.
TEST(CompilerConfigTest, DefaultRulesInTheirOrder) {
  TCompilerConfig config;
  ASSERT_EQ(config.Count(), 13);
  const std::vector<std::string> exts = {".cpp", ".c",   ".pas", ".pp",  ".java", ".exe", ".class",
                                         ".py",  ".cpp", ".c",   ".pas", ".pp",   ".java"};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(config.Items(i).ext, exts[static_cast<size_t>(i)]) << i;
  const std::string cpp = " -std=c++14 \"%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c++ -o\"%NAME%.exe\"";
  const std::string c = " -std=c11 \"%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c -o\"%NAME%.exe\"";
  const std::string pas = " -o\"%NAME%.exe\" -O2 -XS -Sg -Cs66060288 \"%NAME%%EXT%\"";
  const std::string work = "|@WorkDir=%PATH%";
  ExpectRule(config.Items(0), "g++", cpp + work);
  ExpectRule(config.Items(1), "gcc", c + work);
  ExpectRule(config.Items(2), "fpc", pas + work);
  ExpectRule(config.Items(3), "fpc", pas + work);
  ExpectRule(config.Items(4), "javac", " \"%NAME%%EXT%\"" + work);
  EXPECT_EQ(config.Items(5).cmd, ";Nếu không muốn dịch lại khi đã có file .exe, chuyển loại file này lên đầu");
  EXPECT_EQ(config.Items(6).cmd, ";Nếu không muốn dịch lại khi đã có file .class, chuyển loại file này lên đầu");
  EXPECT_EQ(config.Items(7).cmd, ";Mã nguồn Python được thông dịch!");
  // The full-path variants put %PATH% before each quoted %NAME%: "%NAME%%EXT%" becomes
  // "%PATH%%NAME%%EXT%" and -o"%NAME%.exe" becomes -o"%PATH%%NAME%.exe"; they have no work-folder
  // suffix.
  ExpectRule(config.Items(8), "g++", ReplaceNoCase(cpp, "\"%NAME%", "\"%PATH%%NAME%"));
  ExpectRule(config.Items(9), "gcc", ReplaceNoCase(c, "\"%NAME%", "\"%PATH%%NAME%"));
  ExpectRule(config.Items(10), "fpc", " -o\"%PATH%%NAME%.exe\" -O2 -XS -Sg -Cs66060288 \"%PATH%%NAME%%EXT%\"");
  ExpectRule(config.Items(11), "fpc", " -o\"%PATH%%NAME%.exe\" -O2 -XS -Sg -Cs66060288 \"%PATH%%NAME%%EXT%\"");
  ExpectRule(config.Items(12), "javac", " \"%PATH%%NAME%%EXT%\"");
}

struct ReplaceCase {
  std::string text, what, with, expected;
};

class ReplaceNoCaseTest : public ::testing::TestWithParam<ReplaceCase> {};

// what is matched in any letter case and every occurrence is replaced, left to right without
// overlap: "%%NAME%%" keeps its outer percent signs and gives "%n%", and "%PATH%%PATH%" gives
// "/d//d/".
TEST_P(ReplaceNoCaseTest, ReplacesEveryOccurrence) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceNoCase(c.text, c.what, c.with), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceNoCaseTest,
                         ::testing::Values(ReplaceCase{"%NAME%.x %name%.y %Name%", "%NAME%", "B", "B.x B.y B"},
                                           ReplaceCase{"no marks", "%PATH%", "/d/", "no marks"},
                                           ReplaceCase{"%PATH%%PATH%", "%path%", "/d/", "/d//d/"},
                                           ReplaceCase{"%%NAME%%", "%NAME%", "n", "%n%"}));

// BAI.pas and BAI.java both exist; the .pas rule (index 2) precedes the .java rule (index 4), so
// .pas is chosen. %NAME% becomes BAI, %EXT% .pas, and %PATH% the folder with "/" added; found gets
// the file's real name.
TEST(CompilerConfigTest, CommandLineOfTheFirstMatchingRule) {
  TempDir dir;
  WriteFile(dir / "BAI.pas", kHelloPas);
  WriteFile(dir / "BAI.java", kJava);
  TCompilerConfig config;
  std::string ext, cmd, found;
  // No trailing slash on the folder: one is added for %PATH%.
  ASSERT_TRUE(config.GetCommandLine(dir.path().string(), "BAI", ext, cmd, &found));
  EXPECT_EQ(ext, ".pas");
  EXPECT_EQ(found, "BAI.pas");
  const std::string fpc = ParseCommand(config.Items(2).cmd).AppName;
  EXPECT_EQ(cmd, "\"" + fpc + "\" -o\"BAI.exe\" -O2 -XS -Sg -Cs66060288 \"BAI.pas\"|@WorkDir=" +
                     dir.path().string() + "/");

  // When no rule matches, ext and cmd are cleared to empty; found is optional.
  EXPECT_FALSE(config.GetCommandLine(dir.path().string(), "OTHER", ext, cmd));
  EXPECT_EQ(ext, "");
  EXPECT_EQ(cmd, "");
}

// A folder given relative to the grader's current folder means the same to
// a compiler that runs in its own folder (the rules without a work folder).
TEST(CompilerConfigTest, ARelativeFolderCompilesWithRulesThatRunElsewhere) {
  TempDir dir;
  WriteFile(dir / "src/BAI.cpp", kHelloCpp);
  const TCompilerConfig defaults;
  // Rule 8 is the full-path .cpp rule; having no work folder, it runs the compiler outside the
  // source folder.
  const std::string full_paths = defaults.Items(8).cmd;
  ASSERT_EQ(full_paths.find("|@WorkDir="), std::string::npos) << full_paths;
  TCompilerConfig config;
  config.Clear();
  config.Add(std::make_unique<TCompilerNode>(".cpp", full_paths));
  const fs::path before = fs::current_path();
  // With the current folder changed, "src" is relative to it; the command must hold the absolute
  // path dir/src/BAI.cpp so the compiler finds it from anywhere.
  fs::current_path(dir.path());
  std::string ext, cmd;
  EXPECT_TRUE(config.GetCommandLine("src", "BAI", ext, cmd));
  EXPECT_NE(cmd.find("\"" + dir.path().string() + "/src/BAI.cpp\""), std::string::npos) << cmd;
  TCompilerEngine engine(config);
  const TCompilerEngine::TCompileResult result = engine.Compile("./src", "BAI");
  // Restored before the checks, since RunProgram and later tests depend on the current folder.
  fs::current_path(before);
  std::string log;
  for (const std::string& line : engine.Log()) log += line + "\n";
  EXPECT_EQ(result, TCompilerEngine::crOK) << log;
  EXPECT_EQ(RunProgram(dir / "src/BAI.exe", dir / "out.txt"), "hello cpp\n");
}

// ".Cpp" matches "bai.CPP" and the placeholders match in any case; %EXT% takes the rule's spelling
// and %NAME% the requested "BAI", not the file's "bai". A folder that already ends in "/" gets no
// second one.
TEST(CompilerConfigTest, ExtensionMatchesInAnyLetterCase) {
  TempDir dir;
  WriteFile(dir / "bai.CPP", kHelloCpp);
  TCompilerConfig config;
  config.Clear();
  config.Add(std::make_unique<TCompilerNode>(".Cpp", "x %name%%ExT% %Path%"));
  std::string ext, cmd, found;
  ASSERT_TRUE(config.GetCommandLine(dir.path().string() + "/", "BAI", ext, cmd, &found));
  EXPECT_EQ(found, "bai.CPP");
  EXPECT_EQ(cmd, "x BAI.Cpp " + dir.path().string() + "/");
}

// The defaults plus a rule full of XML special characters. XMLSave sets Identifier and replaces
// the node's existing children, so "Stale" goes; loading into a cleared configuration keeps every
// rule, duplicate extensions and their order.
TEST(CompilerConfigTest, XmlRoundTripKeepsOrderDuplicatesAndComments) {
  TCompilerConfig config;
  config.Add(std::make_unique<TCompilerNode>(".cpp", "; a comment & <markup> \"quoted\""));
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("CompilerConfigurations");
  node.append_child("Stale");
  config.XMLSave(node);
  EXPECT_STREQ(node.attribute("Identifier").as_string(), "ZELKORCompiler");
  EXPECT_FALSE(node.child("Stale"));

  TCompilerConfig loaded;
  loaded.Clear();
  loaded.XMLLoad(node);
  ASSERT_EQ(loaded.Count(), config.Count());
  for (int i = 0; i < config.Count(); ++i) {
    EXPECT_EQ(loaded.Items(i).ext, config.Items(i).ext);
    EXPECT_EQ(loaded.Items(i).cmd, config.Items(i).cmd);
  }
}

// Node a has a foreign Identifier and c none, so both are ignored. b's Identifier matches in
// another letter case and its rules replace the defaults. Every child becomes a rule whatever its
// tag, a missing attribute giving "".
TEST(CompilerConfigTest, XmlLoadNeedsTheIdentifier) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<a Identifier='Foreign'><Item ext='.x' cmd='y'/></a>"
      "<b Identifier='zelkorcompiler'><Item ext='.c'/><Other cmd='run'/></b>"
      "<c><Item ext='.z' cmd='z'/></c>"));
  TCompilerConfig config;
  config.XMLLoad(doc.child("a"));
  config.XMLLoad(doc.child("c"));
  EXPECT_EQ(config.Count(), 13);  // unchanged
  config.XMLLoad(doc.child("b"));
  ASSERT_EQ(config.Count(), 2);
  EXPECT_EQ(config.Items(0).ext, ".c");
  EXPECT_EQ(config.Items(0).cmd, "");
  EXPECT_EQ(config.Items(1).ext, "");
  EXPECT_EQ(config.Items(1).cmd, "run");
}

// --- Compilation --------------------------------------------------------------

class CompileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  TCompilerConfig config_;
  std::string Dir() const { return dir_.path().string() + "/"; }

  // Extract hands over rule i and Insert puts it first; only the first rule with exactly this
  // extension moves. A missing rule fails the test.
  void MoveRuleFirst(const std::string& ext) {
    for (int i = 0; i < config_.Count(); ++i) {
      if (config_.Items(i).ext != ext) continue;
      auto rule = config_.Extract(i);
      config_.Insert(0, std::move(rule));
      return;
    }
    FAIL() << "no rule " << ext;
  }
};

// A BAI.exe already there does not stop the .cpp rule. The log holds the source name, the rule
// with %PATH%, %NAME% and %EXT% filled in, the compiler output and the success line; PATH is the
// same before and after.
TEST_F(CompileTest, CppBesideExeIsCompiledAndOverwritesIt) {
  WriteFile(dir_ / "BAI.cpp", kHelloCpp);
  WriteFile(dir_ / "BAI.exe", "old program");
  const std::string path_before = GetEnvVar("PATH");
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(GetEnvVar("PATH"), path_before);
  EXPECT_EQ(engine.SourceFile(), "BAI.cpp");
  EXPECT_EQ(engine.CompiledFile(), "BAI.exe");
  ASSERT_GE(engine.Log().size(), 3u);
  EXPECT_EQ(engine.Log()[0], "BAI.cpp");
  EXPECT_EQ(engine.Log()[1], ReplaceNoCase(ReplaceNoCase(ReplaceNoCase(config_.Items(0).cmd, "%PATH%", Dir()),
                                                          "%NAME%", "BAI"),
                                            "%EXT%", ".cpp"));
  EXPECT_EQ(engine.Log().back(), "Dịch thành công.");
  EXPECT_EQ(RunProgram(dir_ / "BAI.exe", dir_ / "out.txt"), "hello cpp\n");
  // The result files went to the engine's own folder in the private
  // temporary folder and are gone; so is the folder with the engine.
  const fs::path results = fs::path(engine.FileOut()).parent_path();
  EXPECT_EQ(results.parent_path().string() + "/", PrivateTempDir());
  EXPECT_EQ(fs::path(engine.FileOut()).filename(), "CompileResult$.out");
  EXPECT_FALSE(fs::exists(engine.FileOut()));
  EXPECT_FALSE(fs::exists(engine.FileErr()));
  // A second engine at the same time writes elsewhere.
  const auto second = std::make_unique<TCompilerEngine>(config_);
  EXPECT_NE(second->FileOut(), engine.FileOut());
  EXPECT_TRUE(fs::is_directory(results));
}

// The engine's result folder exists while the engine lives and is deleted with it.
TEST_F(CompileTest, TheEnginesResultFolderGoesWithIt) {
  std::string folder;
  {
    TCompilerEngine engine(config_);
    folder = fs::path(engine.FileOut()).parent_path().string();
    EXPECT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
}

// With the .exe rule first, the existing program is taken as it is: the log holds only the file
// name and the rule's comment, and the file is unchanged.
TEST_F(CompileTest, ExeRuleFirstUsesTheProgramAsItIs) {
  WriteFile(dir_ / "BAI.cpp", kHelloCpp);
  WriteFile(dir_ / "BAI.exe", "old program");
  MoveRuleFirst(".exe");
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK);
  EXPECT_EQ(engine.Log(), (std::vector<std::string>{
                              "BAI.exe", ";Nếu không muốn dịch lại khi đã có file .exe, chuyển loại file này lên đầu"}));
  EXPECT_EQ(engine.CompiledFile(), "BAI.exe");
  EXPECT_EQ(ReadFile(dir_ / "BAI.exe"), "old program");
}

// The ';' rule for .py gives the source itself as the compiled file.
TEST_F(CompileTest, PythonSourceIsUsedAsItIs) {
  WriteFile(dir_ / "BAI.py", "print('hi')\n");
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK);
  EXPECT_EQ(engine.CompiledFile(), "BAI.py");
  EXPECT_EQ(engine.Log(), (std::vector<std::string>{"BAI.py", ";Mã nguồn Python được thông dịch!"}));
}

TEST_F(CompileTest, JavaWithInnerClassGivesClassFiles) {
  WriteFile(dir_ / "BAI.java", kJava);
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(engine.CompiledFile(), "BAI.class");
  EXPECT_TRUE(fs::exists(dir_ / "BAI.class"));
  EXPECT_TRUE(fs::exists(dir_ / "BAI$Inner.class"));
}

// One engine compiles two sources in turn, each to its own .exe.
TEST_F(CompileTest, PascalAndC) {
  WriteFile(dir_ / "P.pas", kHelloPas);
  WriteFile(dir_ / "Q.c", kHelloC);
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "P"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(RunProgram(dir_ / "P.exe", dir_ / "p.txt"), "hello pascal\n");
  EXPECT_EQ(engine.Compile(Dir(), "Q"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(RunProgram(dir_ / "Q.exe", dir_ / "q.txt"), "hello c\n");
}

// Only the requested name counts: OTHER.cpp is not used. The log is one line and no compiled file
// is reported.
TEST_F(CompileTest, NoSource) {
  WriteFile(dir_ / "OTHER.cpp", kHelloCpp);
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crNoSource);
  EXPECT_EQ(engine.Log(), std::vector<std::string>{"Không có bài"});
  EXPECT_EQ(engine.CompiledFile(), "");
}

// g++ exits with 1. The log holds the source name, the command, the compiler's messages and "Dịch
// lỗi!"; LogText joins the lines with CRLF.
TEST_F(CompileTest, CompilerErrorEndsTheLogWithItsMessages) {
  WriteFile(dir_ / "BAI.cpp", kBrokenCpp);
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crError);
  EXPECT_EQ(engine.CompiledFile(), "");
  EXPECT_EQ(engine.ExitCode(), 1);
  ASSERT_GE(engine.Log().size(), 4u);
  EXPECT_EQ(engine.Log().back(), "Dịch lỗi!");
  EXPECT_NE(engine.LogText().find("error"), std::string::npos);
  EXPECT_NE(engine.LogText().find("\r\n"), std::string::npos);
}

// The source is renamed to the requested name with the rule's spelling of the extension, and
// SourceFile reports the new name.
TEST_F(CompileTest, SourceInAnotherLetterCaseIsRenamedToItsCanonicalName) {
  WriteFile(dir_ / "bai.CPP", kHelloCpp);
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(engine.SourceFile(), "BAI.cpp");
  EXPECT_TRUE(fs::exists(dir_ / "BAI.cpp"));
  EXPECT_FALSE(fs::exists(dir_ / "bai.CPP"));
  EXPECT_EQ(RunProgram(dir_ / "BAI.exe", dir_ / "out.txt"), "hello cpp\n");
}

TEST_F(CompileTest, RulesWithoutWorkFolderCompileByFullPaths) {
  WriteFile(dir_ / "BAI.cpp", kHelloCpp);
  // With rule 0 gone, the full-path .cpp rule is the first .cpp rule; -o"%PATH%%NAME%.exe" still
  // puts BAI.exe in the source folder.
  config_.Delete(0);  // rule 9 is now the first .cpp rule
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(RunProgram(dir_ / "BAI.exe", dir_ / "out.txt"), "hello cpp\n");
}

TEST_F(CompileTest, WorkFolderMarkerPutsTheCompilerFolderOnPathForTheRunOnly) {
  WriteFile(dir_ / "BAI.x", "");
  config_.Clear();
  // The leading and trailing spaces and the upper-case @WORKDIR are accepted. The script prints
  // its PATH and current folder, so the log has five lines.
  config_.Add(std::make_unique<TCompilerNode>(".x", " \"/bin/sh\" -c \"echo $PATH; pwd\"|@WORKDIR=%PATH%  "));
  const std::string path_before = GetEnvVar("PATH");
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crOK) << engine.LogText();
  EXPECT_EQ(GetEnvVar("PATH"), path_before);
  ASSERT_EQ(engine.Log().size(), 5u);
  // The folder of the rule's program, "/bin/", is put before the grader's PATH for this run only,
  // and the run's current folder is the source folder without its trailing slash.
  EXPECT_EQ(engine.Log()[2], "/bin/:" + path_before);
  EXPECT_EQ(engine.Log()[3], dir_.path().string());
  // BAI.exe is reported although the script writes no file.
  EXPECT_EQ(engine.CompiledFile(), "BAI.exe");
}

TEST_F(CompileTest, CompilerThatNeverEndsIsStopped) {
  WriteFile(dir_ / "BAI.x", "");
  config_.Clear();
  config_.Add(std::make_unique<TCompilerNode>(".x", "\"/bin/sleep\" 60|@WorkDir=%PATH%"));
  TCompilerEngine engine(config_);
  // A limit of 300 ms stops the 60 s sleep; the exit code is then -2, and the line before "Dịch
  // lỗi!" says the compiler was stopped.
  engine.SetCompileTimeLimit(300);
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crError);
  EXPECT_EQ(engine.ExitCode(), -2);
  ASSERT_GE(engine.Log().size(), 2u);
  EXPECT_NE(engine.Log()[engine.Log().size() - 2].find("bị dừng"), std::string::npos);
  EXPECT_EQ(engine.Log().back(), "Dịch lỗi!");
}

// A compiler that cannot start makes Compile throw an Error, starting with kCompilerFaultLine and
// naming the path and the system's reason; afterwards the exit code is 2 and no compiled file is
// reported.
TEST_F(CompileTest, CompilerThatCannotStart) {
  WriteFile(dir_ / "BAI.x", "");
  config_.Clear();
  config_.Add(std::make_unique<TCompilerNode>(".x", "\"/no/such/compiler\" \"%NAME%%EXT%\""));
  TCompilerEngine engine(config_);
  // The grader's fault, not the source's: no compile error, an error that
  // names the compiler and the reason.
  try {
    (void)engine.Compile(Dir(), "BAI");
    ADD_FAILURE() << "a compiler that cannot start gave a compile result: " << engine.LogText();
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind(kCompilerFaultLine, 0), 0u) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("/no/such/compiler"), std::string::npos) << text;
  }
  EXPECT_EQ(engine.ExitCode(), 2);
  EXPECT_EQ(engine.CompiledFile(), "");
}

// The source file really has this name; the compilation ends in an error, and echo's output "A
// B.x", which would show the name split into two arguments, never reaches the log.
TEST_F(CompileTest, QuoteInTaskNameCannotAddCompilerArguments) {
  // Split naively, this name would give the compiler two arguments.
  const std::string name = "A\" \"B";
  WriteFile(dir_ / (name + ".x"), "");
  config_.Clear();
  config_.Add(std::make_unique<TCompilerNode>(".x", "\"/bin/echo\" \"%NAME%%EXT%\"|@WorkDir=%PATH%"));
  TCompilerEngine engine(config_);
  EXPECT_EQ(engine.Compile(Dir(), name), TCompilerEngine::crError);
  EXPECT_EQ(engine.Log().back(), "Dịch lỗi!");
  EXPECT_EQ(engine.LogText().find("A B.x"), std::string::npos) << engine.LogText();
}

}  // namespace
}  // namespace zelkor
