/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Decoding goes through DecodeUtf8 and
 * encoding through two local appenders. Every byte that does not decode, and every lone surrogate,
 * becomes U+FFFD instead of raising an error.
 */
#include "judge/utf16_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace zelkor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes cp in 1 to 4 bytes chosen by its range; for example, U+00E9 is below 0x800 and gives
// 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Above the BMP, cp becomes a surrogate pair. For example, U+1F600 is 0xF600 after the
// subtraction, which gives 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

// Decodes one UTF-8 character at text[i], advancing i. A malformed,
// overlong or surrogate sequence consumes one byte and gives U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  // A Length of 0 marks a failed decode; stepping one byte keeps the loop moving forward, so each
  // bad byte gives its own U+FFFD.
  const TUtf8Char c = DecodeUtf8(text, i);
  if (c.Length == 0) {
    ++i;
    return kReplacement;
  }
  i += c.Length;
  return c.CodePoint;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // One unit per byte is always enough, since UTF-8 never uses fewer bytes than UTF-16 uses units
  // for the same text.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf16(out, NextCodePoint(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // One byte per unit is only a lower bound; text outside ASCII makes the string grow.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one combines into one code point and uses up both units.
    // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  // Without this check, building a u16string_view from a null pointer would be undefined.
  if (text == nullptr) return {};
  return Utf16ToUtf8(std::u16string_view(text));
}

}  // namespace zelkor
