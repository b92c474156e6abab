#pragma once
// What the main window's commands do to the contest, apart from the window:
// the judging lists, removing marks and selecting tasks or contestants.
// Contestants and tasks are named, not pointed at, so that a name picked
// with the mouse stays meaningful after the sets were reloaded.
#include <string>
#include <vector>

#include "judge/judge_engine.h"

namespace zelkor {

class TContestInfo;

// Every selected contestant in name order, for each every selected task in
// name order.
[[nodiscard]] std::vector<TJudgePair> JudgePairs(const TContestInfo& contest);
// The same, but the contestant `cname` alone when not empty and the task
// `ename` alone when not empty, selected or not.
[[nodiscard]] std::vector<TJudgePair> RejudgePairs(const TContestInfo& contest, const std::string& cname,
                                                   const std::string& ename);

// Removes marks: of contestant `cname` on task `ename`; all of `cname`'s
// when `ename` is empty; every contestant's on `ename` when `cname` is
// empty; everything when both are empty. The totals of the contestants
// touched are recomputed.
void DeleteMarks(TContestInfo& contest, const std::string& cname, const std::string& ename);
// Removes every result of every contestant (after the tasks changed).
void ClearAllResults(TContestInfo& contest);

enum TSelectMode { smAll, smNone, smInverse };
void SelectExams(TContestInfo& contest, TSelectMode mode);
void SelectContestants(TContestInfo& contest, TSelectMode mode);

}  // namespace zelkor
