// The result classes themselves: ownership links, score updates, folders.
#include "common/result_set.h"

#include <cmath>

#include "platform/file_utils.h"

namespace zelkor {

// Maps judge states to their names and links each result to the set holding it, by casting the set
// pointer to the owning class. The score updates rebuild a total from zero and skip any NaN or
// infinity. A contestant's folder is its owner's folder joined with its name.
const char* JudgeStateName(TJudgeState state) {
  switch (state) {
    case jsNotyetJudged: return "jsNotyetJudged";
    case jsJudged: return "jsJudged";
    case jsCompileError: return "jsCompileError";
    case jsNoSource: return "jsNoSource";
    case jsFailure: return "jsFailure";
    case jsUnknown: return "jsUnknown";
  }
  return "???";
}

void TResultT::SetOwner(TNamedObjSet<TResultT>* aOwner) {
  FOwner = static_cast<TResultE*>(aOwner);
}

void TResultE::SetOwner(TNamedObjSet<TResultE>* aOwner) {
  FOwner = static_cast<TResultC*>(aOwner);
}

void TResultC::SetOwner(TNamedObjSet<TResultC>* aOwner) {
  FOwner = static_cast<TResultSet*>(aOwner);
}

void TResultE::UpdateScore() {
  Evaluation = 0;
  // A NaN or infinity never reaches a total.
  for (const TResultT& test : *this)
    if (std::isfinite(test.Evaluation)) Evaluation += test.Evaluation;
}

// Only jsJudged tasks count: tasks judged 3 and 4.5 plus one jsCompileError give a total of 7.5.
void TResultC::UpdateScore() {
  Evaluation = 0;
  for (const TResultE& task : *this)
    if (task.state == jsJudged && std::isfinite(task.Evaluation)) Evaluation += task.Evaluation;
}

std::string TResultC::Dir() const {
  return JoinPath(FOwner != nullptr ? FOwner->Dir() : std::string(), FName);
}

}  // namespace zelkor
