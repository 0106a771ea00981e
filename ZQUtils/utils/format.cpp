#include "ZQUtils/utils/format.hpp"

#include "ZQUtils/utils/c_locale.hpp"
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <ctime>
#include <limits>

namespace zq {
namespace {

/// Every number fits the 32 bytes that a host provides.
constexpr int mostDigits = 20;
constexpr std::size_t hostBufferBytes = 32;

ZQ_PRINTF_LIKE(1, 2) NumberText printed(const char* format, ...)
{
    char text[NumberText::capacity + 1];
    std::va_list values;
    va_start(values, format);
    vformatInto(text, format, values);
    va_end(values);
    return NumberText(text);
}

int digitsOf(int precision)
{
    return std::abs(std::clamp(precision, -mostDigits, mostDigits));
}

NumberText withoutBlanks(std::string_view text)
{
    return NumberText(takeWord(text));
}

/// Half a unit in the last printed place: a number this close below a threshold prints as the threshold.
double roundingMargin(int digits)
{
    return 0.5 * std::pow(10.0, -digits);
}

/// A magnitude as mantissa * 1000^steps.
struct Thousands {
    double mantissa;
    int steps;
};

/// Brings the mantissa into [1 - margin, 1000 - margin), as far as the steps allowed will go.
Thousands inThousands(double magnitude, double margin, int fewestSteps, int mostSteps)
{
    Thousands scaled{magnitude, 0};
    for (; scaled.mantissa >= 1000 - margin && scaled.steps < mostSteps; ++scaled.steps)
        scaled.mantissa /= 1000;
    if (scaled.steps == 0)
        for (; scaled.mantissa < 1 - margin && scaled.steps > fewestSteps; --scaled.steps)
            scaled.mantissa *= 1000;
    return scaled;
}

/// 0.001 to 1 needs no exponent; the columns it would take hold digits or blanks.
NumberText plainFraction(double value, int digits)
{
    if (std::abs(value) < 0.01)
        return printed("%#*.*f", digits + 8, digits + 3, value);
    if (std::abs(value) < 0.1)
        return printed("%#*.*f ", digits + 7, digits + 2, value);
    return printed("%#*.*f  ", digits + 6, digits + 1, value);
}

NumberText alignedEngineering(double value, int digits)
{
    constexpr int fewestSteps = -33, mostSteps = 101;
    const auto [mantissa, steps] = inThousands(std::abs(value), 0, fewestSteps, mostSteps);
    const int exponent = 3 * steps;
    // A longer exponent costs digits, so that the width stays.
    digits = std::max(digits - (std::abs(exponent) > 10) - (exponent > 100), 0);

    if (std::isnan(value))
        return printed("%*f", digits + 8, value);
    if (steps == mostSteps)
        return printed("%#*.*e", digits + 10, digits, value);
    if (steps == fewestSteps && mantissa < std::pow(10.0, -digits))
        return printed("%6.1f%*s   ", 0.0, digits, "");
    if (steps == -1)
        return plainFraction(value, digits);

    const int width = digits + 5;
    const NumberText rounded = printed("%#*.*f", width, digits, std::copysign(mantissa, value));
    NumberText text(rounded.view().substr(0, width));
    return text += exponent != 0 ? printed("e%-+d", exponent) : NumberText("   ");
}

constexpr std::string_view largePrefixes = "kMGTPEZY^";
constexpr std::string_view smallPrefixes = "munpfazy_";

char* toHost(char* buffer, std::string_view text)
{
    copyText(buffer, hostBufferBytes, text);
    return buffer;
}

/// The two ends of a text that is too long for its column.
struct Ends {
    std::string_view head, tail;
};

Ends endsOf(std::string_view text, int width)
{
    const std::size_t kept = std::max(width, 1) - 1;
    return {text.substr(0, kept - kept / 2), text.substr(text.size() - kept / 2)};
}

} // namespace

NumberText engineering(double value, int precision)
{
    const NumberText text = alignedEngineering(value, digitsOf(precision));
    return precision < 0 ? withoutBlanks(text) : text;
}

NumberText withSiPrefix(double value, int precision)
{
    const int digits = precision < -8 ? 0 : digitsOf(precision);
    const int reach = largePrefixes.size();
    const auto [mantissa, steps] = inThousands(std::abs(value), roundingMargin(digits), -reach, reach);
    const char prefix = steps > 0 ? largePrefixes[steps - 1] : steps < 0 ? smallPrefixes[-steps - 1] : ' ';
    const double shown = value < 0 ? -mantissa : mantissa;
    const NumberText text = digits == 0 ? printed("% 4.0f%c", shown, prefix)
                                        : printed("%#*.*f%c", digits + 5, digits, shown, prefix);
    return precision < 0 ? withoutBlanks(text) : text;
}

NumberText withBinaryPrefix(std::uint64_t count, int precision)
{
    const int digits = digitsOf(precision);
    double mantissa = static_cast<double>(count);
    int steps = 0;
    for (; mantissa >= 1024 - roundingMargin(digits); ++steps)
        mantissa /= 1024;
    if (steps == 0)
        return printed("%6d%*s", static_cast<int>(count), digits, "");
    return printed("%*.*f%c%c", digits + 4, digits, mantissa, toUpper(largePrefixes[steps - 1]), 'i');
}

NumberText duration(double seconds)
{
    const char sign = seconds < 0 ? '-' : ' ';
    const double magnitude = std::fmin(std::abs(seconds), std::numeric_limits<int>::max());
    const int whole = static_cast<int>(magnitude);
    const int h = whole / 3600, m = whole % 3600 / 60, s = whole % 60;
    const int hundredths = std::min(static_cast<int>((magnitude - whole + 0.005) * 100), 99);
    if (h > 999)
        return printed("%c%6d:%02d:%02d", sign, h, m, s);
    if (h > 0)
        return printed("%c%d:%02d:%02d.%02d", sign, h, m, s, hundredths);
    if (m > 0)
        return printed("%c%d:%02d.%02d", sign, m, s, hundredths);
    if (s > 0)
        return printed("%c%d.%02d", sign, s, hundredths);
    return printed("%c.%02d", sign, hundredths);
}

NumberText fraction(double value)
{
    constexpr double tolerance = 1e-10;
    constexpr int largestDenominator = 8;
    if (std::abs(value) < tolerance)
        return NumberText(" 0. ");
    if (std::abs(std::abs(value) - 1) < tolerance)
        return printed("  %+1.0f", value);
    for (int denominator = 2; denominator <= largestDenominator; ++denominator) {
        const double nearest = std::floor(denominator * value + 0.5);
        if (square(nearest - denominator * value) < tolerance &&
            std::abs(nearest) <= std::numeric_limits<int>::max()) {
            const int numerator = static_cast<int>(nearest);
            return numerator % denominator != 0 ? printed("%2d/%1d", numerator, denominator)
                                                : printed(" %+3d", numerator / denominator);
        }
    }
    return printed("%4.2f", value);
}

NumberText bitString(std::uint32_t value, int count)
{
    NumberText text;
    for (int position = std::clamp(count, 0, 32) - 1; position >= 0; --position) {
        text += (value >> position & 1) ? '1' : '0';
        if (position % 4 == 0 && position > 0)
            text += ' ';
    }
    return text;
}

NumberText currentDateTime(DateStyle style)
{
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);

    const CLocale locale;
    char text[NumberText::capacity] = "";
    if (style == DateStyle::Classic) {
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
        return NumberText(text);
    }
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return printed("%s.%03d", text, static_cast<int>(now.tv_nsec / 1'000'000));
}

std::string_view withoutPadding(std::string_view text)
{
    return text.substr(0, std::max<std::size_t>(trimRight(text).size(), 2));
}

std::string squeezed(std::string_view text, int width)
{
    text = withoutPadding(text);
    if (std::ssize(text) <= width)
        return std::string(text);
    const auto [head, tail] = endsOf(text, width);
    return std::string(head).append("~").append(tail);
}

} // namespace zq

using namespace zq;

char* sprintTime(char* buffer, double seconds)
{
    return toHost(buffer, duration(seconds));
}

void sprintFrac(char* buffer, double value)
{
    toHost(buffer, fraction(value));
}

char* strcpysqz(char* target, const char* source, int width)
{
    const std::string_view text = withoutPadding(textOf(source));
    if (std::ssize(text) <= width) {
        copyText(target, text.size() + 1, text);
        return target;
    }
    const auto [head, tail] = endsOf(text, width);
    char* middle = std::ranges::copy(head, target).out;
    *middle = '~';
    std::ranges::copy(tail, middle + 1);
    return target;
}

char* getCurDateTime(int mode, char* buffer)
{
    return toHost(buffer, currentDateTime(mode == 1 ? DateStyle::Sortable : DateStyle::Classic));
}

void datestr_(char* buffer, int* length, int bufferLength)
{
    const NumberText date = currentDateTime(DateStyle::Classic);
    const int written = buffer ? static_cast<int>(date.view().copy(buffer, std::max(bufferLength, 0))) : 0;
    if (buffer && written < bufferLength)
        buffer[written] = '\0';
    if (length)
        *length = written;
}

int sprintEng(char* buffer, int precision, double value)
{
    return static_cast<int>(textOf(dble2eng_t(buffer, precision, value)).size());
}

char* dble2eng_t(char* buffer, int precision, double value)
{
    return toHost(buffer, engineering(value, precision));
}

char* dble2eng(int precision, double value)
{
    thread_local char dble2eng_tmpstr[30][hostBufferBytes];
    thread_local std::size_t dble2eng_ct = 0;
    dble2eng_ct = (dble2eng_ct + 1) % std::size(dble2eng_tmpstr);
    return dble2eng_t(dble2eng_tmpstr[dble2eng_ct], precision, value);
}

char* dble2Si(char* buffer, int precision, double value)
{
    return toHost(buffer, withSiPrefix(value, precision));
}

char* uint642SiB(char* buffer, int precision, uint64_t count)
{
    return toHost(buffer, withBinaryPrefix(count, precision));
}

char* bin2str(char* buffer, int bitCount, uint32_t value)
{
    const NumberText bits = bitString(value, bitCount);
    copyText(buffer, bits.size() + 1, bits);
    return buffer;
}

void testEprints(int precision, int count, const char* const* numbers)
{
    constexpr double largestCount = 0x1.fffffffffffffp63;
    for (int i = 0; numbers && i < count && numbers[i]; ++i) {
        const double value = leadingReal(numbers[i]).value_or(0);
        const auto asCount = static_cast<std::uint64_t>(std::fmin(std::fmax(value, 0), largestCount));
        printTo(stdout, " %16e -> '%s' '%s' '%s'\n", value, engineering(value, precision).c_str(),
                withSiPrefix(value, precision).c_str(), withBinaryPrefix(asCount, precision).c_str());
    }
}
