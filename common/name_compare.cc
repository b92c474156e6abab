#include "common/name_compare.h"

#include <cstdint>

#include "platform/utf8.h"

namespace zelkor {
namespace {

// Decodes one code point from s at i and advances i. A byte that does not
// start a valid sequence stands for itself in the range U+DC80..U+DCFF, so
// that two different byte strings never compare equal.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const TUtf8Char c = DecodeUtf8(s, i);
  if (c.Length == 0) return static_cast<char32_t>(0xDC00 + static_cast<uint8_t>(s[i++]));
  i += c.Length;
  return c.CodePoint;
}

// UTF-16 code units of a code point: one, or a surrogate pair.
struct Units {
  int count;
  char16_t u[2];
};

Units ToUnits(char32_t cp) {
  if (cp < 0x10000) return {1, {static_cast<char16_t>(cp), 0}};
  cp -= 0x10000;
  return {2, {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))}};
}

int Upper(char16_t u) { return (u >= 'a' && u <= 'z') ? u - 32 : u; }

}  // namespace

int Utf16Length(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size();) n += ToUnits(NextCodePoint(s, i)).count;
  return n;
}

int CompareNames(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  int units = 0;  // code units consumed so far, equal on both sides
  // Fast path: names are mostly ASCII, where one byte is one code unit.
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[j]);
    if ((ca | cb) >= 0x80) break;
    if (ca != cb) {
      const int d = Upper(ca) - Upper(cb);
      if (d != 0) return d;
    }
    ++i, ++j, ++units;
  }
  while (i < a.size() && j < b.size()) {
    const size_t ai = i, bj = j;
    const char32_t ca = NextCodePoint(a, i);
    const char32_t cb = NextCodePoint(b, j);
    if (ca == cb && (i - ai) == (j - bj)) {
      units += ToUnits(ca).count;
      continue;
    }
    const Units ua = ToUnits(ca), ub = ToUnits(cb);
    // Compare unit by unit; at most the first or second unit differs.
    for (int k = 0; k < ua.count && k < ub.count; ++k) {
      if (ua.u[k] != ub.u[k]) {
        const int d = Upper(ua.u[k]) - Upper(ub.u[k]);
        if (d != 0) return d;
      }
    }
    // The units match (case aside) up to the shorter of the two characters;
    // the one that is a surrogate pair carries on, and since only a..z map,
    // a pair never equals a single unit: decide by what remains.
    if (ua.count != ub.count) {
      // Unreachable in practice: a high surrogate never equals a BMP unit
      // after mapping. Kept for totality.
      return ua.count - ub.count;
    }
    units += ua.count;
  }
  return (units + Utf16Length(a.substr(i))) - (units + Utf16Length(b.substr(j)));
}

}  // namespace zelkor
