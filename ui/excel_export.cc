// The workbook of the export, written with libxlsxwriter: the two tables,
// their formats, the filter, and widths and heights computed from the texts.
#include "ui/excel_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "common/contest_info.h"
#include "platform/error.h"
#include "ui/excel_export_file.h"
#include "ui/excel_export_layout.h"

namespace zelkor {
namespace {

constexpr const char* kFontName = "GUIFont";
constexpr double kFontSize = 10;
// The built-in number formats "@" (text) and "0.00".
constexpr uint8_t kTextFormat = 49;
constexpr uint8_t kScoreFormat = 2;
constexpr int kDetailsNoteColumn = 4;
constexpr int kDetailsFilterColumns = 3;

// Raises the writer's error with the file it was writing.
void Check(lxw_error err, const std::string& FileName) {
  if (err != LXW_NO_ERROR)
    throw Error("Không thể ghi bảng tính \"" + FileName + "\": " + std::string(lxw_strerror(err)));
}

// The workbook being written; freed without writing unless closed.
class TWorkbook {
 public:
  TWorkbook(const std::string& TempPath, std::string FileName) : FFileName(std::move(FileName)) {
    // Rows are written in order, so the sheets stream to disk and the
    // memory used stays flat however large the contest.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    FBook = workbook_new_opt(TempPath.c_str(), &options);
    if (FBook == nullptr) throw Error("Không thể tạo bảng tính \"" + FFileName + "\"");
  }
  ~TWorkbook() {
    if (FBook != nullptr) lxw_workbook_free(FBook);
  }
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  lxw_workbook* Get() const { return FBook; }
  const std::string& FileName() const { return FFileName; }
  lxw_worksheet* AddSheet(const char* Name) {
    lxw_worksheet* sheet = workbook_add_worksheet(FBook, Name);
    if (sheet == nullptr) throw Error("Không thể tạo trang \"" + std::string(Name) + "\" của bảng tính");
    return sheet;
  }
  // Writes the file; the workbook is freed whatever the outcome.
  void Close() { Check(workbook_close(std::exchange(FBook, nullptr)), FFileName); }

 private:
  lxw_workbook* FBook = nullptr;
  std::string FFileName;
};

enum class TNumFmt { General, Text, Score };

// How one cell looks; every table cell has the sheets' font and a thin
// border on all sides.
struct TCellStyle {
  TNumFmt NumFmt = TNumFmt::General;
  lxw_format_alignments HAlign = LXW_ALIGN_NONE;
  lxw_format_alignments VAlign = LXW_ALIGN_NONE;
  bool Wrap = false;
  auto Key() const { return std::make_tuple(static_cast<int>(NumFmt), static_cast<int>(HAlign), static_cast<int>(VAlign), Wrap); }
};

// One workbook format per distinct style, made on first use.
class TFormats {
 public:
  explicit TFormats(lxw_workbook* Book) : FBook(Book) {
    FFontOnly = workbook_add_format(FBook);
    SetFont(FFontOnly);
  }
  // The format of the table's columns, for their cells below the table:
  // only the font. (Formatting the columns right of the table too would
  // make the sheet's used range reach the last column.)
  lxw_format* FontOnly() const { return FFontOnly; }
  lxw_format* Of(const TCellStyle& Style) {
    lxw_format*& format = FCache[Style.Key()];
    if (format == nullptr) format = Make(Style);
    return format;
  }

 private:
  static void SetFont(lxw_format* Format) {
    format_set_font_name(Format, kFontName);
    format_set_font_size(Format, kFontSize);
  }
  lxw_format* Make(const TCellStyle& Style) {
    lxw_format* format = workbook_add_format(FBook);
    SetFont(format);
    format_set_border(format, LXW_BORDER_THIN);
    if (Style.NumFmt == TNumFmt::Text) format_set_num_format_index(format, kTextFormat);
    if (Style.NumFmt == TNumFmt::Score) format_set_num_format_index(format, kScoreFormat);
    if (Style.HAlign != LXW_ALIGN_NONE) format_set_align(format, Style.HAlign);
    if (Style.VAlign != LXW_ALIGN_NONE) format_set_align(format, Style.VAlign);
    if (Style.Wrap) format_set_text_wrap(format);
    return format;
  }

  lxw_workbook* FBook;
  lxw_format* FFontOnly;
  std::map<std::tuple<int, int, int, bool>, lxw_format*> FCache;
};

// The most characters a cell holds.
constexpr size_t kMaxCellChars = 32767;

// Cuts a text after kMaxCellChars characters (code points).
void CutToCellSize(std::string& Text) {
  if (Text.size() <= kMaxCellChars) return;
  size_t chars = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) continue;
    if (++chars > kMaxCellChars) {
      Text.resize(i);
      return;
    }
  }
}

// A text as a cell shows it: line breaks as single line feeds (a CR would
// be kept as a character of its own), no longer than a cell holds.
std::string CellText(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r') out += Text[i];
    else if (i + 1 >= Text.size() || Text[i + 1] != '\n') out += '\n';  // a lone CR breaks the line too
  }
  CutToCellSize(out);
  return out;
}

// What a cell shows, for fitting.
std::string ShownText(const TExportCell& Cell) {
  return Cell.Kind == TExportCell::ckNumber ? ScoreDisplayText(Cell.Number) : Cell.Text;
}

void WriteCell(lxw_worksheet* Sheet, int Row, int Col, const TExportCell& Cell, lxw_format* Format,
               const std::string& FileName) {
  switch (Cell.Kind) {
    case TExportCell::ckText:
      Check(worksheet_write_string(Sheet, Row, Col, CellText(Cell.Text).c_str(), Format), FileName);
      break;
    case TExportCell::ckNumber:
      Check(worksheet_write_number(Sheet, Row, Col, Cell.Number, Format), FileName);
      break;
    case TExportCell::ckEmpty:
      Check(worksheet_write_blank(Sheet, Row, Col, Format), FileName);
      break;
  }
}

// Writes the table row by row: the row's height first, then its cells.
template <class StyleOf, class LinesOf>
void WriteTable(lxw_worksheet* Sheet, const TExportTable& Table, TFormats& Formats, StyleOf styleOf, LinesOf linesOf,
                const std::string& FileName) {
  for (int r = 0; r < Table.RowCount(); ++r) {
    int lines = 1;
    for (int c = 0; c < Table.ColCount(); ++c) lines = std::max(lines, linesOf(c, Table.At(r, c)));
    Check(worksheet_set_row(Sheet, r, RowHeightForLines(lines), nullptr), FileName);
    for (int c = 0; c < Table.ColCount(); ++c) WriteCell(Sheet, r, c, Table.At(r, c), Formats.Of(styleOf(r, c)), FileName);
  }
}

// Widest shown text of a column.
double ColumnTextWidth(const TExportTable& Table, int Col) {
  double widest = 0;
  for (int r = 0; r < Table.RowCount(); ++r) widest = std::max(widest, TextDisplayWidth(ShownText(Table.At(r, Col))));
  return widest;
}

void WriteSummarySheet(lxw_worksheet* Sheet, const TExportTable& Table, TFormats& Formats, const std::string& FileName) {
  // Names left, scores right; the header row and the names as text.
  const auto styleOf = [](int r, int c) {
    TCellStyle style;
    style.NumFmt = r == 0 || c == 0 ? TNumFmt::Text : TNumFmt::Score;
    style.HAlign = c == 0 ? LXW_ALIGN_LEFT : LXW_ALIGN_RIGHT;
    return style;
  };
  const auto linesOf = [](int, const TExportCell& cell) { return LineCount(CellText(ShownText(cell))); };
  WriteTable(Sheet, Table, Formats, styleOf, linesOf, FileName);

  // Every score column, the total included, as wide as the widest.
  double scores = 0;
  for (int c = 1; c < Table.ColCount(); ++c) scores = std::max(scores, ColumnTextWidth(Table, c));
  Check(worksheet_set_column(Sheet, 0, 0, FittedColumnWidth(ColumnTextWidth(Table, 0)), Formats.FontOnly()), FileName);
  if (Table.ColCount() > 1)
    Check(worksheet_set_column(Sheet, 1, Table.ColCount() - 1, FittedColumnWidth(scores), Formats.FontOnly()), FileName);
}

void WriteDetailsSheet(lxw_worksheet* Sheet, const TExportTable& Table, TFormats& Formats, const std::string& FileName) {
  // Names, task and test left as text, the score right, the note left and
  // wrapped at its line breaks; everything at the top of its cell.
  const auto styleOf = [](int r, int c) {
    TCellStyle style;
    style.NumFmt = r == 0 || c < kDetailsFilterColumns ? TNumFmt::Text
                   : c == kDetailsNoteColumn           ? TNumFmt::General
                                                       : TNumFmt::Score;
    style.HAlign = c == kDetailsNoteColumn - 1 ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT;
    style.VAlign = LXW_ALIGN_VERTICAL_TOP;
    style.Wrap = c == kDetailsNoteColumn;
    return style;
  };
  const auto linesOf = [](int c, const TExportCell& cell) {
    const std::string text = CellText(ShownText(cell));
    return c == kDetailsNoteColumn ? WrappedLineCount(text, kMaxColumnWidth) : LineCount(text);
  };
  WriteTable(Sheet, Table, Formats, styleOf, linesOf, FileName);

  // The first columns fitted (never narrower than a column nobody fitted,
  // the headers with room for the filter buttons), the note column at
  // its widest.
  for (int c = 0; c < kDetailsNoteColumn; ++c) {
    double width = ColumnTextWidth(Table, c);
    if (c < kDetailsFilterColumns) width = std::max(width, TextDisplayWidth(Table.At(0, c).Text) + kFilterButtonWidth);
    Check(worksheet_set_column(Sheet, c, c, std::max(kDefaultColumnWidth, FittedColumnWidth(width)), Formats.FontOnly()),
          FileName);
  }
  Check(worksheet_set_column(Sheet, kDetailsNoteColumn, kDetailsNoteColumn, kMaxColumnWidth, Formats.FontOnly()),
        FileName);
  Check(worksheet_autofilter(Sheet, 0, 0, Table.RowCount() - 1, kDetailsFilterColumns - 1), FileName);
}

}  // namespace

void ExportToExcel(TContestInfo& Contest, const std::string& FileName) {
  Contest.ResultSet().SyncE(Contest.ExamSet());
  const TExportTable summary = SummaryTable(Contest);
  const TExportTable details = DetailsTable(Contest);

  TReplacingFile file(FileName);
  TWorkbook book(file.TempPath(), FileName);
  TFormats formats(book.Get());
  lxw_worksheet* summarySheet = book.AddSheet(kSummarySheetName);
  lxw_worksheet* detailsSheet = book.AddSheet(kDetailsSheetName);
  WriteSummarySheet(summarySheet, summary, formats, FileName);
  WriteDetailsSheet(detailsSheet, details, formats, FileName);
  worksheet_activate(summarySheet);
  book.Close();
  file.Commit();
}

}  // namespace zelkor
