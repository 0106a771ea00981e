// Small operations on ASCII text. None depends on the locale.
// The take... functions consume the front of a view, so a parser is a series of calls on one `rest`.
#pragma once

#include <zqmin/export.h>

#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

constexpr bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr bool isLetter(char c)
{
    return isUpper(c) || isLower(c);
}

/// The marks that open and close a quoted text.
constexpr bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

constexpr char toUpper(char c)
{
    return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char toLower(char c)
{
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::string_view trimLeft(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

constexpr std::string_view trimRight(std::string_view text)
{
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::string_view trim(std::string_view text)
{
    return trimRight(trimLeft(text));
}

constexpr bool contains(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

/// Whether `word` is one of `words`, letter for letter.
constexpr bool isAmong(std::string_view word, std::span<const std::string_view> words)
{
    for (const std::string_view listed : words)
        if (listed == word)
            return true;
    return false;
}

constexpr bool isAmong(std::string_view word, std::initializer_list<std::string_view> words)
{
    return isAmong(word, std::span(words.begin(), words.size()));
}

constexpr bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    for (const std::string_view prefix : prefixes)
        if (text.starts_with(prefix))
            return true;
    return false;
}

std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoreCase(std::string_view text, std::string_view suffix);

/// Removes `prefix` from the front of `rest` if it stands there.
bool takePrefix(std::string_view& rest, std::string_view prefix);
/// Everything before the first `separator`, which is consumed too; all of `rest` if there is none.
std::string_view takeUntil(std::string_view& rest, char separator);
/// The next run of characters between white space; empty at the end.
std::string_view takeWord(std::string_view& rest);
/// The next line without its end, which is LF, CR, CR LF or a form feed.
std::string_view takeLine(std::string_view& rest);

std::vector<std::string_view> splitWords(std::string_view text);
/// Empty fields are kept: n separators give n + 1 fields.
std::vector<std::string_view> split(std::string_view text, char separator);

// printf into strings and buffers, with numbers as in the "C" locale.

std::string strprintf(const char* format, ...) ZQ_PRINTF_LIKE(1, 2);
std::string vstrprintf(const char* format, std::va_list values) ZQ_PRINTF_LIKE(1, 0);
void appendf(std::string& text, const char* format, ...) ZQ_PRINTF_LIKE(2, 3);
/// As snprintf: the text is cut to fit and terminated, and the answer is its uncut length.
int formatInto(std::span<char> buffer, const char* format, ...) ZQ_PRINTF_LIKE(2, 3);
int vformatInto(std::span<char> buffer, const char* format, std::va_list values) ZQ_PRINTF_LIKE(2, 0);

// Texts at the C boundary.

/// A null pointer reads as the empty text.
constexpr std::string_view textOf(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

/// At most `length` characters, fewer if a terminator comes first. A length below 1 sets no limit.
std::string_view textOf(const char* text, int length);
/// Copies what fits into `size` bytes and terminates it. Answers false if the text was cut.
bool copyText(char* buffer, std::size_t size, std::string_view text);
/// A terminated copy that the host releases with free(). Throws std::bad_alloc.
char* mallocCopy(std::string_view text);

} // namespace zq
