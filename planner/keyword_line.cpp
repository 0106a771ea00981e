/*
 * Sorts the tokens of a keyword line into root words, set-aside lists and the rest, then writes
 * the line anew in a fixed order. Two lines whose root words differ only in order therefore come
 * out alike. massagedCmdString is the simpler way to the same end: it sorts all words by their
 * bytes.
 */
#include "planner/keyword_line.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/basis_words.hpp"
#include "planner/method_words.hpp"
#include "planner/task_words.hpp"

#include <algorithm>
#include <vector>

namespace zq {
namespace {

/// Searches and profiles optimize anyway, so OPT adds nothing to them.
bool includesOptimization(Task task)
{
    return task == Task::BestConformer || task == Task::ConformerDistribution ||
           task == Task::EnergyProfile || task == Task::Extremum;
}

/// Files `word` if it is a task, method, basis or prestep.
bool takeRootWord(KeywordParts& parts, const std::string& word)
{
    // A later task replaces an earlier one, except OPT after a search or profile.
    if (const Task task = taskOf(word); task != Task::None) {
        if (task != Task::Optimization || !includesOptimization(taskOf(parts.task)))
            parts.task = word;
    } else if (const MethodClass method = methodClassOf(word); method != MethodClass::None) {
        parts.method = word;
        // A recipe implies an optimization, but a single-point task stands whether it comes before
        // or after.
        if (method == MethodClass::Recipe && taskOf(parts.task) != Task::SinglePoint)
            parts.task = "OPT";
    } else if (isBasisWord(word)) {
        parts.basis = word;
    } else if (const Prestep prestep = analyzePrestep(word).kind; prestep != Prestep::None) {
        (prestep == Prestep::PreOpt ? parts.prestep1 : parts.prestep2) = word;
    } else {
        return false;
    }
    return true;
}

void appendWord(std::string& list, std::string_view word)
{
    if (!word.empty())
        list.append(word).push_back(' ');
}

} // namespace

KeywordParts cleanupKeywords(std::string_view keywords, Flags<SetAside> setAside)
{
    KeywordParts parts;
    std::string otherWords;
    for (const KeyToken& token : KeyTokens(keywords)) {
        if (takeRootWord(parts, token.text))
            continue;
        if (setAside.has(SetAside::Properties) && isPropertyWord(token.text))
            appendWord(parts.propWords, token.text);
        else if (setAside.has(SetAside::Graphics) && isGraphicsWord(token.text))
            appendWord(parts.graphWords, token.text);
        else
            appendWord(otherWords, token.text);
    }
    // "PREOPT=PM3 6-31G* HF OPT" becomes "OPT HF 6-31G* PREOPT=PM3 ".
    for (const std::string* root :
         {&parts.task, &parts.method, &parts.basis, &parts.prestep2, &parts.prestep1})
        appendWord(parts.line, *root);
    parts.line += otherWords;
    // Filled in only after the line is built, so the line itself does not name the default task.
    if (parts.task.empty())
        parts.task = "SOPT";
    return parts;
}

std::string massagedCmdString(std::string_view text)
{
    // Repeated words are kept, so "HF HF" and "HF" stay different.
    std::vector<std::string_view> words = splitWords(text);
    std::erase(words, "C");
    std::ranges::sort(words);
    std::string sorted;
    for (std::string_view word : words)
        appendWord(sorted, word);
    // The size test also keeps pop_back away from an empty string.
    if (sorted.size() > 2)
        sorted.pop_back();
    return sorted;
}

} // namespace zq
