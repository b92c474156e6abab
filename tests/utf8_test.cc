// Reading UTF-8 one character at a time: every well-formed character is
// read whole, and every malformed sequence is refused at its first byte, so
// that the callers (name comparison, plug-in texts, submission names, the
// evaluators' excerpts) can each decide what such a byte stands for.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

struct Utf8Case {
  const char* what;
  std::string text;
  size_t at;
  char32_t code_point;  // when length > 0
  size_t length;
};

class DecodeUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, ReadsOneCharacterOrRefusesIt) {
  const Utf8Case& c = GetParam();
  const TUtf8Char got = DecodeUtf8(c.text, c.at);
  EXPECT_EQ(got.Length, c.length) << c.what;
  if (c.length > 0) {
    EXPECT_EQ(got.CodePoint, c.code_point) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeUtf8Test,
    ::testing::Values(
        Utf8Case{"ASCII", "a", 0, U'a', 1}, Utf8Case{"NUL byte", std::string(1, '\0'), 0, 0, 1},
        Utf8Case{"two bytes", "đ", 0, U'đ', 2}, Utf8Case{"three bytes", "ệ", 0, U'ệ', 3},
        Utf8Case{"four bytes", "😀", 0, U'😀', 4}, Utf8Case{"inside a text", "aệb", 1, U'ệ', 3},
        Utf8Case{"largest code point", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
        Utf8Case{"last before the surrogates", "\xED\x9F\xBF", 0, 0xD7FF, 3},
        Utf8Case{"continuation byte", "\x80", 0, 0, 0},
        Utf8Case{"invalid lead byte", "\xFF", 0, 0, 0},
        Utf8Case{"cut by the end", "\xE1\xBB", 0, 0, 0},
        Utf8Case{"cut by another byte", "\xE1Z\xBB", 0, 0, 0},
        Utf8Case{"overlong slash", "\xC0\xAF", 0, 0, 0},
        Utf8Case{"overlong three bytes", "\xE0\x80\xAF", 0, 0, 0},
        Utf8Case{"surrogate", "\xED\xA0\x80", 0, 0, 0},
        Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zelkor
