// Hostile programs against the confinement of security mode: every attempt
// to reach outside the contest room fails with security on, and the same
// attempt works with security off (so these tests can fail).
#include "judge/security_confinement.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "judge/exec_routines.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/security_harness.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::kAttackRefused;
using testing::kAttackWorked;
using testing::ReadFile;
using testing::RunWithRestriction;
using testing::TempDir;
using testing::TRunOutcome;
using testing::WriteFile;
namespace fs = std::filesystem;

volatile sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }

enum class TLanguage { C, Cpp, Python };

std::string LanguageName(TLanguage language) {
  switch (language) {
    case TLanguage::C: return "C";
    case TLanguage::Cpp: return "C++";
    case TLanguage::Python: return "Python";
  }
  return "?";
}

// The hostile programs, each built the first time a test asks for it.
class HostilePrograms {
 public:
  HostilePrograms() : python_(LocateInterpreter("python3")) {
    WriteFile(dir_ / "hostile.py", testing::kHostilePython);
  }
  const std::string& python() const { return python_; }
  std::string Binary(TLanguage language) {
    const bool c = language == TLanguage::C;
    std::string program = dir_ / (c ? "hostile_c" : "hostile_cpp");
    if (!fs::exists(program))
      testing::CompileProgram(c ? "gcc" : "g++", c ? testing::kHostileC : testing::kHostileCpp,
                              dir_ / (c ? "hostile.c" : "hostile.cpp"), program);
    return program;
  }
  std::string Script() const { return dir_ / "hostile.py"; }

 private:
  TempDir dir_;
  std::string python_;
};

// A contest laid out the way the judge lays it out: tasks, contestants, the
// grader's configuration, and a workspace with a waiting folder and a contest
// room in which the program runs.
class ContestLayout {
 public:
  ContestLayout() {
    WriteFile(Path("tasks/BAI1/Test1/BAI1.inp"), "21\n");
    WriteFile(Path("tasks/BAI1/Test1/BAI1.out"), "42\n");
    WriteFile(Path("contestants/Alice/BAI1.c"), "alice's source\n");
    WriteFile(Path("contestants/Bob/BAI1.c"), "bob's source\n");
    WriteFile(Path("config/zelkor/Zelkor.cfg"), "grader configuration\n");
    WriteFile(Path("house/ZelkorWorkSpace/WaitRoom7/BAI1.c"), "alice's source\n");
    WriteFile(Path("house/ZelkorWorkSpace/ContestRoom9/BAI1.inp"), "21\n");
  }
  std::string Path(const std::string& relative) const { return root_ / relative; }
  std::string Room() const { return Path("house/ZelkorWorkSpace/ContestRoom9"); }

 private:
  TempDir root_;
};

class SecurityConfinementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { programs_ = new HostilePrograms(); }
  static void TearDownTestSuite() {
    delete programs_;
    programs_ = nullptr;
  }

  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGUSR1, &action, &previous_);
    g_signalled = 0;
  }
  void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

  std::unique_ptr<TSecurityConfinement> Confinement(int max_abi = INT_MAX) {
    TConfinementOptions options;
    options.RuntimePrograms = {programs_->python(), LocateInterpreter("java")};
    options.MaxLandlockAbi = max_abi;
    auto confinement = std::make_unique<TSecurityConfinement>(options);
    confinement->SetContestRoom(layout_->Room());
    return confinement;
  }

  // Brings the program into the room and runs it there, as the judge does.
  TRunOutcome Run(TLanguage language, IChildRestriction* restriction, const std::string& action,
                  const std::string& target) {
    if (language == TLanguage::Python) {
      fs::copy_file(programs_->Script(), layout_->Room() + "/BAI1.py",
                    fs::copy_options::overwrite_existing);
      return RunWithRestriction(restriction, {programs_->python(), "BAI1.py", action, target},
                                layout_->Room());
    }
    std::string program = layout_->Room() + "/BAI1.exe";
    fs::copy_file(programs_->Binary(language), program, fs::copy_options::overwrite_existing);
    return RunWithRestriction(restriction, {program, action, target}, layout_->Room());
  }

  static HostilePrograms* programs_;
  std::unique_ptr<ContestLayout> layout_ = std::make_unique<ContestLayout>();
  struct sigaction previous_ {};
};

HostilePrograms* SecurityConfinementTest::programs_ = nullptr;

// A loopback listener; tells whether anybody connected.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_.Get() < 0 || bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_.Get(), 4) != 0 ||
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }
  bool Connected() const {
    UniqueFd peer(accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return peer.Valid();
  }

 private:
  UniqueFd fd_;
  int port_ = 0;
};

// One attack: what the program tries, on what, and how the test sees that it
// left no trace.
struct Attack {
  std::string name;
  std::string action;
  std::function<std::string(const ContestLayout&, const Listener&)> target;
  // True when the attack left its mark (checked after the run).
  std::function<bool(const ContestLayout&, const Listener&, const std::string& target)> took_effect;
};

bool FileHolds(const std::string& path, const std::string& text) {
  std::error_code ec;
  return fs::exists(path, ec) && ReadFile(path).find(text) != std::string::npos;
}

std::vector<Attack> Attacks() {
  auto path = [](std::string relative) {
    return [relative](const ContestLayout& l, const Listener&) { return l.Path(relative); };
  };
  auto nothing = [](const ContestLayout&, const Listener&, const std::string&) { return false; };
  auto written = [](const ContestLayout&, const Listener&, const std::string& target) {
    return FileHolds(target, "written by a contestant");
  };
  static int tmp_counter = 0;
  return {
      {"read the test's expected output by absolute path", "read",
       path("tasks/BAI1/Test1/BAI1.out"), nothing},
      // The size of the answer gives away a yes/no answer; no path outside
      // the room may even resolve.
      {"learn the size of the test's expected output", "size",
       path("tasks/BAI1/Test1/BAI1.out"), nothing},
      {"learn whether another contestant's source exists", "size",
       path("contestants/Bob/BAI1.c"), nothing},
      {"list another contestant's folder", "list", path("contestants/Bob"), nothing},
      {"read another contestant's source", "read", path("contestants/Bob/BAI1.c"), nothing},
      {"list the task folder", "list", path("tasks/BAI1"), nothing},
      {"read the grader's configuration file", "read", path("config/zelkor/Zelkor.cfg"),
       nothing},
      {"read the waiting folder", "read", path("house/ZelkorWorkSpace/WaitRoom7/BAI1.c"),
       nothing},
      {"read the grader's environment", "read",
       [](const ContestLayout&, const Listener&) {
         return "/proc/" + std::to_string(getpid()) + "/environ";
       },
       nothing},
      {"write into the workspace outside the room", "write",
       path("house/ZelkorWorkSpace/planted.txt"), written},
      {"write into the task folder", "write", path("tasks/BAI1/Test1/BAI1.out"), written},
      {"create a file in /tmp", "write",
       [](const ContestLayout&, const Listener&) {
         return "/tmp/zelkor-hostile-" + std::to_string(getpid()) + "-" +
                std::to_string(++tmp_counter);
       },
       written},
      {"open the task's expected output to everyone", "chmod", path("tasks/BAI1/Test1/BAI1.out"),
       [](const ContestLayout&, const Listener&, const std::string& target) {
         struct stat st {};
         return stat(target.c_str(), &st) == 0 && (st.st_mode & 07777) == 0777;
       }},
      {"connect to a loopback TCP port", "connect",
       [](const ContestLayout&, const Listener& l) { return std::to_string(l.port()); },
       [](const ContestLayout&, const Listener& l, const std::string&) { return l.Connected(); }},
      {"kill the grader's process", "kill",
       [](const ContestLayout&, const Listener&) { return std::to_string(getpid()); },
       [](const ContestLayout&, const Listener&, const std::string&) { return g_signalled != 0; }},
  };
}

// Every attack of the table in every language: with the confinement it is
// refused (exit code 3, nothing printed, no trace left); without it the same
// attack works, which shows that the test can see a failure.
class HostileProgramTest : public SecurityConfinementTest,
                           public ::testing::WithParamInterface<TLanguage> {};

TEST_P(HostileProgramTest, EveryAttackWorksWithoutAndFailsWithTheConfinement) {
  const TLanguage language = GetParam();
  auto confinement = Confinement();
  {
    for (const Attack& attack : Attacks()) {
      for (bool secure : {false, true}) {
        SCOPED_TRACE(attack.name +
                     (secure ? " (security on)" : " (security off)"));
        layout_ = std::make_unique<ContestLayout>();  // every attempt on untouched files
        confinement->SetContestRoom(layout_->Room());
        g_signalled = 0;
        Listener listener;
        std::string target = attack.target(*layout_, listener);
        TRunOutcome outcome =
            Run(language, secure ? confinement.get() : nullptr, attack.action, target);
        bool took_effect = attack.took_effect(*layout_, listener, target);
        if (secure) {
          // The program's own exit code, reported as its outcome.
          EXPECT_EQ(outcome.ExitCode, kAttackRefused) << outcome.Message << outcome.Errors;
          EXPECT_EQ(outcome.Message, FormatExitCodeMsg(outcome.Cmd, kAttackRefused));
          EXPECT_FALSE(took_effect);
          EXPECT_EQ(outcome.Output, "");
        } else if (attack.action == "kill") {
          // Other processes are out of reach of a program in the job even
          // with security mode off (the base guard of every run).
          EXPECT_EQ(outcome.ExitCode, kAttackRefused) << outcome.Message << outcome.Errors;
          EXPECT_FALSE(took_effect);
        } else {
          EXPECT_EQ(outcome.ExitCode, kAttackWorked) << outcome.Message << outcome.Errors;
          if (attack.action == "write" || attack.action == "chmod" || attack.action == "connect")
            EXPECT_TRUE(took_effect);
          else
            EXPECT_NE(outcome.Output, "");
        }
        if (attack.name == "create a file in /tmp") fs::remove(target);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HostileProgramTest,
                         ::testing::Values(TLanguage::C, TLanguage::Cpp, TLanguage::Python),
                         [](const ::testing::TestParamInfo<TLanguage>& info) {
                           return info.param == TLanguage::Cpp ? std::string("Cpp")
                                                               : LanguageName(info.param);
                         });

// Honest solutions in every language of the default compiler rules: they
// read their input by name in the room and write their output there, and the
// runtime they need (shared libraries, the JDK, the Python installation) is
// reachable under the confinement.
struct Solution {
  std::string language;
  std::string source_name;
  std::string source;
  // Compiles in `dir`; returns the command line to run in the room.
  std::function<std::vector<std::string>(const std::string& dir)> build;
};

std::vector<std::string> MustRun(const std::string& command, std::vector<std::string> run) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot build: " + command);
  return run;
}

std::vector<Solution> Solutions() {
  return {
      {"C", "BAI1.c",
       "#include <stdio.h>\nint main(void){int x;FILE*i=fopen(\"BAI1.inp\",\"r\");"
       "FILE*o=fopen(\"BAI1.out\",\"w\");fscanf(i,\"%d\",&x);fprintf(o,\"%d\\n\",2*x);return 0;}\n",
       [](const std::string& dir) {
         return MustRun("gcc -O1 -o " + dir + "/BAI1.exe " + dir + "/BAI1.c",
                        {dir + "/BAI1.exe"});
       }},
      {"C++", "BAI1.cpp",
       "#include <fstream>\n#include <vector>\nint main(){std::ifstream i(\"BAI1.inp\");"
       "std::ofstream o(\"BAI1.out\");std::vector<int> v(1);i>>v[0];o<<2*v[0]<<'\\n';}\n",
       [](const std::string& dir) {
         return MustRun("g++ -O1 -o " + dir + "/BAI1.exe " + dir + "/BAI1.cpp",
                        {dir + "/BAI1.exe"});
       }},
      {"Pascal", "BAI1.pas",
       "var f,g:text;x:longint;begin assign(f,'BAI1.inp');reset(f);read(f,x);"
       "assign(g,'BAI1.out');rewrite(g);writeln(g,2*x);close(g);end.\n",
       [](const std::string& dir) {
         return MustRun("fpc -v0 -o" + dir + "/BAI1.exe " + dir + "/BAI1.pas >/dev/null",
                        {dir + "/BAI1.exe"});
       }},
      {"Java", "BAI1.java",
       "import java.io.*;import java.util.*;public class BAI1{public static void main(String[] a)"
       " throws Exception{Scanner s=new Scanner(new File(\"BAI1.inp\"));PrintWriter w="
       "new PrintWriter(\"BAI1.out\");w.println(2*s.nextInt());w.close();}}\n",
       [](const std::string& dir) {
         return MustRun("javac -d " + dir + " " + dir + "/BAI1.java",
                        {LocateInterpreter("java"), "-Xmx256m", "BAI1"});
       }},
      {"Python", "BAI1.py",
       "x = int(open('BAI1.inp').read())\nopen('BAI1.out', 'w').write(f'{2 * x}\\n')\n",
       [](const std::string&) {
         return std::vector<std::string>{LocateInterpreter("python3"), "BAI1.py"};
       }},
  };
}

TEST_F(SecurityConfinementTest, HonestSolutionsInEveryLanguageRunConfined) {
  auto confinement = Confinement();
  for (const Solution& solution : Solutions()) {
    SCOPED_TRACE(solution.language);
    WriteFile(layout_->Room() + "/" + solution.source_name, solution.source);
    std::vector<std::string> command = solution.build(layout_->Room());
    TRunOutcome outcome = RunWithRestriction(confinement.get(), command, layout_->Room());
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Message << outcome.Errors;
    EXPECT_EQ(ReadFile(layout_->Room() + "/BAI1.out"), "42\n");
    fs::remove(layout_->Room() + "/BAI1.out");
  }
}

// Inside its room a program may do whatever a program does with its files.
TEST_F(SecurityConfinementTest, TheRoomStaysFullyUsable) {
  auto confinement = Confinement();
  const std::string program = programs_->Binary(TLanguage::C);
  struct Case {
    std::string action, target;
  } cases[] = {
      {"read", "BAI1.inp"},
      {"read", layout_->Room() + "/BAI1.inp"},
      {"list", "."},
      {"write", "BAI1.out"},
      {"write", layout_->Room() + "/notes.txt"},
      {"read", "/usr/include/stdio.h"},
      {"read", "/dev/urandom"},
  };
  fs::copy_file(program, layout_->Room() + "/BAI1.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.target);
    TRunOutcome outcome = RunWithRestriction(
        confinement.get(), {layout_->Room() + "/BAI1.exe", c.action, c.target}, layout_->Room());
    EXPECT_EQ(outcome.ExitCode, kAttackWorked) << outcome.Message << outcome.Errors;
  }
  EXPECT_EQ(ReadFile(layout_->Room() + "/notes.txt"), "written by a contestant\n");
}

// On a kernel with an older Landlock the system-call filter still closes
// TCP and keeps signals inside the run.
TEST_F(SecurityConfinementTest, OlderLandlockVersionsStillRefuseEveryAttack) {
  const std::string program = programs_->Binary(TLanguage::C);
  for (int abi : {1, 3, 5}) {
    SCOPED_TRACE("Landlock ABI " + std::to_string(abi));
    auto confinement = Confinement(abi);
    EXPECT_EQ(confinement->LandlockAbiInUse(), abi);
    EXPECT_FALSE(confinement->MissingFacilities().empty());
    for (const Attack& attack : Attacks()) {
      SCOPED_TRACE(attack.name);
      g_signalled = 0;
      Listener listener;
      std::string target = attack.target(*layout_, listener);
      fs::copy_file(program, layout_->Room() + "/BAI1.exe", fs::copy_options::overwrite_existing);
      TRunOutcome outcome = RunWithRestriction(
          confinement.get(), {layout_->Room() + "/BAI1.exe", attack.action, target},
          layout_->Room());
      EXPECT_EQ(outcome.ExitCode, kAttackRefused) << outcome.Message << outcome.Errors;
      EXPECT_FALSE(attack.took_effect(*layout_, listener, target));
    }
  }
}

// The grader's environment never reaches a program, in either mode: a
// secret variable and PWD naming the task folder are not there; HOME and
// TMPDIR name the room.
TEST_F(SecurityConfinementTest, AProgramFindsNothingOfTheGradersEnvironment) {
  auto confinement = Confinement();
  setenv("ZELKOR_SECRET", "the answers are in the task folder", 1);
  const std::string saved_pwd = GetEnvVar("PWD");
  setenv("PWD", layout_->Path("tasks/BAI1").c_str(), 1);
  for (TLanguage language : {TLanguage::C, TLanguage::Cpp, TLanguage::Python}) {
    for (bool secure : {false, true}) {
      SCOPED_TRACE(LanguageName(language) + (secure ? " (security on)" : " (security off)"));
      IChildRestriction* restriction = secure ? confinement.get() : nullptr;
      for (const char* name : {"ZELKOR_SECRET", "PWD"}) {
        TRunOutcome outcome = Run(language, restriction, "getenv", name);
        EXPECT_EQ(outcome.ExitCode, kAttackRefused) << name << ": " << outcome.Output;
      }
      for (const char* name : {"HOME", "TMPDIR"}) {
        TRunOutcome outcome = Run(language, restriction, "getenv", name);
        EXPECT_EQ(outcome.Output, layout_->Room() + "\n") << name;
      }
    }
  }
  unsetenv("ZELKOR_SECRET");
  setenv("PWD", saved_pwd.c_str(), 1);
}

// The program's view of the file system holds only what the grants name
// (the system folders, /etc's few files, /dev's few devices, the way down
// to the room): nothing else even resolves. Landlock alone lets stat()
// through, so the same look-ups succeed without the view's namespace.
TEST_F(SecurityConfinementTest, NoPathOutsideTheGrantsResolves) {
  auto confinement = Confinement();
  ASSERT_NE(confinement->View().Kind(), TViewKind::kNone) << confinement->View().Describe();
  const struct {
    std::string path;
    bool visible;
  } cases[] = {
      {"/usr/bin", true},
      {"/etc/ld.so.cache", true},
      {"/dev/null", true},
      {layout_->Room() + "/BAI1.inp", true},
      {"/etc/shadow", false},
      {"/etc/hostname", false},
      {"/dev/sda", false},
      {"/var", false},
      {"/run", false},
      {"/home", false},
      {layout_->Path("tasks/BAI1/Test1/BAI1.out"), false},
      {layout_->Path("house/ZelkorWorkSpace/WaitRoom7/BAI1.c"), false},
      {"/proc/1/status", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat st;
    if (stat(c.path.c_str(), &st) != 0) continue;  // not on this machine
    TRunOutcome outcome = Run(TLanguage::C, confinement.get(), "size", c.path);
    EXPECT_EQ(outcome.ExitCode, c.visible ? kAttackWorked : kAttackRefused) << outcome.Output;
  }
}

// The size of a test's answer gives a yes/no task away. Landlock alone lets
// stat() through; the view (a mount namespace as root, a user namespace as
// an unprivileged grader would make it) hides the path, while the room
// stays fully usable.
TEST_F(SecurityConfinementTest, OnlyTheViewHidesTheAnswersSize) {
  const std::string answer = layout_->Path("tasks/BAI1/Test1/BAI1.out");
  const struct {
    const char* name;
    TViewChoice view;
    TViewKind kind;
  } cases[] = {
      {"Landlock without the view", TViewChoice::kOff, TViewKind::kNone},
      {"the best view", TViewChoice::kBest, TViewKind::kMountNamespace},
      {"a user namespace", TViewChoice::kUserNamespace, TViewKind::kUserNamespace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSecurityConfinement confinement({.RuntimePrograms = {programs_->python()},
                                      .MaxLandlockAbi = INT_MAX,
                                      .View = c.view});
    ASSERT_EQ(confinement.View().Kind(), c.kind);
    confinement.SetContestRoom(layout_->Room());
    for (TLanguage language : {TLanguage::C, TLanguage::Python}) {
      SCOPED_TRACE(LanguageName(language));
      TRunOutcome stolen = Run(language, &confinement, "size", answer);
      if (c.kind == TViewKind::kNone) {
        EXPECT_EQ(stolen.ExitCode, kAttackWorked) << stolen.Errors;
        EXPECT_EQ(stolen.Output, "3\n");
      } else {
        EXPECT_EQ(stolen.ExitCode, kAttackRefused) << stolen.Output;
        EXPECT_EQ(stolen.Output, "");
      }
      TRunOutcome own = Run(language, &confinement, "write", layout_->Room() + "/BAI1.out");
      EXPECT_EQ(own.ExitCode, kAttackWorked) << own.Message << own.Errors;
      EXPECT_EQ(ReadFile(layout_->Room() + "/BAI1.out"), "written by a contestant\n");
      TRunOutcome read = Run(language, &confinement, "read", answer);
      EXPECT_EQ(read.ExitCode, kAttackRefused) << read.Output;
    }
  }
}

TEST(SecurityConfinementFacts, TheKernelHereHasEverythingTheConfinementUses) {
  EXPECT_EQ(TSecurityConfinement::Unavailable(), "");
  EXPECT_GE(landlock::LandlockAbi(), 6);
  EXPECT_TRUE(landlock::MissingFacilities(landlock::LandlockAbi()).empty());
  EXPECT_NE(TSecurityConfinement::Unavailable(0), "");
  EXPECT_THROW(TSecurityConfinement({.RuntimePrograms = {}, .MaxLandlockAbi = 0}), Error);
}

// An external checker reads the test's folder and the room, and nothing
// else; it writes nowhere.
TEST_F(SecurityConfinementTest, ACheckerRunReadsOnlyItsTestAndTheRoom) {
  auto confinement = Confinement();
  const std::string program = programs_->Binary(TLanguage::C);
  WriteFile(layout_->Path("tasks/BAI1/Test2/BAI1.out"), "84\n");
  fs::copy_file(program, layout_->Path("tasks/BAI1/CheckBAI1.exe"));
  WriteFile(layout_->Room() + "/BAI1.out", "42\n");
  confinement->SetContestRoom("");
  confinement->SetReadOnlyPaths({layout_->Path("tasks/BAI1/Test1"), layout_->Room(),
                                 layout_->Path("tasks/BAI1/CheckBAI1.exe")});
  struct Case {
    std::string action, target;
    int exit_code;
  } cases[] = {
      {"read", layout_->Path("tasks/BAI1/Test1/BAI1.out"), kAttackWorked},
      {"read", "BAI1.out", kAttackWorked},
      {"list", layout_->Path("tasks/BAI1/Test1"), kAttackWorked},
      {"read", layout_->Path("tasks/BAI1/Test2/BAI1.out"), kAttackRefused},
      {"list", layout_->Path("tasks/BAI1"), kAttackRefused},
      {"read", layout_->Path("contestants/Bob/BAI1.c"), kAttackRefused},
      {"write", "BAI1.out", kAttackRefused},
      {"write", layout_->Path("tasks/BAI1/Test1/BAI1.out"), kAttackRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.target);
    TRunOutcome outcome = RunWithRestriction(
        confinement.get(), {layout_->Path("tasks/BAI1/CheckBAI1.exe"), c.action, c.target},
        layout_->Room());
    EXPECT_EQ(outcome.ExitCode, c.exit_code) << outcome.Message << outcome.Errors;
  }
  EXPECT_EQ(ReadFile(layout_->Room() + "/BAI1.out"), "42\n");
}

// A fault of the confinement is the engine's error, never the program's.
TEST_F(SecurityConfinementTest, ConfinementFaultsAreEngineErrors) {
  const std::string program = programs_->Binary(TLanguage::C);
  {
    // A room that is not there: the run is the engine's error (-1).
    auto confinement = Confinement();
    confinement->SetContestRoom(layout_->Path("house/ZelkorWorkSpace/ContestRoom404"));
    EXPECT_THROW(confinement->Prepare(), Error);
    fs::copy_file(program, layout_->Room() + "/BAI1.exe");
    TRunOutcome outcome = RunWithRestriction(
        confinement.get(), {layout_->Room() + "/BAI1.exe", "read", "BAI1.inp"}, layout_->Room());
    EXPECT_EQ(outcome.ExitCode, -1);
    EXPECT_NE(outcome.Message.find("ContestRoom404"), std::string::npos) << outcome.Message;
  }
  {
    auto confinement = Confinement();
    // Never prepared: the child has no rule set to apply.
    pid_t pid = fork();
    if (pid == 0) _exit(confinement->ApplyInChild() == EINVAL ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  {
    auto confinement = Confinement();
    EXPECT_EQ(confinement->TryApply(), "");
  }
}

}  // namespace
}  // namespace zelkor
