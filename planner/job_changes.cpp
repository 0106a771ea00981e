/*
 * Decides whether keywords or properties differ in a way that matters, by bringing old and new to
 * one canonical form with massagedCmdString and comparing them. Differences that do not count are
 * removed from the copies first, so the order of edits and comparisons matters.
 */
#include "planner/job_changes.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/keyword_line.hpp"
#include "planner/line_editing.hpp"

#include <string_view>

namespace zq {
namespace {

/// A job is initialised with its binary directory as typed, while the canonical line is in capitals.
void raiseBinaryDirectory(std::string& line)
{
    const std::size_t at = strwrd(line, "BINARYDIR=", WordEnd::Any);
    if (at == notFound)
        return;
    std::string_view rest = std::string_view(line).substr(at);
    const std::string word = takeKeyToken(rest)->text;
    line.replace(at, word.size(), word);
}

/// PROP:DIPOLE asks for the same as DIPOLE.
std::string withoutPropertyTags(std::string_view properties)
{
    std::string text;
    std::string_view rest = properties;
    while (const auto token = takeKeyToken(rest)) {
        // What takeKeyToken has consumed, cut from the original so that the word keeps its typed
        // case; a tagged word then loses the part up to its first colon.
        const std::string_view typed = properties.substr(0, properties.size() - rest.size());
        const bool tagged = matches("PROP:*|PROP?:*", token->text);
        text.append(" ").append(tagged ? typed.substr(typed.find(':') + 1) : typed);
        properties = rest;
    }
    return text;
}

} // namespace

KeywordChange compareKeywords(std::string line, std::string oldLine, bool resultsAreStored)
{
    if (oldLine.empty())
        return {};
    raiseBinaryDirectory(oldLine);
    if (resultsAreStored) {
        if (oldLine.starts_with("OPT ") && line.starts_with("SOPT "))
            line.erase(0, 1);
        // Dropping FREQ is no change while the results are stored. The added blank lets a FREQ at
        // the end of the line match too.
        if (!contains(line, " FREQ"))
            blankFirstOf(oldLine += ' ', {" FREQ "});
    }
    oldLine = massagedCmdString(oldLine);
    if (massagedCmdString(line) == oldLine)
        return {.same = true, .onlyAdds = {}};

    KeywordChange change;
    // Added spectra are blanked out of the new line; if it then equals the old one, they are all
    // that is new, otherwise these marks are thrown away.
    change.onlyAdds.set(Spectrum::Nmr, whiteOutWord(line, strwrd(line, "NMR")));
    change.onlyAdds.set(Spectrum::UvVis, whiteOutWord(line, strwrd(line, "UVVIS")));
    return massagedCmdString(line) == oldLine ? change : KeywordChange{};
}

bool propertiesChanged(const std::optional<std::string>& properties,
                       const std::optional<std::string>& oldProperties)
{
    // Absent and empty properties count as equal.
    if (!properties || !oldProperties)
        return !properties.value_or("").empty() || !oldProperties.value_or("").empty();
    if (!wordBeginning(*properties, "PROPRERUN").empty())
        return true;
    // A PROPRERUN in the old text is taken out so that it is not itself a difference.
    std::string previous = *oldProperties;
    extractWord(previous, "PROPRERUN");
    return massagedCmdString(withoutPropertyTags(*properties)) != massagedCmdString(previous);
}

} // namespace zq
