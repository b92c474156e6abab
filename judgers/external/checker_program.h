#pragma once
// Finding the checking program of a task and making it ready to run.
//
// The task folder (the parent of every test folder) may hold, looked up
// ignoring the case of ASCII letters and in this order:
//   Check<task>        a program: a Linux executable or a script ("#!")
//   Check<task>.exe    the same under the name the compiled programs of
//                      this grader carry (a Windows program is skipped)
//   Check<task>.cpp    C++ source, compiled with g++ once and kept, keyed by
//                      its path, size and modification time, in the
//                      evaluator's private folder (CheckerScratchDir); a
//                      changed source is compiled again, a failed
//                      compilation is not retried until the source changes
// A program file that lost its execute permission (tasks copied from an
// archive or another system) is run from a copy in that folder.
#include <string>

namespace zelkor::judgers {

// The evaluator's folder, "<temp>/zelkor-<uid>-checkers/" (mode 0711):
// compiled checkers and the checkers' standard error. In security mode a
// checker compiled there is opened to the security account for each call,
// the file alone: the folder lets others pass through but not list it, and
// everything in it is closed to them (0700 programs, 0600 texts), so
// graders running at the same time never change the folder's permissions
// under each other.
[[nodiscard]] std::string CheckerScratchDir();

// An empty file `name` in that folder that only the grader may read, made
// anew (whatever had the name is removed first). Returns its path.
[[nodiscard]] std::string NewPrivateFile(const std::string& name);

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
