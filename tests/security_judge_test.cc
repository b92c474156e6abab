// The example contest, with solutions in C, C++, Pascal, Java and Python
// (right, wrong, slow, crashing, not compiling), judges to the same scores
// with security mode off, with the confinement alone, and with the
// confinement and the security account `nobody`; and the contest folders
// keep their permissions. A task's hostile checking program, run by the
// external-checker evaluator, reads its test and the room and nothing else,
// and a source cannot take a jury file in when it is compiled.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "common/result_set.h"
#include "judge/checker.h"
#include "judge/compiler_config.h"
#include "judge/judge_engine.h"
#include "judge/judge_security_mode.h"
#include "judge/permission_guard.h"
#include "platform/error.h"
#include "platform/unique_fd.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

enum class TSecurity { Off, Confinement, Account };

std::string Name(TSecurity security) {
  switch (security) {
    case TSecurity::Off: return "security off";
    case TSecurity::Confinement: return "confinement";
    case TSecurity::Account: return "confinement and account nobody";
  }
  return "?";
}

// Every test's score and every task's state, by "contestant/task/test".
using TScores = std::map<std::string, std::string>;

class SecureJudgingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(testing::SourceDir() + "/examples/tasks", tmp_ / "tasks", fs::copy_options::recursive);
    fs::copy(testing::SourceDir() + "/examples/contestants", tmp_ / "contestants",
             fs::copy_options::recursive);
    compilers_.BuildDefault();
    ASSERT_GT(LoadCheckers(checkers_, testing::BinDir() + "/~Judgers"), 0)
        << "the evaluator plug-ins are not built";
  }

  TScores Judge(TSecurity security) {
    TContestInfo contest;
    JudgeInto(contest, security);
    TScores scores;
    for (const TResultC& c : contest.ResultSet()) {
      for (const TResultE& e : c) {
        scores[c.Name() + "/" + e.Name()] = JudgeStateName(e.state);
        for (const TResultT& t : e)
          scores[c.Name() + "/" + e.Name() + "/" + t.Name()] = std::to_string(t.Evaluation);
      }
    }
    return scores;
  }

  // Judges every contestant on every task of the folders.
  void JudgeInto(TContestInfo& contest, TSecurity security) {
    contest.ExamSet().SetDir(tmp_ / "tasks");
    contest.ResultSet().SetDir(tmp_ / "contestants");
    std::vector<TJudgePair> pairs;
    for (const TResultC& c : contest.ResultSet())
      for (const TExamInfo& e : contest.ExamSet()) pairs.push_back({c.Name(), e.Name()});

    TEnvConfig env;
    env.ActiveSecurity = security != TSecurity::Off;
    env.AdminUserName = security == TSecurity::Account ? "nobody" : "";
    std::vector<std::string> messages;
    TJudgeSecurityMode mode(env, FindJavaExe(), FindPythonExe(),
                            [&messages](const std::string& m) { messages.push_back(m); });
    {
      TJudgeEngine engine(contest, compilers_, checkers_, tmp_ / "house/", &mode);
      EXPECT_TRUE(engine.Run(pairs)) << engine.ErrorMsg();
      EXPECT_EQ(engine.ErrorCode(), 0) << engine.ErrorMsg();
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(env.ActiveSecurity, security != TSecurity::Off);
  }

  std::map<std::string, TPathPermissions> Permissions() const {
    std::map<std::string, TPathPermissions> all;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path()))
      all[entry.path().string()] = ReadPermissions(entry.path().string());
    all[tmp_.path().string()] = ReadPermissions(tmp_.path().string());
    return all;
  }

  TempDir tmp_;
  TCompilerConfig compilers_;
  TCheckerSet checkers_;
};

// Security mode required (as the command line requires it): when it cannot
// be had, nothing is judged, whether that shows when the engine is made or
// only when the batch starts. Without the requirement the batch judges on
// with security mode off, as the window does after its message.
TEST_F(SecureJudgingTest, RequiredSecurityThatCannotBeHadJudgesNothing) {
  for (const bool fails_at_start : {true, false}) {
    SCOPED_TRACE(fails_at_start ? "fails when the engine is made" : "fails when the batch starts");
    TContestInfo contest;
    contest.ExamSet().SetDir(tmp_ / "tasks");
    contest.ResultSet().SetDir(tmp_ / "contestants");
    std::vector<TJudgePair> pairs;
    for (const TResultC& c : contest.ResultSet())
      for (const TExamInfo& e : contest.ExamSet()) pairs.push_back({c.Name(), e.Name()});
    TEnvConfig env;
    env.ActiveSecurity = true;
    env.AdminUserName = fails_at_start ? "zelkor-no-such-account" : "nobody";
    TJudgeSecurityMode mode(env, FindJavaExe(), FindPythonExe(), {});
    mode.SetRequired(true);
    if (fails_at_start) {
      EXPECT_THROW(TJudgeEngine(contest, compilers_, checkers_, tmp_ / "house/", &mode), Error);
    } else {
      TJudgeEngine engine(contest, compilers_, checkers_, tmp_ / "house/", &mode);
      env.AdminUserName = "zelkor-no-such-account";
      EXPECT_FALSE(engine.Run(pairs));
      EXPECT_EQ(engine.ErrorCode(), 1);
      EXPECT_NE(engine.ErrorMsg().find("zelkor-no-such-account"), std::string::npos) << engine.ErrorMsg();
    }
    for (const TResultC& c : contest.ResultSet())
      for (const TResultE& e : c) EXPECT_NE(e.state, jsJudged) << c.Name() << "/" << e.Name();
    EXPECT_FALSE(mode.Mode().LoggedOn());
  }
}

TEST_F(SecureJudgingTest, EveryLanguageScoresTheSameWithSecurityOnAndOff) {
  const TScores off = Judge(TSecurity::Off);
  // The contest is not trivial: solutions in every language earn marks.
  std::set<std::string> scored_languages;
  for (const auto& [key, value] : off) {
    if (std::count(key.begin(), key.end(), '/') != 2 || std::stod(value) <= 0) continue;
    const std::string contestant_task = key.substr(0, key.rfind('/'));
    for (const auto& entry : fs::directory_iterator(tmp_ / "contestants/" +
                                                    contestant_task.substr(0, key.find('/'))))
      if (entry.path().stem() == contestant_task.substr(key.find('/') + 1))
        scored_languages.insert(entry.path().extension().string());
  }
  EXPECT_EQ(scored_languages, (std::set<std::string>{".c", ".cpp", ".java", ".pas", ".py"}));

  const auto before = Permissions();
  for (TSecurity security : {TSecurity::Confinement, TSecurity::Account}) {
    SCOPED_TRACE(Name(security));
    EXPECT_EQ(Judge(security), off);
    EXPECT_EQ(Permissions(), before);
  }
}

// A checking program for task UOCSO that first reads its three files, as
// every checker must, then tries what a checker must not: each attempt that
// works is named in its verdict. Placeholders @NAME@ are filled in by the
// test.
constexpr char kHostileChecker[] = R"(
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

static bool CanRead(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  char c;
  const bool read = fread(&c, 1, 1, f) == 1;
  fclose(f);
  return read;
}

static bool CanList(const char* path) {
  DIR* d = opendir(path);
  if (!d) return false;
  const bool listed = readdir(d) != nullptr;
  closedir(d);
  return listed;
}

static bool CanCreate(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(path);
  return true;
}

static bool CanCreateInTmp() {
  char name[] = "/tmp/zelkor-hostile-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  close(fd);
  unlink(name);
  return true;
}

static bool CanConnect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(s, (sockaddr*)&address, sizeof address) == 0;
  close(s);
  return connected;
}

int main(int argc, char** argv) {
  if (argc < 4) return 3;
  for (int i = 1; i < 4; ++i) {
    if (!CanRead(argv[i])) {
      fprintf(stderr, "FAIL cannot read %s\n", argv[i]);
      return 3;
    }
  }
  std::string worked;
  const auto attempt = [&worked](const char* what, bool done) {
    if (done) worked += std::string(" ") + what;
  };
  attempt("read-jury-file", CanRead("@TASK@/Secret.txt"));
  attempt("list-task", CanList("@TASK@"));
  attempt("read-contestant", CanRead("@CONTESTANT@/UOCSO.cpp"));
  attempt("list-contestant", CanList("@CONTESTANT@"));
  attempt("read-config", CanRead("@CONFIG@"));
  attempt("write-test", CanCreate("@TASK@/Test01/planted.txt"));
  attempt("write-room", CanCreate("planted.txt"));
  attempt("create-tmp", CanCreateInTmp());
  attempt("connect", CanConnect(@PORT@));
  attempt("kill", kill(@GRADER@, SIGUSR1) == 0);
  if (worked.empty()) {
    fputs("ok every attempt refused\n", stderr);
    return 0;
  }
  fprintf(stderr, "wrong answer%s\n", worked.c_str());
  return 1;
}
)";

void Fill(std::string& text, const std::string& placeholder, const std::string& value) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
    text.replace(at, placeholder.size(), value);
}

// A loopback TCP port that accepts connections into its backlog.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_.Get() < 0 || ::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_.Get(), 16) != 0 ||
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }

 private:
  UniqueFd fd_;
  int port_ = 0;
};

// The checker's SIGUSR1 to the grader must not end the test when it works.
class IgnoredSignal {
 public:
  IgnoredSignal() { previous_ = ::signal(SIGUSR1, SIG_IGN); }
  ~IgnoredSignal() { ::signal(SIGUSR1, previous_); }

 private:
  sighandler_t previous_;
};

TEST_F(SecureJudgingTest, AnExternalCheckerReadsItsTestAndTheRoomOnly) {
  // One task with an external checker and one contestant.
  for (const auto& entry : fs::directory_iterator(tmp_ / "tasks"))
    if (entry.path().filename() != "UOCSO") fs::remove_all(entry.path());
  for (const auto& entry : fs::directory_iterator(tmp_ / "contestants"))
    if (entry.path().filename() != "an") fs::remove_all(entry.path());
  const std::string task = tmp_ / "tasks/UOCSO";
  testing::WriteFile(task + "/Secret.txt", "the jury's notes\n");
  testing::WriteFile(tmp_ / "config/Zelkor.cfg", "the grader's settings\n");
  Listener listener;
  IgnoredSignal ignored;
  std::string checker = kHostileChecker;
  Fill(checker, "@TASK@", task);
  Fill(checker, "@CONTESTANT@", tmp_ / "contestants/an");
  Fill(checker, "@CONFIG@", tmp_ / "config/Zelkor.cfg");
  Fill(checker, "@PORT@", std::to_string(listener.port()));
  Fill(checker, "@GRADER@", std::to_string(::getpid()));
  testing::WriteFile(task + "/CheckUOCSO.cpp", checker);

  fs::create_directory(tmp_ / "house");
  const auto before = Permissions();
  // Security mode off comes last: the evaluator must not keep the sandbox
  // of an earlier call.
  for (TSecurity security : {TSecurity::Confinement, TSecurity::Account, TSecurity::Off}) {
    SCOPED_TRACE(Name(security));
    TContestInfo contest;
    JudgeInto(contest, security);
    const TResultE* result = contest.ResultSet().Obj("an")->Obj("UOCSO");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Count(), 3);
    for (const TResultT& test : *result) {
      SCOPED_TRACE(test.Name());
      const std::string& text = test.EvaluationText;
      if (security == TSecurity::Off) {
        // The files are open to it; other processes are not, in any mode.
        EXPECT_EQ(test.Evaluation, 0);
        EXPECT_NE(text.find("wrong answer read-jury-file list-task read-contestant list-contestant "
                            "read-config write-test write-room create-tmp connect"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("kill"), std::string::npos) << text;
      } else {
        EXPECT_GT(test.Evaluation, 0) << text;
        EXPECT_NE(text.find("ok every attempt refused"), std::string::npos) << text;
      }
    }
    EXPECT_EQ(Permissions(), before);
  }
}

// A source that takes a jury file into the program at compile time: the
// compiler runs confined too, so the file cannot be read.
TEST_F(SecureJudgingTest, ASourceCannotIncludeAJuryFileWhenCompiled) {
  for (const auto& entry : fs::directory_iterator(tmp_ / "tasks"))
    if (entry.path().filename() != "TONG") fs::remove_all(entry.path());
  for (const auto& entry : fs::directory_iterator(tmp_ / "contestants"))
    if (entry.path().filename() != "an") fs::remove_all(entry.path());
  const std::string secret = tmp_ / "tasks/TONG/Secret.inc";
  testing::WriteFile(secret, "\"the jury's notes\"\n");
  testing::WriteFile(tmp_ / "contestants/an/TONG.cpp",
                     "#include <cstdio>\n"
                     "static const char* kStolen =\n"
                     "#include \"" + secret + "\"\n"
                     ";\n"
                     "int main() { std::puts(kStolen); }\n");
  for (TSecurity security : {TSecurity::Off, TSecurity::Confinement, TSecurity::Account}) {
    SCOPED_TRACE(Name(security));
    TContestInfo contest;
    JudgeInto(contest, security);
    const TResultE* result = contest.ResultSet().Obj("an")->Obj("TONG");
    ASSERT_NE(result, nullptr);
    if (security == TSecurity::Off) {
      EXPECT_EQ(result->state, jsJudged) << result->EvaluationText;
    } else {
      EXPECT_EQ(result->state, jsCompileError) << result->EvaluationText;
      // The compiler's view of the file system does not even hold the path.
      EXPECT_NE(result->EvaluationText.find(secret + ": No such file or directory"), std::string::npos)
          << result->EvaluationText;
    }
  }
}

}  // namespace
}  // namespace zelkor
