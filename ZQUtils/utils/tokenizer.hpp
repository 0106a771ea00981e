// How every keyword reader cuts its text into words, and the pattern language it compares them with.
//
//     for (const KeyToken& token : KeyTokens(line))
//         if (matches("NEAR=*", token.text)) ...
#pragma once

#include <zqmin/runtime/text.h>

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

/// KEY or KEY=value, in upper case except inside a quoted value.
struct KeyToken {
    std::string text;  ///< the whole token, quotes and all
    std::string value; ///< what follows the first "=", unquoted
};

inline constexpr std::size_t anyLength = std::string_view::npos;

/// The next token, or nothing at the end. A token longer than `longest` comes in pieces.
std::optional<KeyToken> takeKeyToken(std::string_view& rest, std::size_t longest = anyLength);

/// The next word without its quotes and in its own case, or nothing at the end. `""` is an empty word.
std::optional<std::string> takeQuotedWord(std::string_view& rest, std::size_t longest = anyLength);

/// The text between quotes, escaped so that the two readers above give it back.
std::string inQuotes(std::string_view text, char quote = '"');

/// Whether the word matches one of the pattern's alternatives; the language is that of `tokcmp`.
bool matches(std::string_view pattern, std::string_view word);

/// The tokens of a text, for a range loop. The text must outlive the loop.
class KeyTokens {
public:
    class Iterator {
    public:
        explicit Iterator(std::string_view text) : rest_(text) { ++*this; }
        const KeyToken& operator*() const { return *token_; }
        bool operator==(std::default_sentinel_t) const { return !token_; }
        Iterator& operator++()
        {
            token_ = takeKeyToken(rest_);
            return *this;
        }

    private:
        std::string_view rest_;
        std::optional<KeyToken> token_;
    };

    explicit KeyTokens(std::string_view text) : text_(text) {}
    Iterator begin() const { return Iterator(text_); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text_;
};

} // namespace zq
