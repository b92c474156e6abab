// Contestants and their results: discovery from the contestants folder,
// refresh, score updates, keeping results in step with the tasks, the
// report texts and the "ContestResult" document.
#include "common/result_set.h"

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/compressed_xml.h"
#include "common/exam_set.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Collects contestant names in the set's iteration order. The tests compare this order with a
// fixed list, so it is the set's ordering that gets checked.
std::vector<std::string> Names(const TResultSet& set) {
  std::vector<std::string> names;
  for (const TResultC& c : set) names.push_back(c.Name());
  return names;
}

// Collects task names in the contestant's iteration order. The tests show that this order is by
// name, not by insertion.
std::vector<std::string> TaskNames(const TResultC& contestant) {
  std::vector<std::string> names;
  for (const TResultE& e : contestant) names.push_back(e.Name());
  return names;
}

// Creates or reuses the contestant's result for `task` and overwrites its state, score and text.
// The contestant's total is left alone, so callers either call UpdateScore or set Evaluation
// themselves.
TResultE& AddResult(TResultC& contestant, const std::string& task, TJudgeState state,
                    double evaluation = 0, const std::string& text = "") {
  // ObjF adds a missing entry, unlike ObjX, which the placeholder test shows leaves the count
  // unchanged.
  TResultE& result = contestant.ObjF(task);
  result.state = state;
  result.Evaluation = evaluation;
  result.EvaluationText = text;
  return result;
}

// Loads a "ContestResult" element written by hand.
void LoadXml(TResultSet& set, const std::string& xml) {
  pugi::xml_document doc;
  // ASSERT_TRUE inside a void helper only returns from the helper. The caller's test still reports
  // the failure.
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  // If the text has no ContestResult root, child() yields an empty node that is handed to XMLLoad.
  set.XMLLoad(doc.child("ContestResult"));
}

// ---------------------------------------------------------------------------
// Discovery and refresh

class ContestantFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mixed case ("binh" between "An" and "Chi") shows that ordering and lookup ignore ASCII
    // case.
    for (const char* name : {"An", "binh", "Chi"}) fs::create_directories(dir_.path() / name);
    // A plain file beside the folders must not become a contestant.
    WriteFile(dir_.path() / "list.txt", "not a contestant");
    // Each hook records the count it sees, so the test can tell whether it ran before or after the
    // set was filled.
    set_.OnBeforeLoad = [this](TResultSet& s) { events_.push_back("before:" + std::to_string(s.Count())); };
    set_.OnLoaded = [this](TResultSet& s) { events_.push_back("loaded:" + std::to_string(s.Count())); };
  }

  TempDir dir_;
  TResultSet set_;
  std::vector<std::string> events_;
};

TEST_F(ContestantFolderTest, EverySubFolderIsOneContestantInNameOrder) {
  set_.SetDir(dir_.path().string());
  EXPECT_EQ(Names(set_), (std::vector<std::string>{"An", "binh", "Chi"}));
  // SetDir stores the folder with a trailing slash, while a contestant's Dir has none.
  EXPECT_EQ(set_.Dir(), dir_.path().string() + "/");
  // Lookup ignores case: "AN" finds "An".
  EXPECT_EQ(set_.Obj("AN")->Dir(), dir_.path().string() + "/An");
  EXPECT_TRUE(set_.Obj("Chi")->Enabled);
  // OnBeforeLoad sees the still empty set (0), and OnLoaded sees all three contestants.
  EXPECT_EQ(events_, (std::vector<std::string>{"before:0", "loaded:3"}));
}

TEST_F(ContestantFolderTest, FolderThatIsMissingOrEmptyGivesEmptySet) {
  set_.SetDir(dir_.path().string());
  // Three ways to get no folder: an empty value, a path that does not exist, and a plain file.
  // Each one also clears Dir.
  for (const std::string& value : {std::string(), dir_ / "missing", dir_ / "list.txt"}) {
    SCOPED_TRACE(value);
    set_.SetDir(value);
    EXPECT_EQ(set_.Count(), 0);
    EXPECT_EQ(set_.Dir(), "");
  }
  // Refresh with no folder keeps the set empty.
  set_.Refresh();
  EXPECT_EQ(set_.Count(), 0);
}

TEST_F(ContestantFolderTest, RefreshKeepsResultsOfContestantsStillThere) {
  set_.SetDir(dir_.path().string());
  TResultC& an = *set_.Obj("An");
  AddResult(an, "BAI1", jsJudged, 7);
  an.Evaluation = 7;
  // Enabled is switched off here to prove that Refresh keeps per-contestant state, not just
  // results.
  an.Enabled = false;
  AddResult(*set_.Obj("Chi"), "BAI1", jsJudged, 3);
  fs::create_directory(dir_.path() / "Dung");
  fs::remove(dir_.path() / "Chi");
  events_.clear();

  // Refresh sees that Dung was added and Chi was removed, and Chi's result goes with it.
  set_.Refresh();

  EXPECT_EQ(Names(set_), (std::vector<std::string>{"An", "binh", "Dung"}));
  // Object identity is kept, so references held across a Refresh stay valid for contestants that
  // survive.
  EXPECT_EQ(set_.Obj("An"), &an) << "a contestant still there is the same object";
  EXPECT_EQ(TaskNames(an), std::vector<std::string>{"BAI1"});
  EXPECT_EQ(an.Evaluation, 7);
  EXPECT_FALSE(an.Enabled);
  EXPECT_EQ(set_.Obj("Dung")->Count(), 0);
  // OnBeforeLoad sees the old three (An, binh, Chi) and OnLoaded the new three (An, binh, Dung).
  EXPECT_EQ(events_, (std::vector<std::string>{"before:3", "loaded:3"}));
}

// ---------------------------------------------------------------------------
// Scores

class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TResultC& an = set_.ObjF("An");
    AddResult(an, "A", jsJudged, 7);
    AddResult(an, "B", jsJudged, 3);
    // A compile error carries a mark (5) that must never count towards the total.
    AddResult(an, "C", jsCompileError, 5, "error: expected ';'");
    AddResult(an, "D", jsNotyetJudged, 4);
    // Only the two judged results are added: 7 + 3 = 10.
    an.UpdateScore();
    // A contestant with no results at all, used to check that bulk operations leave it as it is.
    set_.ObjF("Binh");  // no results at all
  }

  TResultC& An() { return *set_.Obj("An"); }
  TResultSet set_;
};

TEST_F(ScoreTest, TotalCountsOnlyJudgedResults) { EXPECT_EQ(An().Evaluation, 10); }

TEST_F(ScoreTest, TaskScoreIsTheSumOfItsTests) {
  TResultE& a = *An().Obj("A");
  // The sum 1.5 + 0 + 2.25 = 3.75 is exact in binary, so EXPECT_EQ on doubles is sound here.
  a.ObjF("Test01").Evaluation = 1.5;
  a.ObjF("Test02").Evaluation = 0;
  a.ObjF("Test03").Evaluation = 2.25;
  a.UpdateScore();
  EXPECT_EQ(a.Evaluation, 3.75);
}

TEST_F(ScoreTest, CleanScoreTakesJudgedMarksOffTheTotal) {
  // Removing task B from every contestant also takes its judged 3 off An's total: 10 - 3 = 7.
  set_.CleanScore("b");  // names match without regard to ASCII case
  EXPECT_EQ(An().Evaluation, 7);
  EXPECT_EQ(TaskNames(An()), (std::vector<std::string>{"A", "C", "D"}));
  // Removing C leaves the total at 7, because a compile error's 5 was never counted.
  set_.CleanScore("C");
  EXPECT_EQ(An().Evaluation, 7);
  EXPECT_EQ(TaskNames(An()), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(set_.Obj("Binh")->Count(), 0);
}

TEST_F(ScoreTest, SyncRemovesGoneTasksAndUnfinishedResultsWithTheirMarks) {
  // B is gone from the list and D is removed even though it is listed, because it is not yet
  // judged. Only B's judged 3 is subtracted: 10 - 3 = 7.
  set_.SyncEA({"A", "C", "D"});  // task B is gone
  EXPECT_EQ(TaskNames(An()), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(An().Evaluation, 7);
}

TEST_F(ScoreTest, SyncWithTaskSetUsesItsTaskNames) {
  TempDir tasks;
  // Task folders "a", "B" and "Z" match results "A" and "B" regardless of case. C and D have no
  // folder and are dropped, and Z adds no result.
  for (const char* name : {"a", "B", "Z"}) fs::create_directories(tasks.path() / name);
  TExamSet exams;
  exams.SetDir(tasks.path().string());
  set_.SyncE(exams);
  EXPECT_EQ(TaskNames(An()), (std::vector<std::string>{"A", "B"}));
  // Both kept results are judged, so the total stays 7 + 3 = 10.
  EXPECT_EQ(An().Evaluation, 10);
}

TEST_F(ScoreTest, MissingTaskShowsAsNotJudgedPlaceholder) {
  // ObjX returns a not-yet-judged placeholder carrying the asked name without inserting it, so the
  // count stays 4.
  TResultE& none = An().ObjX("E");
  EXPECT_EQ(none.state, jsNotyetJudged);
  EXPECT_EQ(none.Name(), "E");
  EXPECT_EQ(An().Count(), 4);
}

// ---------------------------------------------------------------------------
// Report texts

std::vector<std::string> Report(const TResultE& result, const TNumberFormat& format = TNumberFormat()) {
  std::vector<std::string> lines;
  result.ReportText(lines, format);
  return lines;
}

// A judged report is a header of the form "contestant‣task: score" followed by the text, then each
// test in name order (Test01 before the earlier-added Test02), each followed by its text. A test
// with an empty text still adds an empty item. Line breaks stay inside a single item.
TEST(ResultReport, JudgedResultReportsScoreTextAndEveryTest) {
  TResultSet set;
  TResultE& r = AddResult(set.ObjF("An"), "BAI1", jsJudged, 7.5, "Tốt");
  r.ObjF("Test02").Evaluation = 5;
  TResultT& t1 = r.ObjF("Test01");
  t1.Evaluation = 2.5;
  t1.EvaluationText = "Sai dòng 3\r\nĐúng một nửa";
  const TNumberFormat f;
  EXPECT_EQ(Report(r), (std::vector<std::string>{
                           "An‣BAI1: " + f.Format(7.5), "Tốt",
                           "An‣BAI1‣Test01: " + f.Format(2.5), "Sai dòng 3\r\nĐúng một nửa",
                           "An‣BAI1‣Test02: " + f.Format(5), ""}));
}

TEST(ResultReport, DefaultFormatHasTwoDecimals) {
  // The separators are the user's; the digits are not.
  TNumberLocale english;
  // Two decimals are always printed: 7.5 becomes "7.50".
  EXPECT_EQ(TNumberFormat().Format(7.5, english), "7.50");
  // The default English locale groups thousands: 1234.5 becomes "1,234.50".
  EXPECT_EQ(TNumberFormat().Format(1234.5, english), "1,234.50");
}

TEST(ResultReport, TheEnvironmentsNumberFormatIsUsed) {
  TResultSet set;
  TResultE& r = AddResult(set.ObjF("An"), "BAI1", jsJudged, 7.5);
  // A printf-style pattern with trailing text. It is checked for validity before use.
  const TNumberFormat three("%.3f điểm");
  ASSERT_TRUE(three.IsValid());
  EXPECT_EQ(Report(r, three).front(), "An‣BAI1: " + three.Format(7.5));
  // Guards against the report ignoring the passed format and falling back to the default.
  EXPECT_NE(three.Format(7.5), TNumberFormat().Format(7.5));
}

// For each non-judged state the header shows a fixed state text instead of the score, and tests
// are not listed even when present.
TEST(ResultReport, EveryOtherStateHasItsOwnTextAndNoTests) {
  struct Case {
    TJudgeState state;
    const char* text;
  };
  const Case cases[] = {
      {jsNotyetJudged, "Chưa chấm"},
      {jsCompileError, "ℱ Dịch lỗi"},
      {jsNoSource, "∄ Không có bài"},
      {jsFailure, "⚠ Lỗi nghiêm trọng"},
      {jsUnknown, "???"},
      {static_cast<TJudgeState>(9), "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TResultSet set;
    TResultE& r = AddResult(set.ObjF("Chi"), "BAI2", c.state, 4, "log");
    r.ObjF("Test01").Evaluation = 4;
    EXPECT_EQ(Report(r), (std::vector<std::string>{std::string("Chi‣BAI2: ") + c.text, "log"}));
    r.EvaluationText.clear();
    // Unlike a test's empty text, an empty result text adds nothing after the header.
    EXPECT_EQ(Report(r).size(), 1u) << "an empty text adds no item";
  }
}

TEST(ResultReport, StateNames) {
  EXPECT_STREQ(JudgeStateName(jsNotyetJudged), "jsNotyetJudged");
  EXPECT_STREQ(JudgeStateName(jsJudged), "jsJudged");
  EXPECT_STREQ(JudgeStateName(jsCompileError), "jsCompileError");
  EXPECT_STREQ(JudgeStateName(jsNoSource), "jsNoSource");
  EXPECT_STREQ(JudgeStateName(jsFailure), "jsFailure");
  EXPECT_STREQ(JudgeStateName(jsUnknown), "jsUnknown");
  EXPECT_STREQ(JudgeStateName(static_cast<TJudgeState>(-1)), "???");
}

// ---------------------------------------------------------------------------
// The "ContestResult" document

// A result set with one result in every state, non-ASCII names and texts
// with line breaks and characters XML must escape.
void FillSample(TResultSet& set) {
  TResultC& an = set.ObjF("Nguyễn An");
  // The text holds characters XML must escape, so the round trip proves they are restored.
  TResultE& judged = AddResult(an, "BAI1", jsJudged, 7.5, "<ok> & \"fine\"");
  TResultT& t1 = judged.ObjF("Test01");
  t1.Evaluation = 0.5;
  t1.EvaluationText = "Sai\r\ndòng 2";
  judged.ObjF("Test02").Evaluation = 7;
  AddResult(an, "BAI2", jsCompileError, 0, "a.cpp:1: error\r\n");
  AddResult(an, "BAI3", jsNoSource, 0, "Không tìm thấy BAI3.*");
  AddResult(an, "BAI4", jsFailure, 0, "Lỗi đĩa");
  AddResult(an, "BAI5", jsNotyetJudged, 0, "dở dang");
  an.Evaluation = 7.5;
  // Enabled and Tag are set away from their defaults to show they are not stored.
  an.Enabled = false;
  an.Tag = 42;
  // A tiny score checks that saving keeps full precision rather than a rounded form.
  set.ObjF("Binh").Evaluation = 1E-5;
}

TEST(ResultDocument, RoundTripKeepsWhatIsStored) {
  TResultSet saved;
  FillSample(saved);
  std::stringstream stream;
  saved.StreamSave(stream);

  TResultSet loaded;
  // A contestant present before loading must vanish, because loading replaces the whole set.
  loaded.ObjF("Old contestant");
  loaded.StreamLoad(stream);

  // The loaded set is in name order: "Binh" sorts before "Nguyễn An".
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"Binh", "Nguyễn An"}));
  const TResultC& an = *loaded.Obj("Nguyễn An");
  EXPECT_EQ(an.Evaluation, 7.5);
  EXPECT_TRUE(an.Enabled) << "selection is not stored";
  EXPECT_EQ(an.Tag, 0);
  EXPECT_EQ(loaded.Obj("Binh")->Evaluation, 1E-5);
  EXPECT_EQ(TaskNames(an), (std::vector<std::string>{"BAI1", "BAI2", "BAI3", "BAI4", "BAI5"}));

  const TResultE& judged = *an.Obj("BAI1");
  EXPECT_EQ(judged.state, jsJudged);
  EXPECT_EQ(judged.Evaluation, 7.5);
  EXPECT_EQ(judged.EvaluationText, "<ok> & \"fine\"");
  ASSERT_EQ(judged.Count(), 2);
  EXPECT_EQ(judged.Obj("Test01")->Evaluation, 0.5);
  EXPECT_EQ(judged.Obj("Test01")->EvaluationText, "Sai\r\ndòng 2");
  EXPECT_EQ(judged.Obj("Test02")->Evaluation, 7);

  EXPECT_EQ(an.Obj("BAI2")->state, jsCompileError);
  // A compile error's text survives the round trip, including its trailing CRLF.
  EXPECT_EQ(an.Obj("BAI2")->EvaluationText, "a.cpp:1: error\r\n");
  EXPECT_EQ(an.Obj("BAI3")->state, jsNoSource);
  // The text of a no-source result is dropped on load even though it was written.
  EXPECT_EQ(an.Obj("BAI3")->EvaluationText, "") << "the text of jsNoSource is not kept";
  EXPECT_EQ(an.Obj("BAI4")->EvaluationText, "Lỗi đĩa");
  EXPECT_EQ(an.Obj("BAI5")->state, jsNotyetJudged);
  // A not-yet-judged result's text is dropped as well.
  EXPECT_EQ(an.Obj("BAI5")->EvaluationText, "");
}

TEST(ResultDocument, ElementsAndAttributesAreWrittenInTheirOrder) {
  TResultSet set;
  TResultC& an = set.ObjF("An");
  // Added before BAI1, yet it is written second, because results are written in name order.
  AddResult(an, "BAI2", jsNoSource, 3, "none");
  TResultE& judged = AddResult(an, "BAI1", jsJudged, 0.5, "");
  judged.ObjF("T1").Evaluation = 0.5;
  an.Evaluation = 0.5;
  pugi::xml_document doc;
  set.XMLSave(doc.append_child("ContestResult"));
  std::ostringstream out;
  // Raw output with no declaration and no indentation makes the exact-string comparison possible.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  // State is written as a number (jsJudged as 1, jsNoSource as 3). The no-source result gets no
  // Evaluation attribute although its score is 3, and it has no TestResult children.
  EXPECT_EQ(out.str(),
            "<ContestResult><ContestantResult ContestantName=\"An\" Evaluation=\"0.5\">"
            "<ExamResult ExamName=\"BAI1\" State=\"1\" EvaluationText=\"\" Evaluation=\"0.5\">"
            "<TestResult TestName=\"T1\" Evaluation=\"0.5\" EvaluationText=\"\"/></ExamResult>"
            "<ExamResult ExamName=\"BAI2\" State=\"3\" EvaluationText=\"none\"/>"
            "</ContestantResult></ContestResult>");
}

// What each stored element loads as, missing and odd attributes included.
TEST(ResultDocument, DefaultsOfMissingAndOddAttributes) {
  TResultSet set;
  LoadXml(set, R"(<ContestResult>
    <ContestantResult ContestantName="NoTotal">
      <ExamResult ExamName="NoState" EvaluationText="x" Evaluation="9"><TestResult TestName="T" Evaluation="9"/></ExamResult>
      <ExamResult ExamName="NoEvaluation" State="1" EvaluationText="kept"><TestResult TestName="T1" Evaluation="2" EvaluationText="t"/></ExamResult>
      <ExamResult ExamName="Negative" State="1" Evaluation="2">
        <TestResult TestName="Minus" Evaluation="-0.5" EvaluationText="dropped"/>
        <TestResult TestName="Missing" EvaluationText="dropped"/>
        <TestResult TestName="Comma" Evaluation="1,5" EvaluationText="dropped"/>
        <Whatever TestName="OtherTag" Evaluation="1" EvaluationText="tags are not checked"/>
        <TestResult Evaluation="1"/>
      </ExamResult>
      <ExamResult ExamName="OutOfRange" State="7" EvaluationText="x" Evaluation="3"><TestResult TestName="T" Evaluation="3"/></ExamResult>
      <ExamResult ExamName="Failed" State="4" EvaluationText="why" Evaluation="3"/>
      <ExamResult State="1" Evaluation="5"/>
    </ContestantResult>
    <ContestantResult Evaluation="5"/>
    <ContestantResult ContestantName="" Evaluation="5"/>
  </ContestResult>)");

  // Contestants with a missing or empty name are skipped.
  ASSERT_EQ(Names(set), std::vector<std::string>{"NoTotal"});
  const TResultC& c = *set.Obj("NoTotal");
  // A missing contestant total reads as 0. It is not recomputed from the judged results.
  EXPECT_EQ(c.Evaluation, 0);
  EXPECT_EQ(TaskNames(c),
            (std::vector<std::string>{"Failed", "Negative", "NoEvaluation", "NoState", "OutOfRange"}));

  const TResultE& no_state = *c.Obj("NoState");
  // A missing State gives jsUnknown and discards the text, the score and the tests.
  EXPECT_EQ(no_state.state, jsUnknown);
  EXPECT_EQ(no_state.EvaluationText, "");
  EXPECT_EQ(no_state.Evaluation, 0);
  EXPECT_EQ(no_state.Count(), 0);

  const TResultE& no_evaluation = *c.Obj("NoEvaluation");
  // A judged result without Evaluation gets -10000, while its text and tests are kept.
  EXPECT_EQ(no_evaluation.Evaluation, -10000);
  EXPECT_EQ(no_evaluation.EvaluationText, "kept");
  EXPECT_EQ(no_evaluation.Obj("T1")->EvaluationText, "t");

  const TResultE& negative = *c.Obj("Negative");
  // The test without TestName is skipped, and the child with another tag name still loads, leaving
  // four entries.
  EXPECT_EQ(negative.Count(), 4);
  for (const char* name : {"Minus", "Missing", "Comma"}) {
    SCOPED_TRACE(name);
    // A negative, missing or comma-decimal test score reads as 0 and drops that test's text.
    EXPECT_EQ(negative.Obj(name)->Evaluation, 0);
    EXPECT_EQ(negative.Obj(name)->EvaluationText, "");
  }
  EXPECT_EQ(negative.Obj("OtherTag")->EvaluationText, "tags are not checked");

  const TResultE& out_of_range = *c.Obj("OutOfRange");
  // An out-of-range State is kept as the raw number, but everything else is dropped.
  EXPECT_EQ(static_cast<int>(out_of_range.state), 7);
  EXPECT_EQ(out_of_range.EvaluationText, "");
  EXPECT_EQ(out_of_range.Evaluation, 0);
  EXPECT_EQ(out_of_range.Count(), 0);

  EXPECT_EQ(c.Obj("Failed")->EvaluationText, "why");
  // A failure result keeps its text, but its score reads as 0.
  EXPECT_EQ(c.Obj("Failed")->Evaluation, 0);
}

// Scores a file may carry but no judgement gives: a NaN or infinite test
// score counts nothing, and a stored task or contestant score that is not a
// number gives way to the sum of what it holds.
TEST(ResultDocument, ScoresThatAreNotNumbersNeverReachATotal) {
  TResultSet set;
  LoadXml(set, R"(<ContestResult>
    <ContestantResult ContestantName="An" Evaluation="NAN">
      <ExamResult ExamName="A" State="1" Evaluation="INF">
        <TestResult TestName="T1" Evaluation="NAN" EvaluationText="x"/>
        <TestResult TestName="T2" Evaluation="INF" EvaluationText="x"/>
        <TestResult TestName="T3" Evaluation="2"/>
      </ExamResult>
      <ExamResult ExamName="B" State="1" Evaluation="3"><TestResult TestName="T" Evaluation="3"/></ExamResult>
    </ContestantResult>
  </ContestResult>)");
  const TResultC& an = *set.Obj("An");
  const TResultE& a = *an.Obj("A");
  EXPECT_EQ(a.Obj("T1")->Evaluation, 0);
  EXPECT_EQ(a.Obj("T2")->Evaluation, 0);
  // The task's stored INF gives way to the sum of its tests: 0 + 0 + 2 = 2.
  EXPECT_EQ(a.Evaluation, 2);
  // The contestant's NAN gives way to the sum of its tasks: 2 + 3 = 5.
  EXPECT_EQ(an.Evaluation, 5);

  TResultC& b = set.ObjF("Binh");
  AddResult(b, "A", jsJudged, std::numeric_limits<double>::quiet_NaN());
  AddResult(b, "B", jsJudged, 4);
  // UpdateScore skips a NaN task score, so only the 4 counts.
  b.UpdateScore();
  EXPECT_EQ(b.Evaluation, 4);
}

TEST(ResultDocument, StateThatIsNotANumberIsAnError) {
  TResultSet set;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<ContestResult><ContestantResult ContestantName="An"><ExamResult ExamName="B" State="judged"/></ContestantResult></ContestResult>)"));
  // A non-numeric State aborts the whole load with Error.
  EXPECT_THROW(set.XMLLoad(doc.child("ContestResult")), Error);
}

TEST(ResultDocument, LoadingReplacesContestantsEvenThoseWithFolders) {
  TempDir dir;
  for (const char* name : {"An", "Binh"}) fs::create_directories(dir.path() / name);
  TResultSet set;
  set.SetDir(dir.path().string());
  LoadXml(set, R"(<ContestResult><ContestantResult ContestantName="Chi" Evaluation="3"/></ContestResult>)");
  EXPECT_EQ(Names(set), std::vector<std::string>{"Chi"});
  // A loaded contestant gets a Dir under the set's folder even when it has no folder there.
  EXPECT_EQ(set.Obj("Chi")->Dir(), dir.path().string() + "/Chi");
}

TEST(ResultDocument, DocumentWithAnotherRootChangesNothing) {
  TResultSet set;
  set.ObjF("An");
  TCompressedXML doc;
  doc.AddRoot("Tasks").append_child("ContestantResult").append_attribute("ContestantName") = "X";
  std::stringstream stream;
  doc.SaveToStream(stream);
  set.StreamLoad(stream);
  // A document whose root is not ContestResult is ignored silently rather than raising an error.
  EXPECT_EQ(Names(set), std::vector<std::string>{"An"});
}

TEST(ResultDocument, ForeignOrDamagedDataIsAnErrorAndChangesNothing) {
  TResultSet saved;
  FillSample(saved);
  std::stringstream good;
  saved.StreamSave(good);
  std::string damaged = good.str();
  // XOR with 0x55 always changes the byte, so the middle of the stream is certainly altered.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  // The inputs are: empty data, a well-formed uncompressed document, a stream with one flipped
  // byte, and a stream cut short by 6 bytes.
  const std::string cases[] = {"", "<ContestResult/>", damaged, good.str().substr(0, good.str().size() - 6)};
  for (const std::string& data : cases) {
    TResultSet set;
    set.ObjF("An");
    std::stringstream stream(data);
    EXPECT_THROW(set.StreamLoad(stream), Error);
    // After each failure the set still holds exactly its earlier contestant.
    EXPECT_EQ(Names(set), std::vector<std::string>{"An"});
  }
}

TEST(ResultDocument, FileRoundTrip) {
  TempDir dir;
  TResultSet saved;
  FillSample(saved);
  saved.FileSave(dir / "Contest.result");
  TResultSet loaded;
  loaded.FileLoad(dir / "Contest.result");
  EXPECT_EQ(Names(loaded), Names(saved));
  EXPECT_EQ(loaded.Obj("Nguyễn An")->Obj("BAI1")->Obj("Test01")->EvaluationText, "Sai\r\ndòng 2");
  // Loading a missing file raises Error.
  EXPECT_THROW(loaded.FileLoad(dir / "missing.result"), Error);
}

}  // namespace
}  // namespace zelkor
