/*
 * Decodes one UTF-8 sequence: the lead byte sets the count of continuation bytes, each adds six
 * low bits, and overlong, surrogate or out-of-range results are rejected.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace zelkor {

TUtf8Char DecodeUtf8(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  size_t extra;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  // The last continuation byte sits at i + extra, so that index must be below the size: a lone
  // 0xC3 (size 1, extra 1) fails here.
  if (i + extra >= text.size()) return {};  // cut short by the end of the text
  for (size_t k = 1; k <= extra; ++k) {
    const uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, extra + 1};
}

}  // namespace zelkor
