// The small cuts that every word classifier makes. They answer views into the caller's text.
#pragma once

#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

namespace zq {

/// The start of `text` up to white space or one of the `stops`.
constexpr std::string_view leadingWord(std::string_view text, std::string_view stops = {})
{
    const auto ends = [stops](char c) { return isSpace(c) || std::ranges::find(stops, c) != stops.end(); };
    return {text.begin(), std::ranges::find_if(text, ends)};
}

/// `word` without its one-character tag, as the "Q:" of Q:B3LYP.
constexpr std::string_view withoutTag(std::string_view word)
{
    return word.size() >= 2 && word[1] == ':' ? word.substr(2) : word;
}

/// "RO", "R", "U" or nothing. Only capitals count.
constexpr std::string_view spinPrefix(std::string_view word)
{
    for (std::string_view prefix : {"RO", "R", "U"})
        if (word.starts_with(prefix))
            return prefix;
    return {};
}

/// Whether `word` is one of `words`, in any letter case.
inline bool isListed(std::string_view word, std::span<const std::string_view> words)
{
    return std::ranges::any_of(words, [word](std::string_view listed) {
        return listed.size() == word.size() && equalsIgnoreCase(listed, word);
    });
}

} // namespace zq
