/*
 * Builds the judge's score table as rows of strings and aligns its columns by terminal width.
 * DisplayWidth decodes UTF-8 with DecodeUtf8 and counts combining marks and zero-width characters
 * as 0 columns, the listed wide ranges as 2, and everything else, including each broken byte, as
 * 1. ScoreTable first collects a header and one row per contestant, then finds each column's
 * widest cell, then pads each cell to that width.
 */
#include "cli/score_table.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/utf8.h"

namespace zelkor::cli {
namespace {

constexpr char kNameCaption[] = "Thí sinh";
constexpr char kTotalCaption[] = "Tổng điểm";
constexpr char kGap[] = "  ";

// Decodes one UTF-8 sequence at text[i], advancing i; a broken byte counts
// as one character of its own.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const TUtf8Char c = DecodeUtf8(text, i);
  // A byte DecodeUtf8 rejects is consumed on its own, so the loop always moves forward.
  if (c.Length == 0) return static_cast<unsigned char>(text[i++]);
  i += c.Length;
  return c.CodePoint;
}

bool IsCombining(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200B || cp == 0x200D;
}

bool IsWide(uint32_t cp) {
  // A CJK ideograph or a Hangul syllable, for example, counts as 2 columns.
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

std::string Padded(const std::string& text, int width, bool right) {
  // A text already as wide as the column, or wider, gets no fill.
  const std::string fill(static_cast<size_t>(std::max(0, width - DisplayWidth(text))), ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = NextCodePoint(text, i);
    width += IsCombining(cp) ? 0 : IsWide(cp) ? 2 : 1;
  }
  return width;
}

std::string ScoreCell(const TResultC& Contestant, const std::string& ExamName, const TNumberFormat& Format) {
  const TResultE* result = Contestant.Obj(ExamName);
  // A task with no stored result shows an empty cell, the same as one not yet judged.
  if (result == nullptr) return {};
  switch (result->state) {
    case jsNotyetJudged: return {};
    case jsJudged: return "✓ " + Format.Format(result->Evaluation);
    case jsCompileError: return "ℱ";
    case jsNoSource: return "∄";
    case jsFailure: return "⚠";
    default: return "?";
  }
}

std::string ScoreTable(const TContestInfo& Contest, const TNumberFormat& Format) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header{kNameCaption};
  for (const TExamInfo& exam : Contest.ExamSet()) header.push_back(exam.Name());
  header.push_back(kTotalCaption);
  rows.push_back(std::move(header));
  for (const TResultC& contestant : Contest.ResultSet()) {
    std::vector<std::string> row{contestant.Name()};
    for (const TExamInfo& exam : Contest.ExamSet()) row.push_back(ScoreCell(contestant, exam.Name(), Format));
    row.push_back(Format.Format(contestant.Evaluation));
    rows.push_back(std::move(row));
  }
  // Every row has as many cells as the header: the name, one per task and the total.
  std::vector<int> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  std::string out;
  // Trailing spaces are cut from each line, so empty cells at the right leave no blanks.
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) line += kGap;
      // Names left, scores right; the header row goes like its column.
      line += Padded(rows[r][c], widths[c], c > 0);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace zelkor::cli
