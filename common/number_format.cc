/*
 * Parses a user-supplied number pattern into a TNumberFormat and renders doubles with it. The
 * constructor runs Parse, which splits the text into a literal prefix and suffix around the single
 * directive and sets the flag, width, precision and type fields. On failure it stores a message
 * for the user and parses the default pattern instead. Format asks Digits for the unsigned digits
 * (FixedDigits for n/f, to_chars for e/g, GroupDigits for n/N), then adds the sign, pads to the
 * width and wraps the result in the prefix and suffix. Separators come from a locale that is read
 * once.
 */
#include "common/number_format.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace zelkor {

namespace {

// Caps that Parse enforces through ReadNumber. Digits relies on the precision cap so that its
// 64-byte buffer is large enough.
constexpr int kMaxWidth = 64;
constexpr int kMaxPrecision = 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters (code points) of a UTF-8 text, for padding to a width.
int CharCount(std::string_view s) {
  int n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a multibyte separator
  // counts as one character toward the width.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Inserts the thousands separator into a run of integer digits.
std::string GroupDigits(std::string_view digits, const TNumberLocale& locale) {
  if (locale.Grouping.empty() || locale.ThousandsSeparator.empty()) return std::string(digits);
  std::vector<std::string_view> groups;  // from the right
  size_t end = digits.size();
  size_t rule = 0;
  // Cuts groups from the right. The last Grouping entry repeats. For example, "1234567" with {3}
  // gives 567, 234, 1, so "1,234,567"; with {3,2} it gives 567, 34, 12, so "12,34,567".
  while (end > 0) {
    int size = locale.Grouping[rule];
    // A zero entry (from CHAR_MAX in LocaleFrom) or a negative entry puts all the remaining digits
    // into one group.
    if (size <= 0) {  // no further grouping
      groups.push_back(digits.substr(0, end));
      break;
    }
    size_t start = end > static_cast<size_t>(size) ? end - static_cast<size_t>(size) : 0;
    groups.push_back(digits.substr(start, end - start));
    end = start;
    if (rule + 1 < locale.Grouping.size()) ++rule;
  }
  std::string out;
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (!out.empty()) out += locale.ThousandsSeparator;
    out += *it;
  }
  return out;
}

// The fixed-point digits of a non-negative finite number with `precision`
// decimals ("1234.50"), rounded half away from zero on the shortest decimal
// form that reads back as the same number: 0.125 and 2.675 show as 0.13 and
// 2.68, as a person rounding the number they see would.
std::string FixedDigits(double magnitude, int precision) {
  std::array<char, 64> buf;
  // Without a precision, to_chars gives the shortest digits that read back as the same double, for
  // example "2.675e+00". If the call fails, text is empty and the result is "0".
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
  std::string_view text(buf.data(), ec == std::errc() ? static_cast<size_t>(end - buf.data()) : 0);
  size_t e = text.find('e');
  if (e == std::string_view::npos) return "0";
  int exponent = 0;
  // Skips the 'e' and an optional '+'; a '-' is left for from_chars.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // digits.<rest> with the decimal point after `int_len` digits; a leading
  // zero takes the carry of a round-up.
  std::string digits = "0";
  for (char c : text.substr(0, e))
    if (IsDigit(c)) digits += c;
  // The leading "0" shifts the point by one. Example: 2.675 at precision 2 gives digits "02675"
  // and int_len 2. Keep 4 leaves "0267"; the next digit is 5, so it rounds up to "0268", which
  // becomes "2.68". For 0.001234 the exponent is -3, so two zeros are inserted to make "0001234"
  // with int_len 1.
  int int_len = exponent + 2;
  if (int_len < 1) {
    digits.insert(0, static_cast<size_t>(1 - int_len), '0');
    int_len = 1;
  }
  size_t keep = static_cast<size_t>(int_len + precision);
  if (digits.size() < keep) digits.append(keep - digits.size(), '0');
  if (digits.size() > keep) {
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    // Carries leftward through 9s. For 9.996 the digits "0999" become "1000", and the spare
    // leading zero absorbs the carry to give "10.00".
    for (size_t i = keep; up && i-- > 0;) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        up = false;
      }
    }
  }
  // Strips leading zeros but always keeps at least one integer digit.
  size_t first = 0;
  while (first + 1 < static_cast<size_t>(int_len) && digits[first] == '0') ++first;
  std::string out = digits.substr(first, static_cast<size_t>(int_len) - first);
  if (precision > 0) out += "." + digits.substr(static_cast<size_t>(int_len));
  return out;
}

std::string ProblemText(std::string_view pattern, const std::string& reason) {
  return "Định dạng số \"" + std::string(pattern) + "\" không dùng được: " + reason +
         ". Điểm được hiển thị theo định dạng mặc định \"" + kDefaultNumberFormat + "\".";
}

// Reads a run of digits at s[i]; false when it is larger than `limit`.
bool ReadNumber(std::string_view s, size_t& i, int limit, int& value) {
  // Stops adding digits once the limit is passed, so value cannot overflow, but still consumes the
  // whole run so that parsing continues after it.
  value = 0;
  bool ok = true;
  while (i < s.size() && IsDigit(s[i])) {
    if (ok) value = value * 10 + (s[i] - '0');
    if (value > limit) ok = false;
    ++i;
  }
  return ok;
}

TNumberLocale LocaleFrom(locale_t loc) {
  TNumberLocale result;
  const char* decimal = nl_langinfo_l(RADIXCHAR, loc);
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  const char* grouping = nl_langinfo_l(GROUPING, loc);
  // An empty or null separator leaves the TNumberLocale default in place.
  if (decimal != nullptr && *decimal != '\0') result.DecimalSeparator = decimal;
  if (thousands != nullptr && *thousands != '\0') {
    result.ThousandsSeparator = thousands;
    result.Grouping.clear();
    for (const char* g = grouping; g != nullptr && *g != '\0'; ++g) {
      // CHAR_MAX in a grouping string means no further grouping. It becomes 0, which GroupDigits
      // treats as the end.
      if (*g == CHAR_MAX) {
        result.Grouping.push_back(0);
        break;
      }
      result.Grouping.push_back(*g);
    }
    // A locale with a separator but no group sizes still groups in threes.
    if (result.Grouping.empty()) result.Grouping.push_back(3);
  } else {
    // No separator in this locale: group in threes with the separator that
    // does not clash with the decimal one.
    result.ThousandsSeparator = result.DecimalSeparator == "," ? "." : ",";
    result.Grouping = {3};
  }
  return result;
}

}  // namespace

bool NumberLocaleNamed(const char* Name, TNumberLocale& Locale) {
  locale_t loc = newlocale(LC_NUMERIC_MASK, Name, static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  Locale = LocaleFrom(loc);
  freelocale(loc);
  return true;
}

const TNumberLocale& UserNumberLocale() {
  static const TNumberLocale locale = [] {
    TNumberLocale l;
    // An unknown environment locale falls back to "C"; if that also fails, the TNumberLocale
    // defaults stay.
    if (!NumberLocaleNamed("", l)) (void)NumberLocaleNamed("C", l);
    return l;
  }();
  return locale;
}

TNumberFormat::TNumberFormat(std::string_view Pattern) {
  std::string reason = Parse(Pattern);
  if (reason.empty()) return;
  FProblem = ProblemText(Pattern, reason);
  // Parse clears the prefix and suffix and sets every directive field anew, so nothing from the
  // failed pattern remains.
  Parse(kDefaultNumberFormat);  // always usable
}

std::string TNumberFormat::Parse(std::string_view p) {
  FPrefix.clear();
  FSuffix.clear();
  bool found = false;
  for (size_t i = 0; i < p.size();) {
    if (p[i] != '%') {
      (found ? FSuffix : FPrefix) += p[i++];
      continue;
    }
    if (i + 1 < p.size() && p[i + 1] == '%') {
      (found ? FSuffix : FPrefix) += '%';
      i += 2;
      continue;
    }
    if (found) return "chỉ được có đúng một chỉ thị định dạng số";
    found = true;
    size_t start = i++;
    // Flags may repeat and come in any order; the first character that is not a flag ends them.
    FLeft = FPlus = FBlank = FZeros = false;
    for (; i < p.size(); ++i) {
      if (p[i] == '-') FLeft = true;
      else if (p[i] == '+') FPlus = true;
      else if (p[i] == ' ') FBlank = true;
      else if (p[i] == '0') FZeros = true;
      else break;
    }
    // small records whether the width and precision are in range. It is checked only after the
    // type, so an unsupported type is reported first.
    bool small = ReadNumber(p, i, kMaxWidth, FWidth);
    int precision = -1;
    if (i < p.size() && p[i] == '.') {
      ++i;
      small = ReadNumber(p, i, kMaxPrecision, precision) && small;
    }
    if (i >= p.size()) return "chỉ thị định dạng \"" + std::string(p.substr(start)) + "\" chưa hoàn chỉnh";
    char type = p[i++];
    switch (type) {
      case 'n': case 'N': case 'f': case 'F': FPrecision = precision < 0 ? 2 : precision; break;
      case 'e': case 'E': FPrecision = precision < 0 ? 6 : precision; break;
      // A precision of 0 significant digits is taken as 1.
      case 'g': case 'G': FPrecision = precision < 0 ? 15 : precision == 0 ? 1 : precision; break;
      default:
        return "chỉ thị \"" + std::string(p.substr(start, i - start)) +
               "\" không định dạng được số thực (hãy dùng %n, %f, %g hoặc %e)";
    }
    if (!small)
      return "độ rộng tối đa là " + std::to_string(kMaxWidth) + " và số chữ số sau dấu chấm tối đa là " +
             std::to_string(kMaxPrecision);
    FType = type;
  }
  if (!found) return "không có chỉ thị định dạng số nào (ví dụ %.2n)";
  return std::string();
}

std::string TNumberFormat::Digits(double Magnitude, const TNumberLocale& Locale) const {
  if (std::isnan(Magnitude)) return "NAN";
  if (std::isinf(Magnitude)) return "INF";
  std::string fixed;
  std::array<char, 64> buf;
  std::string_view text;
  if (FType == 'e' || FType == 'E' || FType == 'g' || FType == 'G') {
    std::chars_format style = (FType == 'e' || FType == 'E') ? std::chars_format::scientific
                                                             : std::chars_format::general;
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), Magnitude, style, FPrecision);
    if (ec != std::errc()) return "INF";  // 64 bytes hold 20 decimals and an exponent
    text = std::string_view(buf.data(), static_cast<size_t>(end - buf.data()));
  } else {
    fixed = FixedDigits(Magnitude, FPrecision);
    text = fixed;
  }

  size_t int_end = 0;
  while (int_end < text.size() && IsDigit(text[int_end])) ++int_end;
  std::string out = (FType == 'n' || FType == 'N') ? GroupDigits(text.substr(0, int_end), Locale)
                                                  : std::string(text.substr(0, int_end));
  for (size_t i = int_end; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') out += Locale.DecimalSeparator;
    else if (c == 'e' && (FType == 'E' || FType == 'G')) out += 'E';
    else out += c;
  }
  return out;
}

std::string TNumberFormat::Format(double Value) const { return Format(Value, UserNumberLocale()); }

std::string TNumberFormat::Format(double Value, const TNumberLocale& Locale) const {
  std::string digits = Digits(std::fabs(Value), Locale);
  // A negative number that shows as zero ("-0.00") is shown as zero.
  bool shows_nonzero = digits.find_first_of("123456789") != std::string::npos || std::isinf(Value);
  std::string sign;
  // NaN never gets a minus sign, but it can still get the '+' or blank flag.
  if (std::signbit(Value) && !std::isnan(Value) && shows_nonzero) sign = "-";
  else if (FPlus) sign = "+";
  else if (FBlank) sign = " ";

  // Example: "%08.2f" with -3.5 gives digits "3.50" (4 characters) and sign "-" (1), so pad is 3
  // and the result is "-0003.50".
  int pad = FWidth - CharCount(sign) - CharCount(digits);
  std::string number;
  if (pad <= 0) {
    number = sign + digits;
  } else if (FLeft) {
    number = sign + digits + std::string(static_cast<size_t>(pad), ' ');
  } else if (FZeros && std::isfinite(Value)) {
    number = sign + std::string(static_cast<size_t>(pad), '0') + digits;
  } else {
    number = std::string(static_cast<size_t>(pad), ' ') + sign + digits;
  }
  return FPrefix + number + FSuffix;
}

std::string FormatNumber(std::string_view Pattern, double Value) {
  // Builds a format for each call, so a repeated pattern is parsed again every time.
  return TNumberFormat(Pattern).Format(Value);
}

}  // namespace zelkor
