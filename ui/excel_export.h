#pragma once
// Spreadsheet export of a contest: the score table and the judging details
// as an .xlsx workbook with two sheets, and the score table as CSV.
//
// Workbook:
//   "Tổng hợp điểm"  one row per contestant, one column per task, the total
//                    last; a task the contestant has not been judged on
//                    shows the state's text instead of a score.
//   "Chi tiết chấm"  per contestant: a row with the total, a row per task
//                    with the score and the note, and after a judged task
//                    a row per test.
// Both sheets: font "GUIFont" size 10, thin borders around every cell of
// the table, headers and names stored as text (so a contestant code of
// digits keeps its leading zeros), scores with the number format "0.00".
// Column widths and row heights are computed from the texts, since the
// writer does not measure them.
//
// Both exports first bring the results in line with the task set
// (TResultSet::SyncE): results on tasks no longer there and results never
// finished are removed.
#include <string>
#include <vector>

#include "common/result_set.h"

namespace zelkor {

class TContestInfo;

// One cell of a table: empty, a text or a number.
struct TExportCell {
  enum TKind { ckEmpty, ckText, ckNumber };
  TKind Kind = ckEmpty;
  std::string Text;
  double Number = 0;

  static TExportCell OfText(std::string s) { return {ckText, std::move(s), 0}; }
  static TExportCell OfNumber(double x) { return {ckNumber, {}, x}; }
};

// A rectangular table of cells, row by row, counted from 0.
class TExportTable {
 public:
  TExportTable(int RowCount, int ColCount);
  [[nodiscard]] int RowCount() const { return FRowCount; }
  [[nodiscard]] int ColCount() const { return FColCount; }
  TExportCell& At(int Row, int Col) { return FCells[Index(Row, Col)]; }
  [[nodiscard]] const TExportCell& At(int Row, int Col) const { return FCells[Index(Row, Col)]; }

 private:
  [[nodiscard]] size_t Index(int Row, int Col) const;

  int FRowCount;
  int FColCount;
  std::vector<TExportCell> FCells;
};

// The most rows and columns one sheet can hold.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

// Sheet names, in workbook order.
inline constexpr const char* kSummarySheetName = "Tổng hợp điểm";
inline constexpr const char* kDetailsSheetName = "Chi tiết chấm";

// The text of an evaluation without the carriage returns, line feeds and
// end-of-file characters (26) at either end; line breaks inside stay.
[[nodiscard]] std::string ExportNote(const std::string& EvaluationText);
// The summary cell of a task result: its score when judged, else the text
// of its state ("Chưa chấm", "ℱ Dịch lỗi", ...).
[[nodiscard]] TExportCell SummaryStateCell(const TResultE& Result);
// The note of a task result on the details sheet: "✓ " and the note when
// judged, "ℱ Dịch lỗi: " and the note for a compile error, else the text of
// the state.
[[nodiscard]] std::string DetailsStateNote(const TResultE& Result);

// The two tables of the workbook. The result set must already be in line
// with the task set; a task without a result is read as the set's
// placeholder (not judged). A table larger than a sheet can hold raises
// Error before anything is built.
[[nodiscard]] TExportTable SummaryTable(TContestInfo& Contest);
[[nodiscard]] TExportTable DetailsTable(TContestInfo& Contest);

// Writes the workbook to FileName. The file is written under a temporary
// name in the same folder and renamed only when complete, so on any error
// (raised as Error with the message) no partial workbook is left behind
// and a file already there stays as it was.
void ExportToExcel(TContestInfo& Contest, const std::string& FileName);

// Writes the score table as CSV: UTF-8 with a byte-order mark, fields
// quoted as RFC 4180 says, CR LF after every record, scores as plain
// numbers with '.' decimals. Replaced only when complete, like the
// workbook.
void ExportToCsv(TContestInfo& Contest, const std::string& FileName);
// The CSV text of a table (what ExportToCsv writes).
[[nodiscard]] std::string CsvText(const TExportTable& Table);

// For the window program, which writes the workbook into the user's
// private temporary folder and opens it with the desktop's default
// application: a new, unused file name ending in ".xlsx" in that folder.
// The file is created empty, so that no other export takes the same name.
[[nodiscard]] std::string NewExportFileName();
// The message shown when no application can open the workbook: "Không
// khởi động được Excel", then the path where the workbook was written.
[[nodiscard]] std::string ExcelStartFailedMessage(const std::string& WorkbookPath);

}  // namespace zelkor
