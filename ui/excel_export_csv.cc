// The score table as CSV, for programs that read scores from a text file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "common/contest_info.h"
#include "ui/excel_export.h"
#include "ui/excel_export_file.h"

namespace zelkor {
namespace {

// A score as a plain number: '.' before the decimals whatever the locale,
// no exponent, at most 15 significant digits (as scores are stored), no
// trailing zeros.
std::string CsvNumber(double x) {
  if (!std::isfinite(x)) return x != x ? "NaN" : x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(x))));
  const int decimals = std::clamp(14 - magnitude, 0, 17);
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
  std::string s(text, ec == std::errc() ? end : text);
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// A text field, quoted when it holds a comma, a quote or a line break
// (quotes doubled inside). A text that a spreadsheet would take for a
// formula (starting with =, +, -, @, a tab or a CR) gets a leading
// apostrophe: contestant and task names come from folder names, which
// anyone taking part can choose.
std::string CsvField(const std::string& text) {
  std::string field = text;
  if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
    field.insert(0, 1, '\'');
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string CsvText(const TExportTable& Table) {
  std::string out = "\xEF\xBB\xBF";
  for (int r = 0; r < Table.RowCount(); ++r) {
    for (int c = 0; c < Table.ColCount(); ++c) {
      if (c > 0) out += ',';
      const TExportCell& cell = Table.At(r, c);
      if (cell.Kind == TExportCell::ckNumber) out += CsvNumber(cell.Number);
      else if (cell.Kind == TExportCell::ckText) out += CsvField(cell.Text);
    }
    out += "\r\n";
  }
  return out;
}

void ExportToCsv(TContestInfo& Contest, const std::string& FileName) {
  Contest.ResultSet().SyncE(Contest.ExamSet());
  const std::string text = CsvText(SummaryTable(Contest));
  TReplacingFile file(FileName);
  file.WriteText(text);
  file.Commit();
}

}  // namespace zelkor
