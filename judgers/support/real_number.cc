/*
 * Reads a token as a real number and decides whether two reals are close enough. ParseReal checks
 * the strict decimal grammar by hand and lets std::from_chars compute the value. It falls back to
 * the non-finite words only when that grammar fails. RealsMatch compares the results with an
 * absolute or a relative tolerance.
 */
#include "judgers/support/real_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zelkor::judgers {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at token[i].
size_t Digits(std::string_view token, size_t i) {
  size_t n = 0;
  while (i + n < token.size() && IsDigit(token[i + n])) ++n;
  return n;
}

bool IsDecimalNumber(std::string_view token) {
  size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  const size_t whole = Digits(token, i);
  i += whole;
  size_t fraction = 0;
  if (i < token.size() && token[i] == '.') {
    ++i;
    fraction = Digits(token, i);
    i += fraction;
  }
  // A sign or a point alone is no number: "-." has no digits and is refused here, before any
  // exponent is read.
  if (whole + fraction == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const size_t exponent = Digits(token, i);
    // An 'e' must be followed by digits, so "1e" and "1e+" are refused.
    if (exponent == 0) return false;
    i += exponent;
  }
  // Any byte left over, such as the comma in "1,5", rejects the token.
  return i == token.size();
}

bool SameWordIgnoringCase(std::string_view token, std::string_view lower_word) {
  if (token.size() != lower_word.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    const char c =
        token[i] >= 'A' && token[i] <= 'Z' ? static_cast<char>(token[i] - 'A' + 'a') : token[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// The value of "inf", "infinity" or "nan" with an optional sign, in any
// letter case.
std::optional<double> ParseNonFinite(std::string_view token) {
  double sign = 1;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    if (token.front() == '-') sign = -1;
    token.remove_prefix(1);
  }
  if (SameWordIgnoringCase(token, "inf") || SameWordIgnoringCase(token, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  // The sign of a nan is dropped, since RealsMatch ignores it anyway.
  if (SameWordIgnoringCase(token, "nan")) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

}  // namespace

std::optional<double> ParseReal(std::string_view token) {
  if (!IsDecimalNumber(token)) return ParseNonFinite(token);
  // from_chars takes no '+'.
  if (token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, err] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Out-of-range input such as "1e400" sets err and is refused, as is any non-finite value, so the
  // words handled above are the only way to get infinity or nan.
  if (err != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool RealsMatch(double found, double expected) {
  // Two nans match each other, which plain == would never allow.
  if (std::isnan(found) || std::isnan(expected)) return std::isnan(found) && std::isnan(expected);
  if (std::isinf(found) || std::isinf(expected)) return found == expected;
  constexpr double kRoundingMargin = 1e-15;
  const double error = std::fabs(found - expected);
  // Example: expected 1000 and found 1000.0009. The error of 0.0009 exceeds 1e-6 but is within
  // 1e-6 × 1000 = 0.001, so the values match.
  return error <= kRealTolerance + kRoundingMargin ||
         error <= kRealTolerance * std::fabs(expected) + kRoundingMargin;
}

}  // namespace zelkor::judgers
