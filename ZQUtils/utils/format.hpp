// The formats that give the printed output its look. Numbers come as FixedText, so a report can write
// `engineering(x, 3).c_str()` without allocating.
#pragma once

#include "ZQUtils/utils/fixed_text.hpp"

#include <zqmin/runtime/text.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zq {

using NumberText = FixedText<48>;

/// Exponents in steps of three, `precision` + 8 columns wide: "   1.234e+3". A negative precision gives
/// the short form, which has that many digits and no blanks.
NumberText engineering(double value, int precision);
/// "   1.50k"; a negative precision gives "1.50k".
NumberText withSiPrefix(double value, int precision);
/// "  1.5Ki"
NumberText withBinaryPrefix(std::uint64_t count, int precision);
/// " 1:05.25" for 65.25 seconds.
NumberText duration(double seconds);
/// " 1/3", or two decimals if no denominator up to 8 fits.
NumberText fraction(double value);
/// The low `count` bits, in groups of four: "10 1010".
NumberText bitString(std::uint32_t value, int count);

enum class DateStyle {
    Classic,  ///< "Sun Dec 20 04:35:15 2026"
    Sortable, ///< "2026-12-20 04:35:15.123"
};

NumberText currentDateTime(DateStyle style);

/// Drops the blanks that pad a fixed-length text, whose first two characters always stay.
std::string_view withoutPadding(std::string_view text);

/// The text without its padding, its middle replaced by "~" if it is longer than `width`.
std::string squeezed(std::string_view text, int width);

} // namespace zq
