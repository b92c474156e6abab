#include "judgers/support/case_fold.h"

namespace zelkor::judgers {
namespace {

// Ranges where upper- and lower-case letters alternate: the upper-case
// letter sits at the even (or, for the odd ranges, odd) code point and its
// lower-case letter right after it.
struct AlternatingRange {
  char32_t first;
  char32_t last;
};

constexpr AlternatingRange kEvenUpper[] = {
    {0x0100, 0x012F},  // Ā ā … Į į
    {0x0132, 0x0137},  // Ĳ ĳ … Ķ ķ
    {0x014A, 0x0177},  // Ŋ ŋ … Ŷ ŷ
    {0x01A0, 0x01A5},  // Ơ ơ, Ƣ ƣ, Ƥ ƥ
    {0x01DE, 0x01EF},  // Ǟ ǟ … Ǯ ǯ
    {0x01F8, 0x021F},  // Ǹ ǹ … Ȟ ȟ
    {0x0460, 0x0481},  // Cyrillic extras
    {0x048A, 0x04BF},
    {0x04D0, 0x052F},
    {0x1E00, 0x1E95},  // Latin Extended Additional
    {0x1EA0, 0x1EFF},  // Ạ ạ … Ỹ ỹ: the Vietnamese letters
};

constexpr AlternatingRange kOddUpper[] = {
    {0x0139, 0x0148},  // Ĺ ĺ … Ň ň
    {0x0179, 0x017E},  // Ź ź … Ž ž
    {0x01B3, 0x01B6},  // Ƴ ƴ, Ƶ ƶ
    {0x01CD, 0x01DC},  // Ǎ ǎ … Ǜ ǜ
    {0x04C1, 0x04CE},
};

}  // namespace

char32_t FoldCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;  // À … Þ
  if (cp == 0x01AF) return 0x01B0;                             // Ư ư
  if (cp >= 0x0391 && cp <= 0x03AB && cp != 0x03A2) return cp + 32;  // Greek Α … Ϋ
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;                  // Cyrillic А … Я
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;                  // Ѐ … Џ
  for (const auto& r : kEvenUpper) {
    if (cp >= r.first && cp <= r.last) return (cp % 2 == 0) ? cp + 1 : cp;
  }
  for (const auto& r : kOddUpper) {
    if (cp >= r.first && cp <= r.last) return (cp % 2 == 1) ? cp + 1 : cp;
  }
  return cp;
}

}  // namespace zelkor::judgers
