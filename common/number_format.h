#pragma once
// The number format of every score shown to the user and written into
// reports: a format text with exactly one directive for a floating-point
// value and any literal text around it ("%%" is a literal percent sign).
//
// Directive: "%" [flags] [width] ["." precision] type
//   type  n, N  fixed decimals with the thousands separators of the user's
//               locale ("%.2n": 1,234.50); precision = decimals, default 2
//         f, F  fixed decimals without thousands separators; default 2
//         e, E  scientific, precision = decimals of the mantissa, default 6
//               ("%.2e": 1.23e+04; "E" writes a capital E)
//         g, G  general, precision = significant digits, default 15,
//               trailing zeros removed ("%g": 0.5, 10, 1e-05)
//   flags "-" left-justify, "+" always a sign, " " a blank for no sign,
//         "0" pad with zeros after the sign
//   width at most 64 characters, precision at most 20.
// The decimal separator is the user's locale's everywhere.
//
// The format text comes from the user and is never handed to printf: it is
// parsed here and the number is formatted by our own code. A text that is
// not a valid pattern for one number does not fail: the default "%.2n" is
// used instead, and IsValid()/Problem() say so, so that the settings dialog
// can tell the user.
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

inline constexpr const char* kDefaultNumberFormat = "%.2n";

// Separators used to write numbers for the user.
struct TNumberLocale {
  std::string DecimalSeparator = ".";
  std::string ThousandsSeparator = ",";
  // Group sizes from the decimal separator leftwards; the last one repeats.
  // Empty: no grouping.
  std::vector<int> Grouping{3};
};

// The separators of the locale named by the environment (LC_ALL,
// LC_NUMERIC, LANG), read once. A locale without a thousands separator
// (such as C or POSIX) gets "," in threes, so that "n" still groups.
[[nodiscard]] const TNumberLocale& UserNumberLocale();
// The separators of a named locale ("" = the environment's), with the
// same rule; false when the system does not know the locale.
[[nodiscard]] bool NumberLocaleNamed(const char* Name, TNumberLocale& Locale);

class TNumberFormat {
 public:
  // Parses the pattern; never throws. An unusable pattern falls back to
  // the default.
  explicit TNumberFormat(std::string_view Pattern = kDefaultNumberFormat);

  // False when the pattern given was unusable and the default is in use.
  [[nodiscard]] bool IsValid() const { return FProblem.empty(); }
  // Why the pattern was unusable, in words for the user (Vietnamese), with
  // the note that the default is used; empty when valid.
  [[nodiscard]] const std::string& Problem() const { return FProblem; }

  [[nodiscard]] std::string Format(double Value) const;
  [[nodiscard]] std::string Format(double Value, const TNumberLocale& Locale) const;

 private:
  // Parses Pattern into the fields below; returns the reason it is
  // unusable, or empty.
  std::string Parse(std::string_view Pattern);
  std::string Digits(double Magnitude, const TNumberLocale& Locale) const;

  std::string FPrefix;
  std::string FSuffix;
  char FType = 'n';
  bool FLeft = false;
  bool FPlus = false;
  bool FBlank = false;
  bool FZeros = false;
  int FWidth = 0;
  int FPrecision = 2;
  std::string FProblem;
};

// Formats Value with Pattern, falling back to the default pattern.
[[nodiscard]] std::string FormatNumber(std::string_view Pattern, double Value);

}  // namespace zelkor
