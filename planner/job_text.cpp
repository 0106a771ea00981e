/*
 * Joins the lines of a job into one blank-separated text and picks out its method, so that later
 * questions are plain word searches.
 */
#include "planner/job_text.hpp"

#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/line_editing.hpp"
#include "planner/task_words.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>

namespace zq {

JobText::JobText(std::span<const std::string_view> lines)
{
    for (std::string_view line : lines) {
        line = withoutContinuationMark(line);
        text_ += ' ';
        // An empty line has no front(), and substr(1) would throw.
        if (!line.empty())
            text_ += line.front() + toUpper(line.substr(1));
    }
    // get_tok accepts a plain word only with white space behind it, so the last word needs this
    // blank.
    text_ += ' ';
    for (const KeyToken& token : KeyTokens(text_))
        if (taskOf(token.text) == Task::None && isMethodWord(token.text))
            method_ = token.text;
}

bool JobText::has(std::string_view word) const
{
    return get_tok(text_, word) != notFound;
}

bool JobText::hasAny(std::initializer_list<std::string_view> words) const
{
    return std::ranges::any_of(words, [this](std::string_view word) { return has(word); });
}

std::string_view JobText::find(std::string_view word) const
{
    const std::size_t at = get_tok(text_, word);
    // Extends the match to the whole word: "PREOPT=" answers "PREOPT=PM3", as a view into text_.
    return at == notFound ? std::string_view() : leadingWord(text().substr(at));
}

} // namespace zq
