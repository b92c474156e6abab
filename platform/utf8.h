#pragma once
// Reading UTF-8 text one character at a time. Self-contained (no other part
// of the core), so the evaluator plug-ins compile it in as well.
#include <cstddef>
#include <string_view>

namespace zelkor {

struct TUtf8Char {
  char32_t CodePoint = 0;
  size_t Length = 0;  // bytes; 0: no character starts here
};

// The character whose UTF-8 sequence starts at text[i] (i < text.size()).
// Length is 0 when the bytes there are not the shortest encoding of a
// Unicode scalar value: a continuation or invalid lead byte, a sequence cut
// short by the end of the text or by a byte that does not continue it, an
// overlong form, a surrogate, or a value above U+10FFFF. What such a byte
// stands for is the caller's choice.
[[nodiscard]] TUtf8Char DecodeUtf8(std::string_view text, size_t i);

}  // namespace zelkor
