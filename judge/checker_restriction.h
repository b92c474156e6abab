#pragma once
// What an evaluator that runs a checking program gets from security mode for
// one evaluator call: the restriction to hand its execution engine
// (TExecEngine::SetChildRestriction), under which the checking program may
// read the test's folder and the contest room and nothing else, and a way to
// let it read and run one path more — the checking program itself, wherever
// the evaluator found or compiled it.
#include <string>

#include "judge/child_restriction.h"

namespace zelkor {

class ICheckerRestriction : public IChildRestriction {
 public:
  // Lets the checking programs of this evaluator call read (and execute)
  // `path`: a file, or a folder with everything below it. Lasts until the
  // evaluator call ends. Throws Error when it cannot be opened to them.
  virtual void AllowReadOnly(const std::string& path) = 0;
};

}  // namespace zelkor
