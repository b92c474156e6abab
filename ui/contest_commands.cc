/*
 * Turns contestant and task names into judging lists, and applies mark removals and selection
 * changes to the contest's result and task sets. Names are looked up or listed anew on every call.
 * RemoveResult and RemoveAll end with UpdateScore, so the total of the contestant touched matches
 * its remaining results.
 */
#include "ui/contest_commands.h"

#include "common/contest_info.h"

namespace zelkor {
namespace {

// smAll and smNone set the flag whatever its value, and smInverse flips it; any other mode value
// leaves it unchanged.
bool Apply(TSelectMode mode, bool value) {
  switch (mode) {
    case smAll: return true;
    case smNone: return false;
    case smInverse: return !value;
  }
  return value;
}

// A non-empty name is returned alone, without checking that the contestant exists or is selected;
// otherwise the selected contestants are listed in set order.
std::vector<std::string> ContestantNames(const TContestInfo& contest, const std::string& only) {
  if (!only.empty()) return {only};
  std::vector<std::string> names;
  const TResultSet& set = contest.ResultSet();
  for (int i = 0; i < set.Count(); ++i)
    if (set.ObjI(i)->Enabled) names.push_back(set.ObjI(i)->Name());
  return names;
}

std::vector<std::string> ExamNames(const TContestInfo& contest, const std::string& only) {
  if (!only.empty()) return {only};
  std::vector<std::string> names;
  const TExamSet& set = contest.ExamSet();
  for (int i = 0; i < set.Count(); ++i)
    if (set.ObjI(i)->Enabled) names.push_back(set.ObjI(i)->Name());
  return names;
}

// A task the contestant has no result for removes nothing, but the total is still recomputed.
void RemoveResult(TResultC& contestant, const std::string& ename) {
  const int index = contestant.IndexOf(ename);
  if (index >= 0) contestant.Delete(index);
  contestant.UpdateScore();
}

void RemoveAll(TResultC& contestant) {
  contestant.Clear();
  contestant.UpdateScore();
}

}  // namespace

// With both names empty, RejudgePairs lists every selected contestant with every selected task.
std::vector<TJudgePair> JudgePairs(const TContestInfo& contest) { return RejudgePairs(contest, "", ""); }

// Pairs come in contestant-major order: contestants A, B and tasks X, Y give A-X, A-Y, B-X, B-Y.
// The task list is built once, outside the loop.
std::vector<TJudgePair> RejudgePairs(const TContestInfo& contest, const std::string& cname,
                                     const std::string& ename) {
  const std::vector<std::string> exams = ExamNames(contest, ename);
  std::vector<TJudgePair> pairs;
  for (const std::string& c : ContestantNames(contest, cname))
    for (const std::string& e : exams) pairs.push_back({c, e});
  return pairs;
}

void DeleteMarks(TContestInfo& contest, const std::string& cname, const std::string& ename) {
  TResultSet& set = contest.ResultSet();
  if (!cname.empty()) {
    TResultC* contestant = set.Obj(cname);
    // An unknown contestant name removes nothing.
    if (contestant == nullptr) return;
    if (ename.empty())
      RemoveAll(*contestant);
    else
      RemoveResult(*contestant, ename);
  } else if (!ename.empty()) {
    set.CleanScore(ename);
  } else {
    ClearAllResults(contest);
  }
}

void ClearAllResults(TContestInfo& contest) {
  TResultSet& set = contest.ResultSet();
  for (int i = 0; i < set.Count(); ++i) RemoveAll(*set.ObjI(i));
}

void SelectExams(TContestInfo& contest, TSelectMode mode) {
  TExamSet& set = contest.ExamSet();
  for (int i = 0; i < set.Count(); ++i) set.ObjI(i)->Enabled = Apply(mode, set.ObjI(i)->Enabled);
}

void SelectContestants(TContestInfo& contest, TSelectMode mode) {
  TResultSet& set = contest.ResultSet();
  for (int i = 0; i < set.Count(); ++i) set.ObjI(i)->Enabled = Apply(mode, set.ObjI(i)->Enabled);
}

}  // namespace zelkor
