/*
 * Turns the text value of the keyword in hand into numbers for its handler. The read methods
 * report a bad value and set the verdict, while the unchecked ones put a usable number in place of
 * what they cannot read.
 */
#include "mechanics3/keywords/parse.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zq {

bool Parse::readInt(int& setting)
{
    const std::optional<int> number = leadingInt(value);
    if (!number) {
        ZQ_printf("\n Invalid option for '%s'\n", word.c_str());
        verdict = ParseVerdict::InvalidValue;
        return false;
    }
    setting = *number;
    return true;
}

bool Parse::readReal(double& setting)
{
    // An empty optional never equals 0.0, so a value without a number passes this test and is
    // stored as 0; only a number that reads as zero is refused.
    if (leadingReal(value) == 0.0) {
        ZQ_printf("\n Invalid option for '%s' (%s)\n", word.c_str(), value.c_str());
        verdict = ParseVerdict::InvalidValue;
        return false;
    }
    setting = uncheckedReal();
    return true;
}

int Parse::uncheckedInt() const
{
    constexpr int largest = std::numeric_limits<int>::max() - 1; // handlers negate it, or add 1
    // 2147483647 becomes 2147483646, and the lower limit is its negative.
    return std::clamp(leadingInt(value).value_or(0), -largest, largest);
}

double Parse::uncheckedReal() const
{
    const double number = leadingReal(value).value_or(0);
    return std::isnan(number) ? 0 : number;
}

std::optional<std::string_view> Parse::afterComma() const
{
    // The view points into `value` and is valid until that changes. "5," gives an empty view, "5"
    // gives nothing.
    const std::size_t comma = value.find(',');
    return comma == std::string::npos ? std::nullopt
                                      : std::optional(std::string_view(value).substr(comma + 1));
}

void Parse::rejectValue(ParseVerdict how)
{
    ZQ_printf(" Bad value for '%s'\n", word.c_str());
    verdict = how;
}

} // namespace zq
