// Widths and heights of the exported sheets, computed from the texts.
#include "ui/excel_export_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace zelkor {
namespace {

// Decodes one code point at s[i] and advances i; a malformed byte counts
// as one character of its own.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  // A length of 0 marks a malformed sequence. Returning the raw byte and stepping past it keeps
  // the caller's loop advancing, so it always ends.
  const TUtf8Char c = DecodeUtf8(s, i);
  if (c.Length == 0) return static_cast<unsigned char>(s[i++]);
  i += c.Length;
  return c.CodePoint;
}

bool IsCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C ||
         c == 0x200D || c == 0xFEFF;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// Calls f on every line of the text (without its CR LF or LF).
template <class F>
void ForEachLine(std::string_view text, F f) {
  // "a\r\nb" gives the lines "a" and "b". A trailing LF gives a final empty line, so "x\n" is two
  // lines, and an empty text is one empty line.
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

double LineDisplayWidth(std::string_view Line) {
  double width = 0;
  for (size_t i = 0; i < Line.size();) {
    const char32_t c = NextCodePoint(Line, i);
    // For example, "e", then U+0301, then U+4E00 measures 1 + 0 + 2 = 3.
    width += IsCombining(c) ? 0 : IsWide(c) ? 2 : 1;
  }
  return width;
}

double TextDisplayWidth(std::string_view Text) {
  double widest = 0;
  ForEachLine(Text, [&](std::string_view line) { widest = std::max(widest, LineDisplayWidth(line)); });
  return widest;
}

int WrappedLineCount(std::string_view Text, double ColumnWidth) {
  const double room = std::max(1.0, ColumnWidth - kCellPadding);
  int lines = 0;
  ForEachLine(Text, [&](std::string_view line) {
    lines += std::max(1, static_cast<int>(std::ceil(LineDisplayWidth(line) / room)));
  });
  return lines;
}

int LineCount(std::string_view Text) {
  // Only LF is counted, so "a\nb\n" gives 3, the same count ForEachLine makes with its trailing
  // empty line.
  return 1 + static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

// A text 30 wide gives 31, and one 300 wide is capped at 255.
double FittedColumnWidth(double TextWidth) { return std::min(kMaxColumnWidth, TextWidth + kCellPadding); }

// A count of zero or less is treated as one line (12.75). 40 lines would be 510 and is capped at
// 409.
double RowHeightForLines(int Lines) { return std::min(kMaxRowHeight, std::max(1, Lines) * kLineHeight); }

std::string ScoreDisplayText(double Score) {
  char text[64];
  // Rounds to two decimals, so 3.14159 becomes "3.14".
  std::snprintf(text, sizeof text, "%.2f", Score);
  return text;
}

}  // namespace zelkor
