// Numbers as the programs' command lines take them: plain decimal text and
// nothing else. Stricter than CLI11's conversions and strtod, which take
// blanks, signs, hex, octal or "inf", and than std::from_chars alone, which
// takes a minus sign, "inf" and "nan", and stops without a complaint at the
// first character it cannot read.
#ifndef PROGRAM_SUPPORT_STRICT_NUMBER_H
#define PROGRAM_SUPPORT_STRICT_NUMBER_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace program_support {

// Decimal digits only, within [min, max].
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t min = 0,
                                            std::uint64_t max = UINT64_MAX);

enum class Exponent { refused, allowed };

// A finite number of 0 or more: digits with at most one decimal point
// ("1.5", "2.", ".5"), and with Exponent::allowed an exponent after them
// ("1e3", "2.5E-1").
std::optional<double> parse_decimal(std::string_view text, Exponent exponent = Exponent::refused);

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_STRICT_NUMBER_H
