#include "ZQUtils/utils/text.hpp"

#include "ZQUtils/utils/c_locale.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zq {

std::string toUpper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = toUpper(c);
    return result;
}

std::string toLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = toLower(c);
    return result;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return toUpper(x) == toUpper(y); });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool takePrefix(std::string_view& rest, std::string_view prefix)
{
    if (!rest.starts_with(prefix))
        return false;
    rest.remove_prefix(prefix.size());
    return true;
}

std::string_view takeUntil(std::string_view& rest, char separator)
{
    const std::string_view field = rest.substr(0, rest.find(separator));
    rest.remove_prefix(std::min(field.size() + 1, rest.size()));
    return field;
}

std::string_view takeWord(std::string_view& rest)
{
    rest = trimLeft(rest);
    const std::string_view word(rest.begin(), std::ranges::find_if(rest, isSpace));
    rest.remove_prefix(word.size());
    return word;
}

std::string_view takeLine(std::string_view& rest)
{
    const auto endsLine = [](char c) { return c == '\n' || c == '\r' || c == '\f'; };
    const std::string_view line(rest.begin(), std::ranges::find_if(rest, endsLine));
    rest.remove_prefix(line.size());
    if (!takePrefix(rest, "\r\n") && !rest.empty())
        rest.remove_prefix(1);
    return line;
}

std::vector<std::string_view> splitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    for (auto word = takeWord(text); !word.empty(); word = takeWord(text))
        words.push_back(word);
    return words;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> fields(std::ranges::count(text, separator) + 1);
    for (auto& field : fields)
        field = takeUntil(text, separator);
    return fields;
}

int vformatInto(std::span<char> buffer, const char* format, std::va_list values)
{
    const CLocale locale;
    return std::vsnprintf(buffer.data(), buffer.size(), format, values);
}

int formatInto(std::span<char> buffer, const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    const int length = vformatInto(buffer, format, values);
    va_end(values);
    return length;
}

std::string vstrprintf(const char* format, std::va_list values)
{
    char usual[256];
    std::va_list firstTry;
    va_copy(firstTry, values);
    const std::size_t length = std::max(vformatInto(usual, format, firstTry), 0);
    va_end(firstTry);
    if (length < sizeof usual)
        return {usual, length};

    std::string text(length, '\0');
    vformatInto({text.data(), length + 1}, format, values);
    return text;
}

std::string strprintf(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::string text = vstrprintf(format, values);
    va_end(values);
    return text;
}

void appendf(std::string& text, const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    text += vstrprintf(format, values);
    va_end(values);
}

std::string_view textOf(const char* text, int length)
{
    return text && length > 0 ? std::string_view(text, strnlen(text, length)) : textOf(text);
}

bool copyText(char* buffer, std::size_t size, std::string_view text)
{
    if (!buffer || size == 0)
        return text.empty();
    const std::size_t length = std::min(text.size(), size - 1);
    std::char_traits<char>::move(buffer, text.data(), length);
    buffer[length] = '\0';
    return length == text.size();
}

char* mallocCopy(std::string_view text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    copyText(copy, text.size() + 1, text);
    return copy;
}

} // namespace zq
