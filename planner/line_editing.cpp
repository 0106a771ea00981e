/*
 * Finds words by position and overwrites them with blanks, so positions found earlier in the same
 * text stay valid. The blanking helpers all end in whiteOutWord, which accepts notFound and does
 * nothing.
 */
#include "planner/line_editing.hpp"

#include "planner/word_parts.hpp"

#include <algorithm>

namespace zq {

std::size_t strwrd(std::string_view text, std::string_view word, WordEnd end)
{
    if (word.empty())
        return notFound;
    // A failed match moves on by one character: "OPT" in "SOPT OPT" is refused at 1 and found at
    // 5.
    for (std::size_t at = text.find(word); at != notFound; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        const bool ends = end == WordEnd::Any || after == text.size() || isSpace(text[after]);
        if (ends && (at == 0 || isSpace(text[at - 1])))
            return at;
    }
    return notFound;
}

std::string_view wordBeginning(std::string_view text, std::string_view prefix)
{
    const std::size_t at = strwrd(text, prefix, WordEnd::Any);
    return at == notFound ? std::string_view() : leadingWord(text.substr(at));
}

std::size_t get_tok(std::string_view text, std::string_view word)
{
    const bool openEnded = word.ends_with('*') || word.ends_with('=');
    if (word.ends_with('*'))
        word.remove_suffix(1);
    // A word at the very start has no blank before it and is not found. In " OPTX OPT " a search
    // for "OPT" fails at OPTX and stops.
    const std::size_t blank = text.find(' ' + std::string(word));
    if (blank == notFound)
        return notFound;
    const std::size_t after = blank + 1 + word.size();
    return openEnded || (after < text.size() && isSpace(text[after])) ? blank + 1 : notFound;
}

std::size_t findFirstOf(std::string_view text, std::initializer_list<std::string_view> pieces)
{
    // The order of the list decides, not the place in the text: {"A", "B"} finds the A of "B A".
    for (std::string_view piece : pieces)
        if (const std::size_t at = text.find(piece); at != notFound)
            return at;
    return notFound;
}

bool whiteOutWord(std::string& text, std::size_t position)
{
    if (position == notFound)
        return false;
    // Lets callers search with a leading blank, as in " SKIPCALCU", and pass on the position as it
    // is.
    if (text[position] == ' ')
        ++position;
    for (; position < text.size() && !isSpace(text[position]); ++position)
        text[position] = ' ';
    return true;
}

bool blankFirstOf(std::string& text, std::initializer_list<std::string_view> pieces)
{
    return whiteOutWord(text, findFirstOf(text, pieces));
}

void blankEvery(std::string& text, std::string_view piece)
{
    for (std::size_t at = text.find(piece); at != notFound; at = text.find(piece, at + 1))
        whiteOutWord(text, at);
}

std::string extractWord(std::string& text, std::string_view prefix)
{
    // Copied before the blanking, since wordBeginning answers a view into the same text.
    std::string word(wordBeginning(text, prefix));
    whiteOutWord(text, strwrd(text, prefix, WordEnd::Any));
    return word;
}

std::string_view withoutContinuationMark(std::string_view line)
{
    // "C OPT" becomes " OPT", while CCSD is a longer word and stays.
    return leadingWord(line) == "C" ? line.substr(1) : line;
}

std::string onOneLine(std::string_view text)
{
    std::string line(text);
    std::ranges::replace_if(
        line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

} // namespace zq
