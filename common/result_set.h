#pragma once
// The results of a contest: one TResultC per contestant (a sub-folder of
// the contestants folder), holding one TResultE per task it was judged on,
// holding one TResultT per test.
//
// Score rules, kept by the score updates (not by every operation): a task
// result's Evaluation is the sum of its test results; a contestant's
// Evaluation is the sum of its task results in state jsJudged, other states
// count nothing. Nothing is rounded; numbers are rounded only where they
// are shown (the environment's number format) and written (15 significant
// digits).
//
// Stored form: the "ContestResult" document (file "Contest.result" of a
// contest file), compressed XML:
//   ContestResult
//     ContestantResult ContestantName Evaluation          (name order)
//       ExamResult ExamName State EvaluationText [Evaluation]
//         TestResult TestName Evaluation EvaluationText   (jsJudged only)
// A task result keeps its text only in the states jsJudged, jsCompileError
// and jsFailure; the tests only in jsJudged.
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/number_format.h"
#include "common/treaps.h"

namespace zelkor {

class TExamSet;
class TResultE;
class TResultC;
class TResultSet;

// The state of one contestant's result on one task, stored as its ordinal.
// A stored value outside 0..5 is kept as it is: it counts nothing and is
// reported as "???".
enum TJudgeState : int32_t {
  jsNotyetJudged = 0,  // not judged yet, or being judged right now
  jsJudged = 1,        // Evaluation and the test results are valid
  jsCompileError = 2,  // EvaluationText holds the compiler's log
  jsNoSource = 3,      // the contestant's folder holds no source for the task
  jsFailure = 4,       // judging stopped with an error; EvaluationText says which
  jsUnknown = 5,       // a stored result that carried no state
};

// "jsJudged" and so on; "???" for a value outside 0..5.
[[nodiscard]] const char* JudgeStateName(TJudgeState state);

// The result of one test.
class TResultT : public INamedObj<TResultT> {
 public:
  double Evaluation = 0;       // marks earned: effective mark x the evaluator's fraction
  std::string EvaluationText;  // the evaluator's or runner's comment, maybe several lines

  const std::string& Name() const override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // A test result only ever lives in a TResultE.
  void SetOwner(TNamedObjSet<TResultT>* aOwner) override;
  [[nodiscard]] TResultE* Owner() const { return FOwner; }

  // Appends "C‣E‣T: " with the formatted Evaluation, then EvaluationText
  // (also when empty). C and E are the contestant's and the task's names.
  void ReportText(std::vector<std::string>& L, const TNumberFormat& Format) const;

  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

 private:
  std::string FName;
  TResultE* FOwner = nullptr;
};

// One contestant's result on one task, with one result per test.
class TResultE : public INamedObj<TResultE>, public TNamedObjSet<TResultT> {
 public:
  double Evaluation = 0;       // marks earned on the task
  std::string EvaluationText;  // compiler log, error message or comment
  TJudgeState state = jsNotyetJudged;
  std::string CompiledFile;    // program name in the contest room; never stored

  const std::string& Name() const override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // A task result only ever lives in a TResultC.
  void SetOwner(TNamedObjSet<TResultE>* aOwner) override;
  [[nodiscard]] TResultC* Owner() const { return FOwner; }

  // Evaluation := the sum of the test results, in name order.
  void UpdateScore();
  // Appends "C‣E: " with the state's text (the formatted Evaluation when
  // judged), then EvaluationText when non-empty, then, when judged, the
  // report of every test in name order.
  void ReportText(std::vector<std::string>& L, const TNumberFormat& Format) const;

  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

 private:
  std::string FName;
  TResultC* FOwner = nullptr;
};

// One contestant: the results on every task judged so far.
class TResultC : public INamedObj<TResultC>, public TNamedObjSet<TResultE> {
 public:
  bool Enabled = true;  // selected for judging; kept only in memory
  double Evaluation = 0;  // the contestant's total
  int32_t Tag = 0;      // free for the caller; never stored

  const std::string& Name() const override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // A contestant only ever lives in a TResultSet.
  void SetOwner(TNamedObjSet<TResultC>* aOwner) override;
  [[nodiscard]] TResultSet* Owner() const { return FOwner; }

  // The contestant's folder: the owner's Dir joined with the name.
  [[nodiscard]] std::string Dir() const;
  // Evaluation := the sum of the task results in state jsJudged.
  void UpdateScore();

  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

 private:
  std::string FName;
  TResultSet* FOwner = nullptr;
};

// All contestants, bound to the contestants folder.
class TResultSet : public TNamedObjSet<TResultC> {
 public:
  using TNotify = std::function<void(TResultSet&)>;

  // The contestants folder, absolute (see AbsolutePath), with a trailing '/', or
  // empty.
  [[nodiscard]] const std::string& Dir() const { return FDir; }
  // Sets the contestants folder and reloads: one contestant per sub-folder,
  // no results. A value that is empty or not an existing folder gives an
  // empty set.
  void SetDir(const std::string& Value);
  // Re-reads the folder: contestants whose folder is gone are dropped with
  // their results, new folders are added, the others are kept untouched.
  void Refresh();

  // Removes every contestant's result on task EName, taking judged marks
  // off the contestants' totals.
  void CleanScore(const std::string& EName);
  // Keeps the results in step with the task set: results on tasks no
  // longer in it, and results never finished (jsNotyetJudged), are removed.
  void SyncE(const TExamSet& ESet);
  // The same with the task names sorted ascending by CompareNames.
  void SyncEA(const std::vector<std::string>& elist);

  // Reads a "ContestResult" document; errors of the file, of decompression
  // and of parsing are raised. A document without that root changes
  // nothing.
  void FileLoad(const std::string& FileName);
  void StreamLoad(std::istream& Stream);
  // Writes the document; a file is replaced only once completely written.
  void FileSave(const std::string& FileName) const;
  void StreamSave(std::ostream& Stream) const;

  // Replaces every contestant by the contestants of the element.
  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

  // Called before and after every reload and refresh.
  TNotify OnBeforeLoad;
  TNotify OnLoaded;

 private:
  void AddContestant(const std::string& Name);
  // Removes one result from a contestant, taking judged marks off its total.
  static void RemoveResult(TResultC& Contestant, const std::string& EName);

  std::string FDir;
};

}  // namespace zelkor
