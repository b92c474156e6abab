#pragma once
// Real numbers as the real-number comparator reads them.
#include <optional>
#include <string_view>

namespace zelkor::judgers {

// Allowed error of a real number, absolute or relative to the answer.
inline constexpr double kRealTolerance = 1e-6;

// The value of a token written as a decimal number: an optional sign,
// digits with an optional decimal point (".5" and "5." included) and an
// optional exponent; or, with an optional sign, one of the words "inf",
// "infinity" and "nan" in any letter case, as C and the usual contest
// checkers print and read them. Anything else (a comma, hexadecimal, a
// number too large for a double) is not a number.
[[nodiscard]] std::optional<double> ParseReal(std::string_view token);

// True when `found` is within kRealTolerance of `expected`, absolutely or
// relatively; a margin of 1e-15 absorbs the rounding of decimal fractions
// (1.000001 read back is a little more than 1e-6 away from 1). Values that
// are not finite match by value: a nan only a nan, whatever its sign, and
// an infinity only the infinity of the same sign.
[[nodiscard]] bool RealsMatch(double found, double expected);

}  // namespace zelkor::judgers
