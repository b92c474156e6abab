#include "judgers/support/line_compare.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "judgers/support/excerpt.h"

namespace zelkor::judgers {
namespace {

bool IsLineEnd(int c) { return c < 0 || c == '\n'; }
bool IsLineBlank(int c) { return c >= 0 && ByteClass::IsLineBlank(c); }

// The line being compared; both files are on the same line number.
struct LinePlace {
  uint64_t number = 1;
  uint64_t output_start = 0;  // file offset where the line starts in each file
  uint64_t answer_start = 0;
};

// Where the rest of a file, from the start of line `line`, first holds
// something other than blanks and line breaks.
struct Leftover {
  bool found = false;
  uint64_t line = 0;
  uint64_t line_start = 0;
  uint64_t at = 0;
};

Leftover FindLeftover(TextStream& stream, uint64_t line, uint64_t line_start) {
  for (;;) {
    const std::string_view bytes = stream.Available();
    if (bytes.empty()) return {};
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        ++line;
        line_start = stream.Offset() + i + 1;
      } else if (!ByteClass::IsLineBlank(static_cast<unsigned char>(c))) {
        return {true, line, line_start, stream.Offset() + i};
      }
    }
    stream.Advance(bytes.size());
  }
}

std::string Quoted(TextStream& stream, uint64_t line_start, uint64_t at) {
  return "\"" + Excerpt(stream.fd(), line_start, at, ExcerptUnit::kLine) + "\"";
}

Comparison Differ(TextStream& out, TextStream& ans, const LinePlace& place, uint64_t out_at,
                  uint64_t ans_at) {
  return {false, "Sai ở dòng " + std::to_string(place.number) + ": đọc được " +
                     Quoted(out, place.output_start, out_at) + ", cần " +
                     Quoted(ans, place.answer_start, ans_at)};
}

// Consumes the identical bytes at the front of both files, but stops before
// a run of blanks that reaches the end of that identical stretch: whether
// such a run counts depends on what follows it.
void SkipIdentical(TextStream& out, TextStream& ans, LinePlace& place) {
  const std::string_view o = out.Available();
  const std::string_view a = ans.Available();
  size_t j = FirstDifference(o, a);
  while (j > 0 && IsLineBlank(static_cast<unsigned char>(o[j - 1]))) --j;
  if (j == 0) return;
  const std::string_view same = o.substr(0, j);
  const size_t last_break = same.rfind('\n');
  if (last_break != std::string_view::npos) {
    place.number += static_cast<uint64_t>(std::count(same.begin(), same.end(), '\n'));
    place.output_start = out.Offset() + last_break + 1;
    place.answer_start = ans.Offset() + last_break + 1;
  }
  out.Advance(j);
  ans.Advance(j);
}

void SkipBlanks(TextStream& stream) {
  while (IsLineBlank(stream.Peek())) stream.Skip();
}

// Both files are at a blank. Runs of blanks match when they are the same
// bytes and text follows both, or when both end their lines (trailing
// blanks, ignored). Returns false when they do not match.
bool BlankRunsMatch(TextStream& out, TextStream& ans) {
  bool identical = true;
  for (;;) {
    const int o = out.Peek();
    const int a = ans.Peek();
    const bool o_blank = IsLineBlank(o);
    const bool a_blank = IsLineBlank(a);
    if (!o_blank || !a_blank) {
      identical = identical && o_blank == a_blank;
      break;
    }
    if (o != a) {
      identical = false;
      break;
    }
    out.Skip();
    ans.Skip();
  }
  SkipBlanks(out);
  SkipBlanks(ans);
  const bool out_ends = IsLineEnd(out.Peek());
  const bool ans_ends = IsLineEnd(ans.Peek());
  if (out_ends && ans_ends) return true;
  return identical && !out_ends && !ans_ends;
}

void NextLine(TextStream& out, TextStream& ans, LinePlace& place) {
  ++place.number;
  place.output_start = out.Offset();
  place.answer_start = ans.Offset();
}

}  // namespace

Comparison CompareLines(TextStream& out, TextStream& ans) {
  LinePlace place;
  place.output_start = out.Offset();  // after a byte-order mark
  place.answer_start = ans.Offset();
  for (;;) {
    SkipIdentical(out, ans, place);
    const int o = out.Peek();
    const int a = ans.Peek();
    if (o < 0 && a < 0) return {};
    const bool at_line_start =
        out.Offset() == place.output_start && ans.Offset() == place.answer_start;
    if (o < 0 && at_line_start) {
      const Leftover rest = FindLeftover(ans, place.number, place.answer_start);
      if (!rest.found) return {};
      return {false, "Thiếu dòng " + std::to_string(rest.line) + ": tệp output đã hết, cần " +
                         Quoted(ans, rest.line_start, rest.at)};
    }
    if (a < 0 && at_line_start) {
      const Leftover rest = FindLeftover(out, place.number, place.output_start);
      if (!rest.found) return {};
      return {false, "Thừa dòng " + std::to_string(rest.line) + ": đọc được " +
                         Quoted(out, rest.line_start, rest.at) + ", đáp án đã hết"};
    }
    if (IsLineBlank(o) || IsLineBlank(a)) {
      const uint64_t out_at = out.Offset();
      const uint64_t ans_at = ans.Offset();
      if (!BlankRunsMatch(out, ans)) return Differ(out, ans, place, out_at, ans_at);
      continue;
    }
    if (IsLineEnd(o) && IsLineEnd(a)) {
      // Both lines end; one file may end without a final line break.
      if (o == '\n') out.Skip();
      if (a == '\n') ans.Skip();
      NextLine(out, ans, place);
      continue;
    }
    if (o == a) {  // identical bytes cut by the end of a buffer
      out.Skip();
      ans.Skip();
      continue;
    }
    return Differ(out, ans, place, out.Offset(), ans.Offset());
  }
}

}  // namespace zelkor::judgers
