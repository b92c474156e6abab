/*
 * These tests cover TNumberFormat, a printf-like pattern holding exactly one floating-point
 * directive, which formats a double using a TNumberLocale's decimal separator, thousands separator
 * and group sizes. The n and N directives group digits by the locale's rule, while f, F, g, G, e
 * and E do not. Valid patterns are checked against two fixed locales with swapped separators. An
 * invalid pattern reports a Problem naming itself and the default "%.2n" and then formats as that
 * default. NumberLocaleNamed looks up a locale by name and returns false when the name is unknown.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zelkor {
namespace {

// Fixed separators, so that results do not depend on the machine.
TNumberLocale English() { return TNumberLocale{".", ",", {3}}; }
// The separators are swapped: 1234.5 reads "1.234,50".
TNumberLocale Vietnamese() { return TNumberLocale{",", ".", {3}}; }
// Indian grouping: 12,34,567.8 and a multi-byte separator for width counts.
TNumberLocale Indian() { return TNumberLocale{".", ",", {3, 2}}; }
// U+202F takes three bytes in UTF-8 but counts as one character of width.
TNumberLocale French() { return TNumberLocale{",", "\u202f", {3}}; }

// A null expected text marks a case that only checks the output length.
struct Case {
  const char* pattern;
  double value;
  const char* english;
  const char* vietnamese;
};

TEST(NumberFormat, FormatsValidPatterns) {
  // Rounding can carry into a new group. For example, 999.999 rounds to 1000.00, which gains a
  // separator: "1,000.00".
  const Case cases[] = {
      {"%.2n", 1234.5, "1,234.50", "1.234,50"},
      {"%.2n", 0, "0.00", "0,00"},
      {"%.2n", -1234567.891, "-1,234,567.89", "-1.234.567,89"},
      {"%.2n", 999.999, "1,000.00", "1.000,00"},
      {"%n", 10, "10.00", "10,00"},  // two decimals by default
      {"%.0n", 1234.5, "1,235", "1.235"},
      {"%.2N", 1234.5, "1,234.50", "1.234,50"},
      {"%.3f", 1234.5, "1234.500", "1234,500"},
      {"%f", 0.125, "0.13", "0,13"},   // ties round away from zero
      {"%.2f", 2.675, "2.68", "2,68"},  // as the number reads, not its binary value
      {"%.2n", 8.125, "8.13", "8,13"},
      {"%.2n", 8.124999, "8.12", "8,12"},
      {"%.1f", 0.05, "0.1", "0,1"},
      {"%.0f", 0.5, "1", "1"},
      {"%.0f", 0.49, "0", "0"},
      {"%.3f", 1e-7, "0.000", "0,000"},
      {"%.2f", 9.995, "10.00", "10,00"},
      {"%.2f", 1e21, "1000000000000000000000.00", "1000000000000000000000,00"},
      {"%F", 2, "2.00", "2,00"},
      {"%g", 0.5, "0.5", "0,5"},
      {"%g", 10, "10", "10"},
      {"%g", 1e-5, "1e-05", "1e-05"},
      {"%.3G", 123456, "1.23E+05", "1,23E+05"},
      {"%.0g", 7.7, "8", "8"},
      {"%e", 12345.678, "1.234568e+04", "1,234568e+04"},
      {"%.2E", 0.000123, "1.23E-04", "1,23E-04"},
      {"%8.2f", 3.14159, "    3.14", "    3,14"},
      {"%-8.2f|", 3.14159, "3.14    |", "3,14    |"},
      {"%08.2f", -3.14159, "-0003.14", "-0003,14"},
      {"%+.1f", 2, "+2.0", "+2,0"},
      {"% .1f", 2, " 2.0", " 2,0"},
      {"%+.1f", -2, "-2.0", "-2,0"},
      {"%10.2n", 1234.5, "  1,234.50", "  1.234,50"},
      {"Điểm: %.1n/10", 7.25, "Điểm: 7.3/10", "Điểm: 7,3/10"},
      {"%.1f%%", 99.95, "100.0%", "100,0%"},
      {"100%% = %.0f", 1, "100% = 1", "100% = 1"},
      {"%.2f", -0.001, "0.00", "0,00"},  // no "-0.00"
      {"%.2f", -0.0, "0.00", "0,00"},
      {"%.20f", 0.1, "0.10000000000000000000", "0,10000000000000000000"},
      {"%64.2f", 1, nullptr, nullptr},  // checked by width below
  };
  for (const Case& c : cases) {
    TNumberFormat format(c.pattern);
    EXPECT_TRUE(format.IsValid()) << c.pattern << ": " << format.Problem();
    if (c.english == nullptr) {
      // Width 64 is the largest accepted, so 1 pads to exactly 64 characters.
      EXPECT_EQ(format.Format(c.value, English()).size(), 64u) << c.pattern;
      continue;
    }
    EXPECT_EQ(format.Format(c.value, English()), c.english) << c.pattern << " " << c.value;
    EXPECT_EQ(format.Format(c.value, Vietnamese()), c.vietnamese) << c.pattern << " " << c.value;
  }
}

TEST(NumberFormat, GroupsByTheLocalesRule) {
  TNumberFormat format("%12.1n");
  // With group sizes {3, 2}, the first group takes three digits and later groups take two: 1234567
  // becomes 12,34,567. With ".8" that is 11 characters, padded to 12 by one space.
  EXPECT_EQ(format.Format(1234567.8, Indian()), " 12,34,567.8");
  // Width counts characters, not bytes, of a multi-byte separator.
  EXPECT_EQ(format.Format(1234567.8, French()), " 1\u202f234\u202f567,8");
  TNumberLocale no_grouping{".", ",", {}};
  // With no group sizes there is no separator: "1234567.8" is 9 characters, padded with 3 spaces.
  EXPECT_EQ(format.Format(1234567.8, no_grouping), "   1234567.8");
  TNumberLocale one_group_then_none{".", ",", {3, 0}};
  // After one group of three, the 0 ends grouping, so the rest stays whole: "1234,567.8".
  EXPECT_EQ(format.Format(1234567.8, one_group_then_none), "  1234,567.8");
}

TEST(NumberFormat, ShowsNonFiniteValues) {
  TNumberFormat format("%8.2n");
  EXPECT_EQ(format.Format(std::numeric_limits<double>::infinity(), English()), "     INF");
  EXPECT_EQ(format.Format(-std::numeric_limits<double>::infinity(), English()), "    -INF");
  EXPECT_EQ(format.Format(std::nan(""), English()), "     NAN");
  // The zero flag does not apply to NAN, which is padded with spaces.
  EXPECT_EQ(TNumberFormat("%08.2f").Format(std::nan(""), English()), "     NAN");
  // The largest double in fixed notation, and the smallest positive one.
  EXPECT_EQ(TNumberFormat("%.20f").Format(std::numeric_limits<double>::max(), English()).size(), 309u + 21u);
  EXPECT_EQ(TNumberFormat("%.2f").Format(std::numeric_limits<double>::denorm_min(), English()), "0.00");
}

TEST(NumberFormat, InvalidPatternsFallBackToTheDefault) {
  const char* invalid[] = {
      "%s",        // not a number directive
      "%d",        // an integer directive
      "%x",        //
      "%n%n",      // two directives
      "%.2n %f",   //
      "%",         // cut short
      "%.2",       //
      "abc",       // no directive
      "",          //
      "%%",        // a literal percent only
      "%99999.2f", // too wide
      "%.21f",     // too precise
      "%65f",      //
      "%*f",       // width from an argument
      "%1$f",      // argument index
      "%ln",       // length modifier
      "%.2n%",     // a trailing lone percent
  };
  // Built from the default pattern, it is expected to be valid with an empty Problem.
  const TNumberFormat standard(kDefaultNumberFormat);
  for (const char* pattern : invalid) {
    TNumberFormat format(pattern);
    EXPECT_FALSE(format.IsValid()) << pattern;
    EXPECT_NE(format.Problem().find(std::string("\"") + pattern + "\""), std::string::npos) << format.Problem();
    // Each Problem must quote both the rejected pattern and the default it falls back to.
    EXPECT_NE(format.Problem().find("\"%.2n\""), std::string::npos) << format.Problem();
    // The fallback formats like "%.2n": grouped, with two decimals.
    EXPECT_EQ(format.Format(-1234.5, English()), "-1,234.50") << pattern;
    EXPECT_EQ(FormatNumber(pattern, 2), FormatNumber(kDefaultNumberFormat, 2)) << pattern;
  }
  EXPECT_TRUE(standard.IsValid());
  EXPECT_TRUE(standard.Problem().empty());
}

// Each Problem text, written in Vietnamese, must contain the phrase for its reason: two
// directives, no directive, a cut-short pattern, a quoted non-floating directive, or a width above
// 64.
TEST(NumberFormat, ProblemNamesTheReason) {
  struct Reason {
    const char* pattern;
    const char* words;
  } reasons[] = {
      {"%n%n", "một chỉ thị"},
      {"abc", "không có chỉ thị"},
      {"%.2", "chưa hoàn chỉnh"},
      {"%s", "\"%s\" không định dạng được số thực"},
      {"%99999.2f", "độ rộng tối đa là 64"},
  };
  for (const Reason& r : reasons)
    EXPECT_NE(TNumberFormat(r.pattern).Problem().find(r.words), std::string::npos)
        << r.pattern << ": " << TNumberFormat(r.pattern).Problem();
}

TEST(NumberFormat, LocaleWithoutThousandsSeparatorStillGroups) {
  TNumberLocale c;
  // The "C" locale is expected to come back with "," as its thousands separator, so the default
  // format still groups 1234.5 as "1,234.50".
  ASSERT_TRUE(NumberLocaleNamed("C", c));
  EXPECT_EQ(c.DecimalSeparator, ".");
  EXPECT_EQ(c.ThousandsSeparator, ",");
  EXPECT_EQ(TNumberFormat().Format(1234.5, c), "1,234.50");
  TNumberLocale unknown;
  EXPECT_FALSE(NumberLocaleNamed("xx_NOWHERE.UTF-8", unknown));
}

}  // namespace
}  // namespace zelkor
