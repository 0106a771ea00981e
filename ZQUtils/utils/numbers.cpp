/*
 * Turns text into ints and doubles with std::from_chars, which ignores the locale. The public
 * number functions all go through take, which moves a view past what it read: the take forms hand
 * that view back, the leading forms drop it, and the parse forms demand that only white space is
 * left. Reals out of range and scanText use the C library instead, and hold a CLocale while they
 * do.
 */
#include "ZQUtils/utils/numbers.hpp"

#include "ZQUtils/utils/c_locale.hpp"
#include "ZQUtils/utils/text.hpp"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace zq {
namespace {

template <class Number>
Number outOfRange(std::string_view digits);

template <>
int outOfRange<int>(std::string_view digits)
{
    return digits.starts_with('-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

template <>
double outOfRange<double>(std::string_view digits)
{
    // from_chars does not say whether the number was too large or too small.
    const CLocale locale;
    // The copy supplies the closing null that strtod needs. "1e999" becomes infinity and "1e-999"
    // becomes 0.
    return std::strtod(std::string(digits).c_str(), nullptr);
}

template <class Number>
std::optional<Number> take(std::string_view& rest)
{
    std::string_view text = trimLeft(rest);
    // from_chars accepts no plus sign, so it is taken off first; without the second test "+-5"
    // would then read as -5.
    if (takePrefix(text, "+") && text.starts_with('-'))
        return std::nullopt;

    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    // Even for a number out of range `end` lies behind its last digit, so `rest` moves past the
    // whole of it.
    const std::string_view digits(text.data(), end);
    rest = text.substr(digits.size());
    return error == std::errc::result_out_of_range ? outOfRange<Number>(digits) : value;
}

template <class Number>
std::optional<Number> whole(std::string_view text)
{
    const auto value = take<Number>(text);
    return trimLeft(text).empty() ? value : std::nullopt;
}

} // namespace

std::optional<int> takeInt(std::string_view& rest)
{
    return take<int>(rest);
}

std::optional<double> takeReal(std::string_view& rest)
{
    return take<double>(rest);
}

std::optional<int> leadingInt(std::string_view text)
{
    return take<int>(text);
}

std::optional<double> leadingReal(std::string_view text)
{
    return take<double>(text);
}

std::optional<int> parseInt(std::string_view text)
{
    return whole<int>(text);
}

std::optional<double> parseReal(std::string_view text)
{
    return whole<double>(text);
}

int scanText(const char* text, const char* format, ...)
{
    const CLocale locale;
    std::va_list targets;
    va_start(targets, format);
    // Answers the number of targets filled, or EOF if the text ends before the first.
    const int count = std::vsscanf(text, format, targets);
    va_end(targets);
    return count;
}

} // namespace zq
