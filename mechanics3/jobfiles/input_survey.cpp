/*
 * Counts what a job file will need before a molecule is made for it. surveyInput passes the
 * keyword lines, the title and the charge line, then goes through the rest with one `Region` as
 * its state, which decides whether a line adds atom places, a constraint or default keywords. It
 * consumes the stream, so the caller must remember the position and return to it. The counts are
 * for reserving room and do not check the contents.
 */
#include "mechanics3/jobfiles/input_survey.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/keyword_lines.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <string_view>

namespace zq {
namespace {

enum class Region { Atoms, Ligands, Constraints, Preferences, Other };

/// An atom that may be a metal brings room for four ligand points.
int placesFor(std::string_view atomLine)
{
    constexpr int placesForMetal = 5;
    const auto number = leadingInt(atomLine);
    // The line may begin with an atomic number or an element symbol. Everything beyond calcium
    // gets the larger room, metal or not: 26 brings 5 places, 8 brings 1.
    const int z = number ? *number : atomicNumberOf(takeWord(atomLine));
    return z > element::Ca || isMetal(z) ? placesForMetal : 1;
}

/// Appends what follows `prefix` in each word that begins with it and goes on with `wanted`.
void appendPrefixed(std::string& keywords, std::string_view line, std::string_view prefix,
                    std::string_view wanted = {})
{
    for (std::size_t at = line.find(prefix); at != std::string_view::npos; at = line.find(prefix, at + 1)) {
        if (at > 0 && !isSpace(line[at - 1]))
            return;
        std::string_view rest = line.substr(at);
        // An empty `wanted` accepts any word. With "PROP:" and "KEEPVERB", the word
        // "PROP:KEEPVERB" adds "KEEPVERB " and other PROP: words add nothing.
        if (const std::string_view word = takeWord(rest).substr(prefix.size()); word.starts_with(wanted))
            keywords.append(word).append(" ");
    }
}

void appendDefaultKeywords(std::string& keywords, std::string_view line)
{
    constexpr std::size_t longestText = 255;
    appendPrefixed(keywords, line, "MM:");
    appendPrefixed(keywords, line, "CONF:");
    appendPrefixed(keywords, line, "PROP:", "KEEPVERB");
    // The limit applies to the text gathered from all preference lines so far, not to one line.
    if (keywords.size() >= longestText) {
        ZQ_printf("WARNING: too many default keywords\n");
        keywords.resize(longestText);
    }
}

// `Other` means that the line opens nothing of interest, so the caller goes on looking.
Region regionOpenedBy(std::string_view line)
{
    if (startsWithIgnoreCase(line, "LIGAND"))
        return Region::Ligands;
    if (startsWithIgnoreCase(line, "CONSTRAIN") || startsWithIgnoreCase(line, "BEGINCONS"))
        return Region::Constraints;
    return startsWithIgnoreCase(line, "BEGINPREF") ? Region::Preferences : Region::Other;
}

} // namespace

InputSurvey surveyInput(std::FILE* stream)
{
    InputSurvey survey{.keywordLines = static_cast<int>(readKeywordLines(stream).size())};
    std::string line;
    readLine(stream, line); // the title
    readLine(stream, line); // charge and multiplicity

    // Atom lines need no opening word, hence the first region. "END" is tested first so that a
    // closing line is not counted, and opening words are looked for only outside a region. In a
    // ligand section each line counts as a place, even a BOND line, so the count may exceed the
    // points made.
    for (Region region = Region::Atoms; readLine(stream, line) && !line.starts_with("#ENDMOLE");) {
        if (startsWithIgnoreCase(line, "END"))
            region = Region::Other;
        else if (region == Region::Atoms)
            survey.atomPlaces += placesFor(line);
        else if (region == Region::Ligands)
            ++survey.atomPlaces;
        else if (region == Region::Constraints)
            ++survey.constraints;
        else if (region == Region::Preferences)
            appendDefaultKeywords(survey.defaultKeywords, line);
        else
            region = regionOpenedBy(line);
    }
    return survey;
}

} // namespace zq
