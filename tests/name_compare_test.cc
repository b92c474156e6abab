#include "common/name_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct Case {
  const char* a;
  const char* b;
  int sign;
};

TEST(NameCompare, OrdersAsUtf16CodeUnitsWithAsciiCaseFolding) {
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"BAI1", "bai1", 0},
      {"đề", "ĐỀ", 1},       // accented letters match only in the same case
      {"a_b", "aZb", 1},     // '_' (95) sorts after every letter
      {"a[b", "azb", 1},     // '[' (91) after 'Z' (90)
      {"a1", "aa", -1},      // digits before letters
      {"ab", "abc", -1},     // shorter first on a tie
      {"", "", 0},
      {"", "a", -1},
      // U+FF21 (one unit, 0xFF21) sorts after U+1F600 (high surrogate 0xD83D)
      // in UTF-16, although its code point is smaller.
      {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", 1},
      {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x81", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareNames(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareNames(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(NameCompare, ResultIsTheDifferenceOfMappedUnitsOrLengths) {
  EXPECT_EQ(CompareNames("a_", "aa"), '_' - 'A');
  EXPECT_EQ(CompareNames("abc", "a"), 2);
  // An emoji is two UTF-16 units long.
  EXPECT_EQ(CompareNames("\xF0\x9F\x98\x80", ""), 2);
  EXPECT_EQ(Utf16Length("đề\xF0\x9F\x98\x80"), 4);
}

TEST(NameCompare, InvalidUtf8NeverEqualsADifferentText) {
  EXPECT_NE(CompareNames("a\xFF", "a\xFE"), 0);
  EXPECT_NE(CompareNames("a\xC3", "a"), 0);
  EXPECT_EQ(CompareNames("a\xFF", "A\xFF"), 0);
}

}  // namespace
}  // namespace zelkor
