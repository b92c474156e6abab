/*
 * Renders a loaded contest either as one JSON document or as an indented text report. Both paths
 * walk the tasks in order and then each contestant. For each contestant, ForEachTask merges the
 * contest's task list with that contestant's results by name, so a task with no result still gets
 * an entry, and a result whose name matches no task also appears. WriteContestJson nests
 * WriteTaskJson and WriteContestantJson, which in turn uses WriteResultJson. ContestText builds
 * the same walk as text, using Indented.
 */
#include "cli/contest_document.h"

#include <functional>
#include <vector>

#include "common/xml_attributes.h"

namespace zelkor::cli {

namespace {

// Calls Visit(task name, task or nullptr, result or nullptr) for every task
// of the contest and every result of the contestant, once per name, in name
// order.
void ForEachTask(const TResultC& Contestant, const TExamSet& Exams,
                 const std::function<void(const std::string&, const TResultE*)>& Visit) {
  // This is a merge of two sequences that must both iterate in CompareNames order. With tasks A,
  // B, C and results B, D, the visits are A (no result), B (with result), C (no result) and D
  // (with result).
  auto exam = Exams.begin();
  auto result = Contestant.begin();
  while (exam != Exams.end() || result != Contestant.end()) {
    int order;
    // Once one side runs out, the other side is drained. The order is forced to 1 or -1 so that no
    // comparison touches an end iterator.
    if (exam == Exams.end()) order = 1;
    else if (result == Contestant.end()) order = -1;
    else order = CompareNames((*exam).Name(), (*result).Name());
    if (order < 0) {
      Visit((*exam).Name(), nullptr);
      ++exam;
    } else {
      Visit((*result).Name(), &*result);
      ++result;
      // On equal names both sides advance, so a task and its result produce one visit, not two.
      if (order == 0) ++exam;
    }
  }
}

void WriteResultJson(TJsonWriter& Json, const std::string& Task, const TResultE* Result) {
  Json.BeginObject();
  Json.Field("task", Task);
  // A missing result is written as not yet judged, with evaluation 0 and empty text, so every
  // entry has the same fields.
  Json.Field("state", JudgeStateName(Result != nullptr ? Result->state : jsNotyetJudged));
  Json.Field("evaluation", Result != nullptr ? Result->Evaluation : 0.0);
  Json.Field("text", Result != nullptr ? std::string_view(Result->EvaluationText) : std::string_view());
  // The "tests" array is always present, and it is filled only for a judged result.
  Json.Key("tests").BeginArray();
  if (Result != nullptr && Result->state == jsJudged) {
    for (const TResultT& test : *Result) {
      Json.BeginObject();
      Json.Field("name", test.Name());
      Json.Field("evaluation", test.Evaluation);
      Json.Field("text", test.EvaluationText);
      Json.EndObject();
    }
  }
  Json.EndArray();
  Json.EndObject();
}

// A report item for the terminal: line breaks of any kind become one
// newline followed by the indentation.
std::string Indented(const std::string& Item, const std::string& Indent) {
  std::string out = Indent;
  for (std::size_t i = 0; i < Item.size(); ++i) {
    // A "\r\n" pair counts as one break: the '\r' is skipped and the '\n' makes the newline. For
    // example, "a\r\nb" with indent "  " gives "  a\n  b\n".
    if (Item[i] == '\r' && i + 1 < Item.size() && Item[i + 1] == '\n') continue;
    if (Item[i] == '\r' || Item[i] == '\n') {
      out += '\n';
      out += Indent;
    } else {
      out += Item[i];
    }
  }
  return out + '\n';
}

}  // namespace

void WriteTaskJson(TJsonWriter& Json, const TExamInfo& Exam) {
  Json.BeginObject();
  Json.Field("name", Exam.Name());
  Json.Field("inputFile", Exam.InputFile);
  Json.Field("outputFile", Exam.OutputFile);
  Json.Field("useStdIn", Exam.UseStdIn);
  Json.Field("useStdOut", Exam.UseStdOut);
  Json.Field("evaluator", Exam.EvaluatorName);
  Json.Field("mark", Exam.Mark);
  Json.Field("timeLimit", Exam.TimeLimit);
  Json.Field("memoryLimit", Exam.MemoryLimit);
  // Each test below is written with both its own fields and the results of its GetActual* calls,
  // side by side.
  Json.Field("totalMark", Exam.TotalMark());
  Json.Key("tests").BeginArray();
  for (const TTestInfo& test : Exam) {
    Json.BeginObject();
    Json.Field("name", test.Name());
    Json.Field("mark", test.Mark);
    Json.Field("timeLimit", test.TimeLimit);
    Json.Field("memoryLimit", test.MemoryLimit);
    Json.Field("effectiveMark", test.GetActualMark());
    Json.Field("effectiveTimeLimit", test.GetActualTimeLimit());
    Json.Field("effectiveMemoryLimit", test.GetActualMemoryLimit());
    Json.EndObject();
  }
  Json.EndArray();
  Json.EndObject();
}

void WriteContestantJson(TJsonWriter& Json, const TResultC& Contestant, const TExamSet& Exams) {
  Json.BeginObject();
  Json.Field("name", Contestant.Name());
  Json.Field("total", Contestant.Evaluation);
  Json.Key("results").BeginArray();
  ForEachTask(Contestant, Exams,
              [&](const std::string& task, const TResultE* result) { WriteResultJson(Json, task, result); });
  Json.EndArray();
  Json.EndObject();
}

void WriteContestJson(TJsonWriter& Json, const TContestInfo& Contest, const std::string& FileName) {
  Json.BeginObject();
  Json.Field("file", FileName);
  Json.Key("tasks").BeginArray();
  for (const TExamInfo& exam : Contest.ExamSet()) WriteTaskJson(Json, exam);
  Json.EndArray();
  Json.Key("contestants").BeginArray();
  for (const TResultC& contestant : Contest.ResultSet())
    WriteContestantJson(Json, contestant, Contest.ExamSet());
  Json.EndArray();
  Json.EndObject();
}

std::string ContestText(const TContestInfo& Contest, const std::string& FileName,
                        const TNumberFormat& Format) {
  std::string out = "Contest: " + FileName + "\n";
  out += "Tasks: " + std::to_string(Contest.ExamSet().Count()) + "\n";
  for (const TExamInfo& exam : Contest.ExamSet()) {
    out += "  " + exam.Name() + ": input " + exam.InputFile + (exam.UseStdIn ? " (standard input)" : "") +
           ", output " + exam.OutputFile + (exam.UseStdOut ? " (standard output)" : "") + ", evaluator " +
           (exam.EvaluatorName.empty() ? "(none)" : exam.EvaluatorName) + ", mark " +
           FormatFixedFloat(exam.Mark) + ", time " + FormatFixedFloat(exam.TimeLimit) + " s, memory " +
           FormatFixedFloat(exam.MemoryLimit) + " MB, worth " + FormatFixedFloat(exam.TotalMark()) + "\n";
    for (const TTestInfo& test : exam)
      out += "    " + test.Name() + ": mark " + FormatFixedFloat(test.GetActualMark()) + ", time " +
             FormatFixedFloat(test.GetActualTimeLimit()) + " s, memory " +
             FormatFixedFloat(test.GetActualMemoryLimit()) + " MB\n";
  }
  out += "Contestants: " + std::to_string(Contest.ResultSet().Count()) + "\n";
  for (const TResultC& contestant : Contest.ResultSet()) {
    // The contestant total uses the number format, while the task lines above use
    // FormatFixedFloat.
    out += "  " + contestant.Name() + ": total " + Format.Format(contestant.Evaluation) + "\n";
    ForEachTask(contestant, Contest.ExamSet(), [&](const std::string& task, const TResultE* result) {
      if (result == nullptr) {
        // A task with no result gets one fixed line instead of a report.
        out += "    " + contestant.Name() + "\u2023" + task + ": Chưa chấm\n";
        return;
      }
      std::vector<std::string> lines;
      result->ReportText(lines, Format);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // The task's own line, then its text and tests one level deeper.
        if (i > 0 && lines[i].empty()) continue;
        out += Indented(lines[i], i == 0 ? "    " : "      ");
      }
    });
  }
  // The report ends with a newline, since each line added above ends with one.
  return out;
}

}  // namespace zelkor::cli
