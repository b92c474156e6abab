#pragma once
// Column widths and row heights of the exported sheets, computed from the
// texts the way a spreadsheet application fits them: widths in characters
// of the standard font, heights in points.
#include <string>
#include <string_view>

namespace zelkor {

// Limits of the workbook format.
inline constexpr double kMaxColumnWidth = 255;
inline constexpr double kMaxRowHeight = 409;
// The width of a column nobody has fitted, and the height of one line of
// text in the sheets' font (size 10).
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kLineHeight = 12.75;
// Room a fitted column keeps beside its widest text, and the room the
// filter button takes in a header cell.
inline constexpr double kCellPadding = 1;
inline constexpr double kFilterButtonWidth = 2;

// Display width of one line of text in characters: combining marks take
// none, East Asian wide characters two, everything else one.
[[nodiscard]] double LineDisplayWidth(std::string_view Line);
// The widest line of a text (lines end at LF; a CR before it is ignored).
[[nodiscard]] double TextDisplayWidth(std::string_view Text);
// Lines a text takes in a column of that width when it wraps (at least 1).
[[nodiscard]] int WrappedLineCount(std::string_view Text, double ColumnWidth);
// Lines a text takes when it does not wrap (at least 1).
[[nodiscard]] int LineCount(std::string_view Text);

// The width that shows a text of that display width whole, within the
// format's limit.
[[nodiscard]] double FittedColumnWidth(double TextWidth);
// The height of a row showing that many lines, within the format's limit.
[[nodiscard]] double RowHeightForLines(int Lines);

// A score as the number format "0.00" shows it.
[[nodiscard]] std::string ScoreDisplayText(double Score);

}  // namespace zelkor
