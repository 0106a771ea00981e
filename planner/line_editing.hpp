// Finding and blanking the words of a keyword line. Blanking keeps every other word where it is.
// All searches are exact in letter case. Positions are `notFound` when there is no match.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zq {

inline constexpr std::size_t notFound = std::string_view::npos;

enum class WordEnd { WhiteSpace, Any };

/// The first `word` that starts the text or follows white space, and ends as asked.
std::size_t strwrd(std::string_view text, std::string_view word, WordEnd end = WordEnd::WhiteSpace);

/// The whole of the first word that begins with `prefix`; empty if there is none.
std::string_view wordBeginning(std::string_view text, std::string_view prefix);

/// The word after the first blank that is followed by `word`; later occurrences are not tried. It must be
/// followed by white space, unless it ends in "*" (any continuation) or "=" (any value).
std::size_t get_tok(std::string_view text, std::string_view word);

/// The position of the first of the `pieces` that occurs at all.
std::size_t findFirstOf(std::string_view text, std::initializer_list<std::string_view> pieces);

inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> pieces)
{
    return findFirstOf(text, pieces) != notFound;
}

/// Blanks the word at `position`, or the one after the blank there. Answers whether there was a position.
bool whiteOutWord(std::string& text, std::size_t position);

/// Blanks the word where the first of the `pieces` that occurs at all begins. Answers whether one did.
bool blankFirstOf(std::string& text, std::initializer_list<std::string_view> pieces);

void blankEvery(std::string& text, std::string_view piece);

/// Blanks the first word that begins with `prefix` and answers it.
std::string extractWord(std::string& text, std::string_view prefix);

/// `line` without the one-letter word "C" that marks a continued line.
std::string_view withoutContinuationMark(std::string_view line);

/// Line breaks become blanks, so that the text cannot start a script line of its own.
std::string onOneLine(std::string_view text);

} // namespace zq
