#include "judgers/support/token_compare.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "judgers/support/case_fold.h"
#include "judgers/support/excerpt.h"
#include "judgers/support/real_number.h"
#include "platform/utf8.h"

namespace zelkor::judgers {
namespace {

constexpr std::array<bool, 256> MakeBlankTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = ByteClass::IsBlank(c);
  return table;
}
constexpr std::array<bool, 256> kBlank = MakeBlankTable();

inline bool IsBlankByte(char c) { return kBlank[static_cast<unsigned char>(c)]; }

// A number longer than this is not taken for a number; it is compared
// byte for byte, which keeps the real-number rule within a bounded look-ahead.
constexpr size_t kMaxNumberLength = 512;

// Walks the tokens of one stream, keeping the place of the current token:
// its line, and where that line starts. The token's place on the line is
// counted only when a text needs it.
class TokenCursor {
 public:
  explicit TokenCursor(TextStream& stream) : stream_(stream), line_start_(stream.Offset()) {}

  // Moves to the start of the next token; false at the end of the data.
  bool Next() {
    for (;;) {
      const std::string_view bytes = stream_.Available();
      if (bytes.empty()) return false;
      size_t i = 0;
      while (i < bytes.size() && IsBlankByte(bytes[i])) {
        if (bytes[i] == '\n') ++line_, line_start_ = stream_.Offset() + i + 1;
        ++i;
      }
      stream_.Advance(i);
      if (i < bytes.size()) {
        start_ = stream_.Offset();
        return true;
      }
    }
  }

  // Steps over `bytes`, the next bytes of the stream, which end at a blank
  // (so they hold whole tokens only).
  void Pass(std::string_view bytes) {
    const size_t last_break = bytes.rfind('\n');
    if (last_break != std::string_view::npos) {
      line_ += static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      line_start_ = stream_.Offset() + last_break + 1;
    }
    stream_.Advance(bytes.size());
  }

  TextStream& stream() { return stream_; }
  uint64_t line() const { return line_; }
  uint64_t start() const { return start_; }

  // 1-based place of the current token on its line: the tokens that start
  // between the line's start and it, read back from the file, plus one.
  uint64_t IndexOnLine() const {
    uint64_t count = 1;
    bool after_blank = true;
    char chunk[1 << 16];
    for (uint64_t at = line_start_; at < start_;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, start_ - at));
      const ssize_t got = ::pread(stream_.fd(), chunk, want, static_cast<off_t>(at));
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        const bool blank = IsBlankByte(chunk[i]);
        if (!blank && after_blank) ++count;
        after_blank = blank;
      }
      at += static_cast<uint64_t>(got);
    }
    return count;
  }

 private:
  TextStream& stream_;
  uint64_t line_ = 1;
  uint64_t line_start_;
  uint64_t start_ = 0;
};

// Steps both cursors over the longest stretch of identical bytes that ends
// at a blank: it holds the same tokens in both files, whatever the rule, so
// it needs no token-by-token look. This makes right answers cheap.
void SkipIdenticalStretch(TokenCursor& out, TokenCursor& ans) {
  for (;;) {
    const std::string_view o = out.stream().Available();
    const std::string_view a = ans.stream().Available();
    size_t j = FirstDifference(o, a);
    while (j > 0 && !IsBlankByte(o[j - 1])) --j;
    if (j == 0) return;
    out.Pass(o.substr(0, j));
    ans.Pass(a.substr(0, j));
  }
}

// Where two tokens first differ (file offsets in each).
struct DiffAt {
  uint64_t output;
  uint64_t answer;
};

bool TokenEnds(int c) { return c < 0 || ByteClass::IsBlank(c); }

// Each SameToken* starts at the first byte of a token in both streams. When
// the tokens match it consumes both and returns true; otherwise it sets
// `diff` and returns false.

bool SameTokenExact(TextStream& out, TextStream& ans, DiffAt& diff) {
  for (;;) {
    const bool out_ends = TokenEnds(out.Peek());
    const bool ans_ends = TokenEnds(ans.Peek());
    if (out_ends || ans_ends) {
      diff = {out.Offset(), ans.Offset()};
      return out_ends && ans_ends;
    }
    const std::string_view o = out.Available();
    const std::string_view a = ans.Available();
    const size_t n = std::min(o.size(), a.size());
    size_t k = 0;
    while (k < n && o[k] == a[k] && !IsBlankByte(o[k])) ++k;
    out.Advance(k);
    ans.Advance(k);
    if (k < n && o[k] != a[k] && !IsBlankByte(o[k]) && !IsBlankByte(a[k])) {
      diff = {out.Offset(), ans.Offset()};
      return false;
    }
  }
}

// One character at the stream's position, folded; `length` gets its size in
// bytes. A malformed byte stands for itself, apart from every character.
char32_t PeekFolded(TextStream& stream, size_t& length) {
  const int c = stream.Peek();
  if (c < 0x80) {
    length = 1;
    return FoldCase(static_cast<char32_t>(c));
  }
  const TUtf8Char ch = DecodeUtf8(stream.Ensure(4), 0);
  if (ch.Length == 0) {
    length = 1;
    return 0x110000 + static_cast<char32_t>(c);  // outside Unicode: only equals itself
  }
  length = ch.Length;
  return FoldCase(ch.CodePoint);
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Consumes the identical bytes at the front of both tokens, but never ends
// right after a multi-byte character: its last bytes may differ only by case
// (Ạ and ạ share their first two bytes), or it may go on past the buffer.
void SkipIdenticalBytes(TextStream& out, TextStream& ans) {
  const std::string_view o = out.Available();
  const std::string_view a = ans.Available();
  const size_t n = std::min(o.size(), a.size());
  size_t k = 0;
  while (k < n && o[k] == a[k] && !IsBlankByte(o[k])) ++k;
  size_t start = k;
  while (start > 0 && IsContinuation(o[start - 1])) --start;
  if (start > 0 && static_cast<unsigned char>(o[start - 1]) >= 0xC0) k = start - 1;
  out.Advance(k);
  ans.Advance(k);
}

bool SameTokenIgnoringCase(TextStream& out, TextStream& ans, DiffAt& diff) {
  for (;;) {
    SkipIdenticalBytes(out, ans);
    const bool out_ends = TokenEnds(out.Peek());
    const bool ans_ends = TokenEnds(ans.Peek());
    if (out_ends || ans_ends) {
      diff = {out.Offset(), ans.Offset()};
      return out_ends && ans_ends;
    }
    size_t out_length = 0;
    size_t ans_length = 0;
    if (PeekFolded(out, out_length) != PeekFolded(ans, ans_length)) {
      diff = {out.Offset(), ans.Offset()};
      return false;
    }
    out.Advance(out_length);
    ans.Advance(ans_length);
  }
}

// Length of the token at the front of `bytes` (up to the first blank).
size_t TokenLength(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && !IsBlankByte(bytes[n])) ++n;
  return n;
}

bool SameTokenReal(TextStream& out, TextStream& ans, DiffAt& diff) {
  const std::string_view o = out.Ensure(kMaxNumberLength + 1);
  const std::string_view a = ans.Ensure(kMaxNumberLength + 1);
  const size_t out_length = TokenLength(o);
  const size_t ans_length = TokenLength(a);
  if (out_length > kMaxNumberLength || ans_length > kMaxNumberLength) {
    return SameTokenExact(out, ans, diff);
  }
  const std::string_view out_token = o.substr(0, out_length);
  const std::string_view ans_token = a.substr(0, ans_length);
  bool same;
  std::optional<double> found;
  std::optional<double> expected;
  if (out_token == ans_token) {  // the common case needs no number reading
    same = true;
  } else if ((found = ParseReal(out_token)) && (expected = ParseReal(ans_token))) {
    same = RealsMatch(*found, *expected);
    diff = {out.Offset(), ans.Offset()};  // a number is shown whole
  } else {
    const auto [po, pa] = std::mismatch(out_token.begin(), out_token.end(), ans_token.begin(),
                                        ans_token.end());
    same = po == out_token.end() && pa == ans_token.end();
    diff = {out.Offset() + (po - out_token.begin()), ans.Offset() + (pa - ans_token.begin())};
  }
  if (same) {
    out.Advance(out_length);
    ans.Advance(ans_length);
  }
  return same;
}

bool SameToken(TokenRule rule, TextStream& out, TextStream& ans, DiffAt& diff) {
  switch (rule) {
    case TokenRule::kExact:
      return SameTokenExact(out, ans, diff);
    case TokenRule::kIgnoreCase:
      return SameTokenIgnoringCase(out, ans, diff);
    case TokenRule::kReal:
      return SameTokenReal(out, ans, diff);
  }
  return false;
}

std::string Quoted(TextStream& stream, uint64_t start, uint64_t at) {
  return "\"" + Excerpt(stream.fd(), start, at, ExcerptUnit::kToken) + "\"";
}

std::string Place(const TokenCursor& cursor) {
  return "dòng " + std::to_string(cursor.line()) + ", từ thứ " +
         std::to_string(cursor.IndexOnLine());
}

}  // namespace

Comparison CompareTokens(TextStream& output, TextStream& answer, TokenRule rule) {
  TokenCursor out(output);
  TokenCursor ans(answer);
  for (;;) {
    SkipIdenticalStretch(out, ans);
    const bool has_out = out.Next();
    const bool has_ans = ans.Next();
    if (!has_out && !has_ans) return {};
    if (!has_out) {
      return {false, "Thiếu dữ liệu: tệp output đã hết, cần " +
                         Quoted(answer, ans.start(), ans.start()) + " (dòng " +
                         std::to_string(ans.line()) + " của đáp án)"};
    }
    if (!has_ans) {
      return {false, "Thừa dữ liệu ở " + Place(out) + ": đọc được " +
                         Quoted(output, out.start(), out.start()) + ", đáp án đã hết"};
    }
    DiffAt diff{};
    if (!SameToken(rule, output, answer, diff)) {
      return {false, "Sai ở " + Place(out) + ": đọc được " +
                         Quoted(output, out.start(), diff.output) + ", cần " +
                         Quoted(answer, ans.start(), diff.answer)};
    }
  }
}

}  // namespace zelkor::judgers
