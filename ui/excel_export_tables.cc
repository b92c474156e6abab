// The two tables of the export, built completely in memory from the task
// set and the result set before anything is written.
#include <stdexcept>

#include "common/contest_info.h"
#include "platform/error.h"
#include "ui/excel_export.h"

namespace zelkor {

TExportTable::TExportTable(int RowCount, int ColCount) : FRowCount(RowCount), FColCount(ColCount) {
  // Negative sizes are rejected before the product is taken. The cells live row after row in one
  // vector of RowCount × ColCount entries.
  if (RowCount < 0 || ColCount < 0) throw std::invalid_argument("TExportTable: negative size");
  FCells.resize(static_cast<size_t>(RowCount) * static_cast<size_t>(ColCount));
}

size_t TExportTable::Index(int Row, int Col) const {
  if (Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount)
    throw std::out_of_range("TExportTable: cell outside the table");
  // Row-major position: in a table 5 columns wide, cell (2, 4) is 2 × 5 + 4 = 14.
  return static_cast<size_t>(Row) * static_cast<size_t>(FColCount) + static_cast<size_t>(Col);
}

std::string ExportNote(const std::string& EvaluationText) {
  constexpr const char kTrimmed[] = "\r\n\x1a";
  // Only CR, LF and the \x1a byte are stripped, and only at the two ends, so spaces and inner line
  // breaks stay. "\r\nOK\r\n" gives "OK", and a text made only of these characters gives "".
  const size_t first = EvaluationText.find_first_not_of(kTrimmed);
  if (first == std::string::npos) return {};
  const size_t last = EvaluationText.find_last_not_of(kTrimmed);
  return EvaluationText.substr(first, last - first + 1);
}

TExportCell SummaryStateCell(const TResultE& Result) {
  // Only a judged result becomes a number cell. Every other state, including values outside the
  // listed cases, becomes a text cell.
  switch (Result.state) {
    case jsNotyetJudged: return TExportCell::OfText("Chưa chấm");
    case jsJudged: return TExportCell::OfNumber(Result.Evaluation);
    case jsCompileError: return TExportCell::OfText("ℱ Dịch lỗi");
    case jsNoSource: return TExportCell::OfText("∄ Không nộp");
    case jsFailure: return TExportCell::OfText("⚠ Lỗi nghiêm trọng");
    default: return TExportCell::OfText("?");
  }
}

std::string DetailsStateNote(const TResultE& Result) {
  switch (Result.state) {
    case jsNotyetJudged: return "Chưa chấm";
    // Judged and compile-error results append their trimmed evaluation text after the marker; the
    // other states give fixed text.
    case jsJudged: return "✓ " + ExportNote(Result.EvaluationText);
    case jsCompileError: return "ℱ Dịch lỗi: " + ExportNote(Result.EvaluationText);
    case jsNoSource: return "∄ Không nộp";
    case jsFailure: return "⚠ Lỗi nghiêm trọng";
    default: return "?";
  }
}

namespace {

void CheckSheetSize(long long rows, long long cols, const char* sheet) {
  if (rows > kMaxSheetRows || cols > kMaxSheetColumns)
    throw Error("Trang \"" + std::string(sheet) + "\" cần " + std::to_string(rows) + " dòng và " +
                std::to_string(cols) + " cột, quá giới hạn của một trang bảng tính (" +
                std::to_string(kMaxSheetRows) + " dòng, " + std::to_string(kMaxSheetColumns) + " cột)");
}

}  // namespace

TExportTable SummaryTable(TContestInfo& Contest) {
  TExamSet& exams = Contest.ExamSet();
  TResultSet& results = Contest.ResultSet();
  const int E = exams.Count();
  // The sizes are formed with 1LL and 2LL so that adding the header row and the name and total
  // columns cannot overflow int before the limits are checked. The check comes before the table is
  // allocated.
  CheckSheetSize(results.Count() + 1LL, E + 2LL, kSummarySheetName);
  TExportTable table(results.Count() + 1, E + 2);
  table.At(0, 0) = TExportCell::OfText("Mã thí sinh");
  int col = 1;
  for (const TExamInfo& exam : exams) table.At(0, col++) = TExportCell::OfText(exam.Name());
  table.At(0, E + 1) = TExportCell::OfText("Tổng điểm");
  int row = 1;
  for (TResultC& contestant : results) {
    table.At(row, 0) = TExportCell::OfText(contestant.Name());
    col = 1;
    // Each cell is looked up by task name through ObjX, so the columns follow the task set's order
    // rather than the order of the contestant's own results.
    for (const TExamInfo& exam : exams) table.At(row, col++) = SummaryStateCell(contestant.ObjX(exam.Name()));
    table.At(row, E + 1) = TExportCell::OfNumber(contestant.Evaluation);
    ++row;
  }
  return table;
}

namespace {

// 1 + R + R x E + the test results of every judged task result.
int DetailsRowCount(TContestInfo& Contest) {
  const int R = Contest.ResultSet().Count();
  const int E = Contest.ExamSet().Count();
  // For example, 2 contestants and 3 tasks, one judged result with 4 tests: 1 + 2 + 6 + 4 = 13
  // rows.
  long long rows = 1 + static_cast<long long>(R) + static_cast<long long>(R) * E;
  for (const TResultC& contestant : Contest.ResultSet())
    for (const TResultE& result : contestant)
      if (result.state == jsJudged) rows += result.Count();
  // The limits are checked while the total is still a long long, before it is narrowed to int.
  CheckSheetSize(rows, 5, kDetailsSheetName);
  return static_cast<int>(rows);
}

// row is taken by reference and advanced once per test, so the caller carries on below the last
// test row.
void FillTestRows(TExportTable& table, int& row, const std::string& cname, const TResultE& result) {
  for (const TResultT& test : result) {
    table.At(row, 0) = TExportCell::OfText(cname);
    table.At(row, 1) = TExportCell::OfText(result.Name());
    table.At(row, 2) = TExportCell::OfText(test.Name());
    table.At(row, 3) = TExportCell::OfNumber(test.Evaluation);
    table.At(row, 4) = TExportCell::OfText(ExportNote(test.EvaluationText));
    ++row;
  }
}

}  // namespace

TExportTable DetailsTable(TContestInfo& Contest) {
  // The loops below must write exactly the rows DetailsRowCount counted: one row per contestant,
  // then per task one row plus one row per test when the result is judged.
  TExportTable table(DetailsRowCount(Contest), 5);
  const char* const headers[] = {"Mã thí sinh", "Bài thi", "Test", "Điểm", "Ghi chú"};
  for (int c = 0; c < 5; ++c) table.At(0, c) = TExportCell::OfText(headers[c]);
  int row = 1;
  for (TResultC& contestant : Contest.ResultSet()) {
    const std::string& cname = contestant.Name();
    table.At(row, 0) = TExportCell::OfText(cname);
    // The contestant's row fills only the name and the total; its task, test and note cells keep
    // their default value.
    table.At(row, 3) = TExportCell::OfNumber(contestant.Evaluation);
    ++row;
    for (const TExamInfo& exam : Contest.ExamSet()) {
      const TResultE& result = contestant.ObjX(exam.Name());
      table.At(row, 0) = TExportCell::OfText(cname);
      table.At(row, 1) = TExportCell::OfText(exam.Name());
      table.At(row, 3) = TExportCell::OfNumber(result.Evaluation);
      table.At(row, 4) = TExportCell::OfText(DetailsStateNote(result));
      ++row;
      // Test rows follow judged results only, matching the count in DetailsRowCount.
      if (result.state == jsJudged) FillTestRows(table, row, cname, result);
    }
  }
  return table;
}

}  // namespace zelkor
