#pragma once
// What zelkor-cli prints about a contest: its tasks (settings, tests with
// their effective mark, time and memory) and every contestant's results,
// as text for people or as one JSON document for programs.
//
// JSON layout:
//   { "file": "...",
//     "tasks": [ { "name", "inputFile", "outputFile", "useStdIn", "useStdOut",
//                  "evaluator", "mark", "timeLimit", "memoryLimit", "totalMark",
//                  "tests": [ { "name", "mark", "timeLimit", "memoryLimit",
//                               "effectiveMark", "effectiveTimeLimit",
//                               "effectiveMemoryLimit" } ] } ],
//     "contestants": [ { "name", "total",
//                        "results": [ { "task", "state", "evaluation", "text",
//                                       "tests": [ { "name", "evaluation", "text" } ] } ] } ] }
// Time limits are in seconds, memory limits in megabytes, as stored. A
// contestant lists one result per task of the contest (a task not judged
// yet shows as "jsNotyetJudged" with no tests), and also the stored
// results on tasks the contest no longer has; all in name order.
#include <string>

#include "cli/json_writer.h"
#include "common/contest_info.h"
#include "common/number_format.h"

namespace zelkor::cli {

void WriteTaskJson(TJsonWriter& Json, const TExamInfo& Exam);
void WriteContestantJson(TJsonWriter& Json, const TResultC& Contestant, const TExamSet& Exams);
// The whole document above; FileName goes into "file".
void WriteContestJson(TJsonWriter& Json, const TContestInfo& Contest, const std::string& FileName);

// The same content as text: the task settings, then each contestant's
// total and the report of every result (see TResultE::ReportText), scores
// in the given number format.
[[nodiscard]] std::string ContestText(const TContestInfo& Contest, const std::string& FileName,
                                      const TNumberFormat& Format);

}  // namespace zelkor::cli
