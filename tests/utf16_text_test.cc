// Texts crossing the evaluator plug-in interface: UTF-8 inside the program,
// UTF-16 at the interface, and nothing malformed gets through unreadable.
#include "judge/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

// One text in both encodings; each conversion must turn one exactly into the other.
struct RoundTrip {
  std::string utf8;
  std::u16string utf16;
};

class Utf16RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Utf16RoundTripTest, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

// Cases cover empty text, ASCII, Vietnamese letters and symbols, characters beyond 16 bits
// (surrogate pairs in UTF-16, four bytes in UTF-8), and an embedded NUL that must not end the
// text.
INSTANTIATE_TEST_SUITE_P(Texts, Utf16RoundTripTest,
                         ::testing::Values(RoundTrip{"", u""}, RoundTrip{"BAI1.OUT", u"BAI1.OUT"},
                                           RoundTrip{"Đúng một phần", u"Đúng một phần"},
                                           RoundTrip{"≈ 0.5 giây", u"≈ 0.5 giây"},
                                           RoundTrip{"𝔼 😀", u"𝔼 😀"},
                                           RoundTrip{std::string("a\0b", 3), std::u16string(u"a\0b", 3)}));

// Every byte of a malformed sequence becomes one U+FFFD; an overlong two-byte sequence, for
// example, gives two.
TEST(Utf16TextTest, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");                 // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC3(x"), u"\uFFFD(x");               // bad continuation
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");          // overlong '/'
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // above U+10FFFF
  EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
}

TEST(Utf16TextTest, LoneSurrogatesBecomeReplacementCharacters) {
  // An unpaired surrogate at either end becomes the three-byte UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}), "\xEF\xBF\xBD" "b");
  // The first high surrogate has no partner and is replaced. The second pairs with the low
  // surrogate after it into one four-byte character.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
            "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

TEST(Utf16TextTest, NullPointerIsAnEmptyText) {
  // The pointer overload gives an empty text for null and otherwise reads up to the terminating
  // zero.
  EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(Utf16ToUtf8(u"xyz"), "xyz");
}

}  // namespace
}  // namespace zelkor
