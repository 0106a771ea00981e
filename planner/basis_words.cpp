/*
 * Sorts a basis set keyword into its family by walking one table of names from top to bottom. Each
 * row lists prefixes and, for names that must match exactly, whole words; both are compared
 * without regard to case. An unmatched word yields BasisFamily::None.
 */
#include "planner/basis_words.hpp"

#include "ZQUtils/utils/text.hpp"

namespace zq {
namespace {

/// Names are separated by blanks.
struct BasisNames {
    BasisFamily family;
    std::string_view prefixes;
    std::string_view wholeWords = {};
};

/// The first match decides, which matters for STUTT alone.
constexpr BasisNames basisNames[] = {
    {BasisFamily::AllElectron, "STO- 6-31 3-21 4-31 D95 CC-PV CC-PCV AUG-CC-PV AUG-CC-PC",
     "G3LARGE G3MP2LARGE"},
    {BasisFamily::AllElectron, "SV+ SV* SV( DZ+ DZ* DZ( TZ+ TZ* TZ( TZV VDZ VTZ", "SV DZ TZ"},
    {BasisFamily::Hwmb, "HWMB CRENBS"},
    {BasisFamily::Sbkjc, "SBKJC"},
    {BasisFamily::Crenbl, "CRENBL SRSC", "STUTT"},
    {BasisFamily::Mixed631, "631LA"},
    {BasisFamily::Lanl, "LANL2DZ STEVENS SRLC ECP- LAV LACV STUTT", "SHC SEC HWVDZ"},
};

bool matchesAny(std::string_view word, std::string_view names,
                bool (*match)(std::string_view, std::string_view))
{
    while (!names.empty())
        if (match(word, takeWord(names)))
            return true;
    return false;
}

} // namespace

BasisFamily basisFamilyOf(std::string_view word)
{
    // Has to come before the table, where the prefix 6-31 would claim 6-31G<Kr as all-electron.
    if (word.starts_with("6-31") && contains(word, "<Kr"))
        return BasisFamily::Mixed631;
    for (const auto& [family, prefixes, wholeWords] : basisNames)
        if (matchesAny(word, prefixes, startsWithIgnoreCase) ||
            matchesAny(word, wholeWords, equalsIgnoreCase))
            return family;
    return BasisFamily::None;
}

bool acceptsCorePotential(std::string_view basis)
{
    // The G must follow at once, so 6-31G* and 6-31++G** pass while 6-311G* does not.
    return basis.starts_with("6-31G") || basis.starts_with("6-31+G") || basis.starts_with("6-31++G");
}

} // namespace zq
