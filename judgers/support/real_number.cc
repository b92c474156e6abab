#include "judgers/support/real_number.h"

#include <charconv>
#include <cmath>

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
  if (whole + fraction == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const size_t exponent = Digits(token, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == token.size();
}

}  // namespace

std::optional<double> ParseReal(std::string_view token) {
  if (!IsDecimalNumber(token)) return std::nullopt;
  // from_chars takes no '+'.
  if (token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, err] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (err != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool RealsMatch(double found, double expected) {
  constexpr double kRoundingMargin = 1e-15;
  const double error = std::fabs(found - expected);
  return error <= kRealTolerance + kRoundingMargin ||
         error <= kRealTolerance * std::fabs(expected) + kRoundingMargin;
}

}  // namespace zelkor::judgers
