/*
 * Classifies keyword text by looking its first word up in constant tables. analyzeTask and
 * analyzePrestep turn the front of a text into a task or a prestep with a label or value, while
 * isPropertyWord and isGraphicsWord tell whether a word belongs to the property or the graphics
 * keywords. The lookups use the word in front of "=", so a value does not hinder a match; the last
 * two also accept certain prefixes that end in a colon. No state is kept, so calls may come in any
 * order.
 */
#include "planner/task_words.hpp"

#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>
#include <utility>

namespace zq {
namespace {

// Keywords may share a task and differ only in the label, as SCONFANAL and SLCONFANAL do, so
// whoever must tell them apart needs the label. Whole words are compared, so OPT does not catch
// TSOPT and the order of the rows has no effect.
constexpr std::pair<std::string_view, TaskWord> taskWords[] = {
    {"SOPT", {Task::SinglePoint, "Single Point Energy"}},
    {"OPT", {Task::Optimization, "Equilibrium Geometry"}},
    {"TSOPT", {Task::TransitionState, "Transition State Geometry"}},
    {"SCONFANAL", {Task::BestConformer, "Equilibrium Conformer"}},
    {"SLCONFANAL", {Task::BestConformer, "Conformer Library"}},
    {"CONFANAL", {Task::ConformerDistribution, "Conformer Distribution"}},
    {"DYNCON", {Task::EnergyProfile, "Energy Profile"}},
    {"SDYNCON", {Task::Extremum, "Extremum"}},
    {"ALIGN", {Task::Alignment, "Similarity Analysi"}},
    {"DYNAMICS", {Task::Dynamics, "Dynamics Simulation"}},
};

/// Hosts list these by index, so the order stays, and the second MAXPROPWEIGHT with it.
constexpr std::string_view propOnlyKeywords[] = {"PRINTMO",
                                                 "POSTHF",
                                                 "NBO",
                                                 "MULPOP",
                                                 "POP",
                                                 "DEORTHOG",
                                                 "DIPOLE",
                                                 "PRINTMODE",
                                                 "BONDORDER",
                                                 "ELCHARGE",
                                                 "TEMPERATURE",
                                                 "TEMPRANGE",
                                                 "PRESSURE",
                                                 "APPROXFREQ",
                                                 "PRINTNBO",
                                                 "FSCALE",
                                                 "QSAR",
                                                 "MOMENTS",
                                                 "ELP",
                                                 "WT",
                                                 "BTABLE",
                                                 "NEAREST",
                                                 "SOLVRAD",
                                                 "PRINTS",
                                                 "ORBE",
                                                 "PRINTORBE",
                                                 "VPTS",
                                                 "AARCS",
                                                 "APTS",
                                                 "PRINTFREQ",
                                                 "TIDYSYM",
                                                 "SVD",
                                                 "SHELL",
                                                 "WITHIN",
                                                 "SVDTHRESH",
                                                 "NOQSAR",
                                                 "NODIPOLE",
                                                 "NOMULPOP",
                                                 "NOPOP",
                                                 "NOFREQ",
                                                 "THERMO",
                                                 "LOGP",
                                                 "PRINTIR",
                                                 "AVGMASS",
                                                 "PROPPRINT",
                                                 "PROPPRINTLEV",
                                                 "PRINTCOORDS",
                                                 "FREQSCALE",
                                                 "MAXVOLSIZE",
                                                 "CHELPXTRA",
                                                 "CHELPEXTRA",
                                                 "PRUNEARCHIVE",
                                                 "PRUNEVIRTUAL",
                                                 "PROPRERUN",
                                                 "CHELPPOINTS",
                                                 "CHELPWEIGHTS",
                                                 "DROPVIBS",
                                                 "NOELCHARGE",
                                                 "NONATCHARGE",
                                                 "NOMULCHARGE",
                                                 "CHELPPRINT",
                                                 "TESTPROPS",
                                                 "PARCFORMAT",
                                                 "DEFUNITS",
                                                 "CHELPDENSITY",
                                                 "REPRUNECONFS",
                                                 "USEBADWAVEFN",
                                                 "CLAMPTHERMO",
                                                 "PRINTOVERLAP",
                                                 "PRINTVIB*",
                                                 "PRINTVIBS",
                                                 "PRINTVIBCOORD",
                                                 "PRINTVIBCOORDS",
                                                 "MAXPROPW*",
                                                 "MAXPROPWEIGHT",
                                                 "MAXPROPWEIGHT",
                                                 "NOAREAVOL*",
                                                 "NOAREAVOLUME",
                                                 "NOAREAVOLGXTHERMO",
                                                 "CHELPGRID",
                                                 "CHELPXTND",
                                                 "PRINTEIG",
                                                 "PRINTXCSF",
                                                 "NOSOLVENT",
                                                 "NOCTSOLVENT",
                                                 "POSTSOLVENT",
                                                 "NOPOSTSOLVENT",
                                                 "DOEPN",
                                                 "PRINTCHG",
                                                 "PRINTCHARGE",
                                                 "EXTCHAR",
                                                 "KEEPVERBOSE",
                                                 "PRUNEMOS",
                                                 "PRUNEMOX",
                                                 "KEEPOLDTEXT",
                                                 "DOT1PROP",
                                                 "DOQSAR",
                                                 "PRINTDENSITY"};

// These are only searched, so their order has no meaning here, unlike that of propOnlyKeywords.
constexpr std::string_view graphOnlyKeywords[] = {
    "GRAPHPRINT", "GRAPHPRINTLEV", "SOLVENT_RADIUS", "DUMPVOLUME",  "NEW_MC",
    "GRAPHRERUN", "PRUNEBYVDW",    "ISA_SCALE",      "USEPRUNEARC", "TESTGRAPH"};

// The comparison is exact and minds the case: MMFF becomes "MMFF Conformer", but mmff, or MMFF
// with more text behind it, comes back unchanged. The view points either to a literal or into the
// argument, so it must not be used after the argument's text is gone.
std::string_view conformerPrestepName(std::string_view value)
{
    if (value == "MMFF")
        return "MMFF Conformer";
    // Two spellings are known, with the last two letters both large or both small; a mixed one
    // falls through unchanged.
    if (value == "MMFFAQ" || value == "MMFFaq")
        return "MMFFaq Conformer";
    return value;
}

} // namespace

// Leading blanks are skipped and case is ignored. For "opt=x" the word is opt, which finds the
// Optimization row; a first word that has no row gives a default TaskWord.
TaskWord analyzeTask(std::string_view text)
{
    const std::string_view word = leadingWord(trimLeft(text), "=");
    for (const auto& [spelling, task] : taskWords)
        if (equalsIgnoreCase(word, spelling))
            return task;
    return {};
}

PrestepWord analyzePrestep(std::string_view text)
{
    // Has to come first: the position of "=" is worked out below from the length of word, which
    // holds only if word starts the text.
    text = trimLeft(text);
    const std::string_view word = leadingWord(text, "=");
    // The size is tested before the index, so no character past the end is read. This also turns
    // away an empty value: "PREOPT=" has 7 characters and 7 <= 6 + 1, so the default is returned,
    // while "PREOPT=HF" has 9 and goes on.
    if (text.size() <= word.size() + 1 || text[word.size()] != '=')
        return {};
    // Runs to the end of the text, with any blanks and further words, and is a view into the
    // caller's characters.
    const std::string_view value = text.substr(word.size() + 1);
    if (equalsIgnoreCase(word, "PREOPT"))
        return {Prestep::PreOpt, value};
    if (equalsIgnoreCase(word, "FINDBEST"))
        return {Prestep::FindBest, conformerPrestepName(value)};
    if (equalsIgnoreCase(word, "FINDTS"))
        return {Prestep::FindTs, value};
    return {};
}

bool isPropertyWord(std::string_view text)
{
    // However many "#" stand in front, they are dropped, so ##DIPOLE counts like DIPOLE. Blanks
    // are not trimmed first, so a "#" behind a blank stays.
    while (text.starts_with('#'))
        text.remove_prefix(1);
    // The prefix alone decides; what follows the colon is not looked up.
    if (startsWithIgnoreCase(text, "PROP:") || startsWithIgnoreCase(text, "PRUNE:"))
        return true;
    const std::string_view word = leadingWord(text, "=");
    // Protects word.front() below, which is undefined for an empty view.
    if (word.empty())
        return false;
    // The first letter rules out most rows without a pattern match.
    const char initial = toUpper(word.front());
    // Each pattern must therefore begin with a capital letter; one that began with a small letter
    // or a wildcard could not be found. For dipole=x the initial is D, so DIPOLE and DROPVIBS are
    // compared and PRINTMO is passed over.
    return std::ranges::any_of(propOnlyKeywords, [&](std::string_view pattern) {
        return pattern.front() == initial && matches(pattern, word);
    });
}

bool isGraphicsWord(std::string_view text)
{
    // The colon may follow GRAPH directly or after one more character, so GRAPH: and GRAPH2: both
    // count. For the bare word GRAPH, substr(5, 2) is empty and not out of range, because 5 equals
    // the size.
    if (startsWithIgnoreCase(text, "GRAPH") && contains(text.substr(5, 2), ":"))
        return true;
    return isListed(leadingWord(text, "="), graphOnlyKeywords);
}

std::span<const std::string_view> propertyKeywords()
{
    // The span covers a table with static storage, so it stays valid for the whole run. It shows
    // the patterns as written, with the repeated row, so an index into it is the row's place in
    // the table.
    return propOnlyKeywords;
}

} // namespace zq
