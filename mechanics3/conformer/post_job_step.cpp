/*
 * Cuts the next link off a chain of post-job keywords. takePostJobStep splits the molecule's
 * handed-on keywords into a job line, a label and property words, and takeSequel then puts the
 * following link back into the molecule for the next call. Each call therefore changes the
 * molecule, and the steps have to be taken in order.
 */
#include "mechanics3/conformer/post_job_step.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "planner/keyword_line.hpp"
#include "planner/method_words.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zq {
namespace {

std::string labelOf(const KeywordParts& parts)
{
    if (!parts.method.empty() && !parts.basis.empty())
        return parts.method + '/' + parts.basis;
    return parts.method.empty() && parts.basis.empty() ? " ??  " : parts.method + parts.basis;
}

// Line breaks at the end of the text go first, so that the new words continue its last line.
void addPropertyWords(std::string& text, const std::string& words)
{
    if (words.empty())
        return;
    text.erase(text.find_last_not_of("\r\n") + 1);
    text += ' ' + words;
}

/// `at` is the blank before the word.
void blankOutWord(std::string& line, std::size_t at)
{
    // Overwriting with blanks keeps the line's length, so a position found earlier, such as
    // `sequel` in takeSequel, still holds after the first word is gone.
    const auto word = line.begin() + static_cast<std::ptrdiff_t>(at) + 1;
    std::fill(word, std::find_if(word, line.end(), isSpace), ' ');
}

bool takeSequel(MmMolecule& m, std::string& line)
{
    constexpr std::string_view keptWord = " CONFSKEPT=";
    const std::size_t kept = line.find(keptWord), sequel = line.find(" POSTJOB:");
    if (kept == std::string::npos || sequel == std::string::npos)
        return false;
    // A count that cannot be read becomes 0, which the ranking later raises to 1.
    m.search.maxKept = leadingInt(line.substr(kept + keptWord.size())).value_or(0);
    m.subJobKeys.clear();
    ignoreStatus(applyKeywords(m, line.substr(sequel)), "POSTJOB: words are handed on, not parsed");
    blankOutWord(line, kept);
    blankOutWord(line, sequel);
    return true;
}

/// It follows the task, if the line names one.
std::string_view methodWordOf(std::string_view line)
{
    const std::string_view first = takeWord(line);
    return isMethodWord(first) ? first : takeWord(line);
}

} // namespace

PostJobStep takePostJobStep(MmMolecule& m, int index)
{
    const KeywordParts parts = cleanupKeywords(setSubKeys(m), {SetAside::Properties});
    PostJobStep step{.line = parts.line, .label = labelOf(parts)};
    addPropertyWords(m.propInText, parts.propWords);
    step.hasSequel = takeSequel(m, step.line);
    if (methodClassOf(parts.method) != MethodClass::Recipe && parts.propWords.empty() &&
        !contains(step.line, " NMR "))
        step.line += " SKIPPROP";
    if (index == 1)
        m.propInText += " KEEPOLDTEXT\n";

    // This is a view into step.line, so it must be taken after the last words are appended, as
    // appending may move the text.
    const std::string_view method = methodWordOf(step.line);
    const MethodClass methodClass = methodClassOf(method);
    step.inProcess = methodClass == MethodClass::Mechanics;
    // The comparison relies on the order of the MethodClass enumerators.
    const bool givesTotalEnergies = methodClass > MethodClass::SemiEmpirical && method != "T1";
    step.unit = givesTotalEnergies ? EnergyUnit::Atomic : m.runFlags2.energyUnit();
    return step;
}

} // namespace zq
