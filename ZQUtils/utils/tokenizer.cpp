#include "ZQUtils/utils/tokenizer.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <cstddef>

namespace zq {
namespace {

constexpr char backslash = '\\';

constexpr bool needsEscape(char c, char quote)
{
    return c == quote || c == backslash;
}

char takeCharacter(std::string_view& rest)
{
    const char c = rest.front();
    rest.remove_prefix(1);
    return c;
}

/// Consumes a quotation, from its opening quote through the closing one or the end of the text,
/// and appends what it says.
void takeQuotation(std::string_view& rest, std::string& contents)
{
    const char quote = takeCharacter(rest);
    while (!rest.empty()) {
        const char c = takeCharacter(rest);
        if (c == quote)
            return;
        const bool escapes = c == backslash && !rest.empty() && needsEscape(rest.front(), quote);
        contents += escapes ? takeCharacter(rest) : c;
    }
}

bool atWordEnd(std::string_view rest)
{
    return rest.empty() || isSpace(rest.front());
}

/// The characters before the next white space.
std::size_t wordLength(std::string_view rest)
{
    return static_cast<std::size_t>(std::ranges::find_if(rest, isSpace) - rest.begin());
}

/// Moves the first `count` characters of `rest` to the end of `text`, in upper case.
void moveUpper(std::string_view& rest, std::size_t count, std::string& text)
{
    const std::string_view moved = rest.substr(0, count);
    const std::size_t start = text.size();
    text.resize(start + moved.size());
    std::ranges::transform(moved, text.begin() + static_cast<std::ptrdiff_t>(start),
                           [](char c) { return toUpper(c); });
    rest.remove_prefix(moved.size());
}

KeyToken cutKeyToken(std::string_view& rest)
{
    KeyToken token;
    // The key, through its first "=".
    const std::string_view word = rest.substr(0, wordLength(rest));
    const std::size_t keyLength = std::min(word.find('='), word.size() - 1) + 1;
    if (keyLength == word.size() || !isQuote(word[keyLength])) {
        // No quotation: the word is cut in one piece.
        moveUpper(rest, word.size(), token.text);
        token.value.assign(token.text, keyLength);
        return token;
    }
    moveUpper(rest, keyLength, token.text);
    if (!rest.empty() && isQuote(rest.front())) {
        const char* opening = rest.data();
        takeQuotation(rest, token.value);
        token.text.append(opening, rest.data());
    }
    const std::size_t valueStart = token.text.size();
    moveUpper(rest, wordLength(rest), token.text);
    token.value.append(token.text, valueStart);
    return token;
}

std::string cutQuotedWord(std::string_view& rest)
{
    std::string word;
    while (!atWordEnd(rest)) {
        if (!isQuote(rest.front()))
            word += takeCharacter(rest);
        else if (word.ends_with(backslash))
            word.back() = takeCharacter(rest);
        else
            takeQuotation(rest, word);
    }
    return word;
}

/// Skips white space and lets `cut` consume at most `longest` characters.
template <class Piece>
std::optional<Piece> takeAtMost(std::string_view& rest, std::size_t longest, Piece (*cut)(std::string_view&))
{
    rest = trimLeft(rest);
    std::string_view window = rest.substr(0, longest);
    if (window.empty())
        return std::nullopt;
    Piece piece = cut(window);
    rest.remove_prefix(window.data() - rest.data());
    return piece;
}

constexpr bool accepts(char patternCharacter, char c)
{
    return patternCharacter == c || patternCharacter == toUpper(c);
}

bool matchesAlternative(std::string_view pattern, std::string_view word)
{
    while (!pattern.empty()) {
        if (word.empty())
            return false;
        char wanted = takeCharacter(pattern);
        if (wanted == '?') {
            word.remove_prefix(1);
            continue;
        }
        if (wanted == '*') {
            if (pattern.empty())
                return true;
            wanted = takeCharacter(pattern);
            while (word.size() > 1 && !accepts(wanted, word.front()))
                word.remove_prefix(1);
        } else if (wanted == backslash && !pattern.empty() && contains("*?\\", pattern.substr(0, 1))) {
            wanted = takeCharacter(pattern);
        }
        if (!accepts(wanted, takeCharacter(word)))
            return false;
    }
    return word.empty();
}

/// A "|" after a backslash ends its alternative, but the next one starts only after a plain "|".
std::string_view takeAlternative(std::string_view& pattern)
{
    const std::string_view alternative = takeUntil(pattern, '|');
    for (std::string_view last = alternative; last.ends_with(backslash);)
        last = takeUntil(pattern, '|');
    return alternative;
}

/// The characters that a buffer of `size` bytes holds.
std::size_t roomIn(int size)
{
    return std::max(size, 1) - 1;
}

} // namespace

std::optional<KeyToken> takeKeyToken(std::string_view& rest, std::size_t longest)
{
    return takeAtMost(rest, longest, cutKeyToken);
}

std::optional<std::string> takeQuotedWord(std::string_view& rest, std::size_t longest)
{
    return takeAtMost(rest, longest, cutQuotedWord);
}

std::string inQuotes(std::string_view text, char quote)
{
    std::string result(1, quote);
    for (const char c : text) {
        if (needsEscape(c, quote))
            result += backslash;
        result += c;
    }
    return result += quote;
}

bool matches(std::string_view pattern, std::string_view word)
{
    while (!pattern.empty())
        if (matchesAlternative(takeAlternative(pattern), word))
            return true;
    return false;
}

} // namespace zq

using namespace zq;

const char* nextKeyToken(const char* line, char* token, char* value, int size)
{
    std::string_view rest = textOf(line);
    std::optional<KeyToken> found;
    guarded([&] { found = takeKeyToken(rest, roomIn(size)); });
    copyText(token, std::max(size, 0), found ? found->text.c_str() : "");
    copyText(value, std::max(size, 0), found ? found->value.c_str() : "");
    return found ? rest.data() : nullptr;
}

const char* nextTWord(const char* source, char* word, int size)
{
    std::string_view rest = textOf(source);
    std::optional<std::string> found;
    guarded([&] { found = takeQuotedWord(rest, roomIn(size)); });
    copyText(word, std::max(size, 0), found ? found->c_str() : "");
    return found ? rest.data() : nullptr;
}

int zqQuoteStr(const char* text, char* buffer, char quote, int size)
{
    constexpr std::size_t quotes = 2;
    copyText(buffer, std::max(size, 0), "");
    if (roomIn(size) < quotes)
        return 1;

    const std::string_view whole = textOf(text);
    std::size_t fitting = 0;
    for (std::size_t used = quotes; fitting < whole.size(); ++fitting) {
        used += needsEscape(whole[fitting], quote) ? 2 : 1;
        if (used > roomIn(size))
            break;
    }
    return guardedOr(1, [&] {
        copyText(buffer, size, inQuotes(whole.substr(0, fitting), quote));
        return fitting < whole.size();
    });
}

int tokcmp(const char* pattern, const char* word)
{
    return matches(textOf(pattern), textOf(word));
}
