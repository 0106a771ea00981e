// Lines for developers, and printing for numerical code whose arguments all come by reference.

#include "ZQUtils/utils/fixed_text.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>

namespace zq {
namespace {

using LineText = FixedText<133>;

constexpr bool isPrintable(char c)
{
    return c >= ' ' && c <= '~';
}

LineText prepared(const char* characters, int length)
{
    const std::string_view given = length > 0 ? textOf(characters, length) : "";
    const std::string_view printable(given.begin(), std::ranges::find_if_not(given, isPrintable));
    std::string_view rest = withoutPadding(printable).substr(0, LineText::capacity);

    LineText line;
    while (!rest.empty()) {
        if (takePrefix(rest, "\\n")) {
            line += '\n';
        } else if (takePrefix(rest, "\\\\")) {
            line += '\\';
        } else {
            line += rest.front();
            rest.remove_prefix(1);
        }
    }
    return line;
}

std::string_view takeDigits(std::string_view& rest)
{
    const std::string_view digits(rest.begin(), std::ranges::find_if_not(rest, isDigit));
    rest.remove_prefix(digits.size());
    return digits;
}

/// What follows the "%" of the first conversion.
std::string_view firstConversion(std::string_view format)
{
    do
        takeUntil(format, '%');
    while (takePrefix(format, "%"));
    return format;
}

/// Prints a value, in engineering notation if the format's conversion is "%W.Pe" with P above 0.
int printEngineering(const LineText& format, double value)
{
    std::string_view rest = firstConversion(format);
    takeDigits(rest);
    const std::string_view throughWidth = format.view().substr(0, format.size() - rest.size());
    const int precision = takePrefix(rest, ".") ? parseInt(takeDigits(rest)).value_or(0) : 0;
    if (precision == 0 || !takePrefix(rest, "e"))
        return ZQ_printf(format.c_str(), value);

    LineText rewritten(throughWidth);
    rewritten += 's';
    rewritten += rest;
    return ZQ_printf(rewritten.c_str(), engineering(value, precision).c_str());
}

template <int width>
std::array<char, width + 1> column(const char* text)
{
    std::array<char, width + 1> field{};
    strcpysqz(field.data(), text, width);
    return field;
}

} // namespace
} // namespace zq

using namespace zq;

int prettyStubbed(const char* file, int line, const char* function, const char* text)
{
    ZQ_printf("STUBBED: %16s:%d", column<32>(file).data(), line);
    ZQ_printf(" <%s>", column<20>(function).data());
    auto oneLine = column<60>(text);
    std::ranges::replace_if(
        oneLine, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return ZQ_printf(" %s\n", oneLine.data());
}

int prettyDebug(const char* file, int line, const char* function, const char* format, ...)
{
    ZQ_printf("DEBUG: %20s;%-3d ", column<32>(file).data(), line);
    ZQ_printf("%8s(): ", column<20>(function).data());
    char message[1130] = "";
    if (format) {
        std::va_list values;
        va_start(values, format);
        vformatInto(message, format, values);
        va_end(values);
    }
    return ZQ_printf("%s\n", message);
}

int println_(const char* text, int length)
{
    return ZQ_printf("%s\n", prepared(text, length).c_str());
}

int prints_(const char* text, int length)
{
    return ZQ_printf("%s", prepared(text, length).c_str());
}

int printd_(const char* format, const double* value, int length)
{
    return value ? ZQ_printf(prepared(format, length).c_str(), *value) : 0;
}

int printi_(const char* format, const int* value, int length)
{
    return value ? ZQ_printf(prepared(format, length).c_str(), *value) : 0;
}

int printe_(const char* format, const double* value, int length)
{
    return value ? printEngineering(prepared(format, length), *value) : 0;
}

int printes_(const char* format, const float* value, int length)
{
    return value ? printEngineering(prepared(format, length), *value) : 0;
}
