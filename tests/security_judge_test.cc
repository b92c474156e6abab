// The example contest, with solutions in C, C++, Pascal, Java and Python
// (right, wrong, slow, crashing, not compiling), judges to the same scores
// with security mode off, with the confinement alone, and with the
// confinement and the security account `nobody`; and the contest folders
// keep their permissions.
#include <gtest/gtest.h>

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
      EXPECT_TRUE(engine.Run(pairs)) << engine.ErrorMsg;
      EXPECT_EQ(engine.ErrorCode, 0) << engine.ErrorMsg;
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(env.ActiveSecurity, security != TSecurity::Off);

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

}  // namespace
}  // namespace zelkor
