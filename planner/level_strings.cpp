/*
 * Takes a recorded method word apart into spin prefix, name and suffix, and derives from it and
 * the basis word what kind of level it is. parseLevel and levelDisplayText share splitLevel, but
 * only parseLevel works out the kind and heeds field widths.
 */
#include "planner/level_strings.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr std::size_t longestWord = 31;
constexpr std::size_t longestDisplayText = 62;

// Views into the word that was split, which has to outlive them. `rest` keeps its opening "(" or
// ";".
struct SplitLevel {
    std::string_view spin, method, rest;
};

SplitLevel splitLevel(std::string_view word)
{
    // The R of these names is no spin prefix; without the list RPA could be split into R and PA.
    constexpr std::string_view namedWithR[] = {"RM1", "RIMP2", "RI-MP2", "RPA"};
    word = withoutTag(word);
    const std::string_view name = word.substr(0, word.find_first_of("(;"));
    const std::string_view spin = isListed(name, namedWithR) ? "" : spinPrefix(name);
    return {spin, name.substr(spin.size()), word.substr(name.size())};
}

bool isMechanics(std::string_view word)
{
    // The length is tested first, so word[3] is read only when it exists.
    return startsWithAny(word, {"MECH", "AMBER", "MMFF", "SYBYL", "CHAR"}) ||
           (word.starts_with("MM") && (word.size() <= 3 || isDigit(word[3])));
}

/// `rest` is what follows the method: a suffix in parentheses, or ";" and a count.
bool isCorrelated(std::string_view method, std::string_view rest)
{
    // CIS(D) counts by its suffix, and CIS;5 by a count above 0; plain CIS and CIS;0 do not.
    return startsWithAny(method, {"MP", "LMP2", "CCD", "QCIS", "VOD", "VQCC", "QCCD", "CCSD", "OD", "RIMP2",
                                  "RI-MP2", "RPA", "G2", "G3"}) ||
           (method == "CIS" && rest.starts_with('(')) ||
           (method.starts_with("CIS") && rest.starts_with(';') && leadingInt(rest.substr(1)).value_or(0) > 0);
}

Flags<LevelBit> kindOf(std::string_view word, const SplitLevel& parts, std::string_view basis,
                       bool wideBasisField)
{
    using enum LevelBit;
    // A narrow basis field holds three letters, so the shorter spellings MND and LAC are tested
    // there. A width of 0 takes this branch too.
    const bool semiEmpirical =
        startsWithAny(parts.method, {"AM1", "MNDO", "PM3", "RM1"}) ||
        startsWithAny(basis, {"AM1", wideBasisField ? "MNDO" : "MND", "PM3", "RM1", "PM6"});
    Flags<LevelBit> kind;
    kind.set(Quantum, !isMechanics(word));
    kind.set(Correlated, isCorrelated(parts.method, parts.rest));
    kind.set(SemiEmpirical, semiEmpirical);
    kind.set(EnergyInKcal, semiEmpirical || isMechanics(word));
    kind.set(ValenceOnly, semiEmpirical || basis.starts_with("LAV"));
    kind.set(OuterCorePotential, startsWithAny(basis, {wideBasisField ? "LACV" : "LAC", "nonStdEC"}));
    kind.set(NumericalBasis, startsWithAny(basis, {"DN ", "DN*"}));
    return kind;
}

std::string squeezed(std::string_view text)
{
    std::string word(text.substr(0, longestWord));
    std::erase_if(word, [](char c) { return isSpace(c); });
    return word;
}

} // namespace

Level parseLevel(std::string_view level, std::string_view basis, LevelFieldWidths widths)
{
    const std::string word = toUpper(level.substr(0, std::min(level.find(' '), longestWord)));
    SplitLevel parts = splitLevel(word);
    // A name that overflows its field leaves no room for a suffix, so `rest` is dropped with the
    // excess.
    if (widths.method > 0 && parts.method.size() > widths.method)
        parts = {parts.spin, parts.method.substr(0, widths.method), ""};
    // "(D)" has its ")" at 2, which gives the one character "D". Without a ")" the suffix runs to
    // the end.
    const std::string_view suffix =
        parts.rest.starts_with('(') ? parts.rest.substr(1, parts.rest.find(')') - 1) : "";
    return {std::string(parts.spin), std::string(parts.method), std::string(suffix),
            kindOf(word, parts, basis, widths.basis > 3)};
}

std::string levelDisplayText(std::string_view method, std::string_view basis)
{
    const std::string typed = squeezed(method);
    const std::string basisName = squeezed(basis);
    // Copied into a string, because the capitals that splitLevel looks into are gone after this
    // statement.
    const std::string name(splitLevel(toUpper(typed)).method);
    if (basisName.empty() && name.empty())
        return typed.empty() ? "QM?" : typed;
    // For a name of just "G", name[1] is the string's terminating null, so the test is valid.
    if (basisName.empty() || (name.starts_with('G') && isDigit(name[1])))
        return name;
    if (name.empty() || name == "HF" || name == "MECH")
        return basisName;
    // Two words of 31 characters and the slash make 63, one more than fits.
    return (name + '/' + basisName).substr(0, longestDisplayText);
}

} // namespace zq
