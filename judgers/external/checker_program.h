#pragma once
// Finding the checking program of a task and making it ready to run.
//
// The task folder (the parent of every test folder) may hold, looked up
// ignoring the case of ASCII letters and in this order:
//   Check<task>        a program: a Linux executable or a script ("#!")
//   Check<task>.exe    the same under the name the compiled programs of
//                      this grader carry (a Windows program is skipped)
//   Check<task>.cpp    C++ source, compiled with g++ once and kept, keyed by
//                      its path, size and modification time, in the user's
//                      private temporary folder; a changed source is
//                      compiled again, a failed compilation is not retried
//                      until the source changes
// A program file that lost its execute permission (tasks copied from an
// archive or another system) is run from a copy in that folder.
#include <string>

namespace zelkor::judgers {

// How long g++ may take for one checker, in milliseconds.
inline constexpr unsigned kCheckerCompileTimeLimitMs = 120'000;

struct CheckerProgram {
  std::string path;     // the program to run; empty when there is none
  std::string error;    // why there is none, as a result text
  bool script = false;  // a "#!" script: its interpreter may be started
                        // through another program (#!/usr/bin/env python3)
};

[[nodiscard]] CheckerProgram PrepareChecker(const std::string& task_folder,
                                            const std::string& exam_name);

}  // namespace zelkor::judgers
