#pragma once
// Running a task's checking program on one output, sandboxed by the
// execution engine: a memory and a time limit, its own process group killed
// at the end, no display, one process (no children) unless it is a script,
// its standard error caught in the evaluator's private folder, and its
// verdict read by the testlib convention.
#include <string>

#include "judge/child_restriction.h"
#include "judgers/support/judge_driver.h"

namespace zelkor::judgers {

inline constexpr unsigned kCheckerTimeLimitMs = 30'000;
inline constexpr unsigned long long kCheckerMemoryLimit = 2048ULL << 20;

struct CheckerCall {
  std::string program;
  std::string input;   // empty: the checker reads an empty input
  std::string output;
  std::string answer;
  std::string working_dir;
  // False for a script, whose "#!" line may start its interpreter through
  // another program (/usr/bin/env).
  bool single_process = true;
  unsigned time_limit_ms = kCheckerTimeLimitMs;
  // The grader's confinement in security mode; null runs it unconfined.
  IChildRestriction* restriction = nullptr;
};

// The score and text of one run. A checker that runs out of time, is killed,
// or cannot be started has failed (kEvaluatorFailed, with what happened).
[[nodiscard]] FileScore RunChecker(const CheckerCall& call);

}  // namespace zelkor::judgers
