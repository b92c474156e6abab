// Online submission judged by the real judge engine through its adapter:
// submissions dropped into the folder are filed, compiled, run on the
// task's tests and logged; an error that ends the batch and a stop by the
// observer reach the controller as judging errors.
#include "submit/engine_submission_judge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/contest_info.h"
#include "judge/utf16_text.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "submit/submit_processor.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// 1 when the contestant's first output file equals the jury's.
extern "C" double SameOutputJudge(const char16_t* contestant, const char16_t* jury, const char16_t* outputs,
                                  const char16_t*, const char16_t** text) {
  std::string name = Utf16ToUtf8(outputs);
  name = name.substr(0, name.find('|'));
  const bool same = ReadFile(JoinPath(Utf16ToUtf8(contestant), name)) == ReadFile(JoinPath(Utf16ToUtf8(jury), name));
  static const std::u16string kRight = u"Đúng", kWrong = u"Sai";
  *text = same ? kRight.c_str() : kWrong.c_str();
  return same ? 1 : 0;
}

constexpr char kSum[] = "#include <stdio.h>\nint main(void) { long a, b; scanf(\"%ld %ld\", &a, &b); "
                        "printf(\"%ld\\n\", a + b); return 0; }\n";
constexpr char kDifference[] = "#include <stdio.h>\nint main(void) { long a, b; scanf(\"%ld %ld\", &a, &b); "
                               "printf(\"%ld\\n\", a - b); return 0; }\n";
constexpr char kBroken[] = "int main(void) { return }\n";

// Stops every batch at its first notification.
class TStopAtOnce : public IJudgeObserver {
 public:
  void JudgeNotify(TJudgeEngine&, TJudgeAction, const std::string&, const std::string&, const std::string&,
                   bool& UserCancel) override {
    UserCancel = true;
  }
};

// A contest with the task SUM (two tests of "a b" giving a + b, on
// standard input and output), a contestants folder with "an", a
// submission folder and the controller judging with the real engine.
class EngineSubmissionJudgeTest : public ::testing::Test {
 protected:
  EngineSubmissionJudgeTest() {
    for (int i = 1; i <= 2; ++i) {
      const std::string dir = tasks_ + "/SUM/Test" + std::to_string(i);
      WriteFile(dir + "/SUM.INP", std::to_string(i) + " " + std::to_string(10 * i) + "\n");
      WriteFile(dir + "/SUM.OUT", std::to_string(11 * i) + "\n");
    }
    fs::create_directories(contestants_ + "/an");
    fs::create_directories(submit_);
    checkers_.ObjF("same.so").Judge = SameOutputJudge;
    contest_.ExamSet().SetDir(tasks_);
    contest_.ResultSet().SetDir(contestants_);
    for (TExamInfo& exam : contest_.ExamSet()) {
      exam.UseStdIn = exam.UseStdOut = true;
      exam.EvaluatorName = "same.so";
      exam.TimeLimit = 2;
      exam.MemoryLimit = 256;
    }
    processor_.SetSubmitDir(submit_);
    processor_.OnJudged = [this](const TSubmitOutcome& o) { outcomes_.push_back(o); };
    processor_.OnJudgeError = [this](const std::string& m) { errors_.push_back(m); };
  }

  const TSubmitOutcome* Outcome(const std::string& cname) const {
    for (const TSubmitOutcome& o : outcomes_)
      if (o.ContestantName == cname) return &o;
    return nullptr;
  }

  TempDir tmp_;
  std::string tasks_ = tmp_ / "tasks";
  std::string contestants_ = tmp_ / "thí sinh";
  std::string submit_ = tmp_ / "nộp bài";
  std::string house_ = tmp_ / "house/";
  TContestInfo contest_;
  TCompilerConfig compilers_;
  TCheckerSet checkers_;
  TEngineSubmissionJudge judge_{contest_, compilers_, checkers_, house_};
  TOwnerQueue queue_;
  TSubmitProcessor processor_{queue_.Poster(), contest_.ExamSet(), contest_.ResultSet(), judge_};
  std::vector<TSubmitOutcome> outcomes_;
  std::vector<std::string> errors_;
};

TEST_F(EngineSubmissionJudgeTest, SubmissionsAreCompiledRunScoredAndLogged) {
  struct Case {
    std::string cname;
    const char* source;
    TJudgeState state;
    double evaluation;
    std::string in_log;
  };
  const std::vector<Case> cases = {
      {"an", kSum, jsJudged, 2, "Đúng"},
      {"binh", kDifference, jsJudged, 0, "Sai"},
      {"chi", kBroken, jsCompileError, 0, "Dịch lỗi!"},
  };
  for (const Case& c : cases) WriteFile(submit_ + "/[" + c.cname + "][SUM].c", c.source);
  processor_.ProcessSubmissions();

  EXPECT_TRUE(errors_.empty()) << errors_.front();
  ASSERT_EQ(outcomes_.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cname);
    const TSubmitOutcome* outcome = Outcome(c.cname);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->State, c.state);
    EXPECT_DOUBLE_EQ(outcome->Evaluation, c.evaluation);
    EXPECT_EQ(ReadFile(contestants_ + "/" + c.cname + "/SUM.c"), c.source) << "filed as task + extension";
    const TResultE* result = contest_.ResultSet().Obj(c.cname)->Obj("SUM");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->state, c.state) << result->EvaluationText;
    EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj(c.cname)->Evaluation, c.evaluation);
    EXPECT_EQ(outcome->LogFile, submit_ + "/Logs/[" + c.cname + "][SUM].c.log");
    const std::string log = ReadFile(outcome->LogFile);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF" + c.cname + "‣SUM", 0), 0u) << log;
    EXPECT_NE(log.find(c.in_log), std::string::npos) << log;
  }
  EXPECT_FALSE(fs::exists(submit_ + "/[an][SUM].c"));
  EXPECT_TRUE(fs::is_empty(house_)) << "each batch's workspace is gone after it";
}

TEST_F(EngineSubmissionJudgeTest, AnErrorThatEndsTheBatchIsRaised) {
  WriteFile(house_.substr(0, house_.size() - 1), "a file where the workspace should go");
  EXPECT_THROW(judge_.JudgePair("an", "SUM"), Error);

  WriteFile(submit_ + "/[an][SUM].c", kSum);
  processor_.ProcessSubmissions();
  ASSERT_EQ(errors_.size(), 1u);
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].State, jsFailure) << "logged as a failure, not left as not judged";
  EXPECT_NE(ReadFile(outcomes_[0].LogFile).find(errors_[0]), std::string::npos);
  EXPECT_EQ(ReadFile(contestants_ + "/an/SUM.c"), kSum) << "the submission itself is kept";
}

TEST_F(EngineSubmissionJudgeTest, ABatchStoppedByTheObserverIsRaised) {
  TStopAtOnce stop;
  judge_.SetObserver(&stop);
  WriteFile(contestants_ + "/an/SUM.c", kSum);
  try {
    judge_.JudgePair("an", "SUM");
    ADD_FAILURE() << "a stopped batch was taken as judged";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), kJudgeStoppedText);
  }
  const TResultE* result = contest_.ResultSet().ObjF("an").Obj("SUM");
  EXPECT_TRUE(result == nullptr || result->state == jsNotyetJudged);

  judge_.SetObserver(nullptr);
  EXPECT_NO_THROW(judge_.JudgePair("an", "SUM"));
  EXPECT_EQ(contest_.ResultSet().Obj("an")->Obj("SUM")->state, jsJudged);
  EXPECT_DOUBLE_EQ(contest_.ResultSet().Obj("an")->Evaluation, 2);
}

}  // namespace
}  // namespace zelkor
