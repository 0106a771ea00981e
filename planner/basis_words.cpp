#include "planner/basis_words.hpp"

#include "ZQUtils/utils/text.hpp"

namespace zq {
namespace {

enum class Match { Prefix, WholeWord };

struct BasisName {
    std::string_view name;
    BasisFamily family;
    Match match = Match::Prefix;
};

using enum BasisFamily;

/// The first match decides, which matters for STUTT alone.
constexpr BasisName basisNames[] = {
    {"STO-", AllElectron},
    {"6-31", AllElectron},
    {"3-21", AllElectron},
    {"4-31", AllElectron},
    {"D95", AllElectron},
    {"SV+", AllElectron},
    {"SV*", AllElectron},
    {"SV(", AllElectron},
    {"DZ+", AllElectron},
    {"DZ*", AllElectron},
    {"DZ(", AllElectron},
    {"TZ+", AllElectron},
    {"TZ*", AllElectron},
    {"TZ(", AllElectron},
    {"TZV", AllElectron},
    {"VDZ", AllElectron},
    {"VTZ", AllElectron},
    {"CC-PV", AllElectron},
    {"CC-PCV", AllElectron},
    {"AUG-CC-PV", AllElectron},
    {"AUG-CC-PC", AllElectron},
    {"SV", AllElectron, Match::WholeWord},
    {"DZ", AllElectron, Match::WholeWord},
    {"TZ", AllElectron, Match::WholeWord},
    {"G3LARGE", AllElectron, Match::WholeWord},
    {"G3MP2LARGE", AllElectron, Match::WholeWord},
    {"HWMB", Hwmb},
    {"CRENBS", Hwmb},
    {"SBKJC", Sbkjc},
    {"CRENBL", Crenbl},
    {"SRSC", Crenbl},
    {"STUTT", Crenbl, Match::WholeWord},
    {"631LA", Mixed631},
    {"LANL2DZ", Lanl},
    {"STEVENS", Lanl},
    {"SRLC", Lanl},
    {"ECP-", Lanl},
    {"LAV", Lanl},
    {"LACV", Lanl},
    {"STUTT", Lanl},
    {"SHC", Lanl, Match::WholeWord},
    {"SEC", Lanl, Match::WholeWord},
    {"HWVDZ", Lanl, Match::WholeWord},
};

} // namespace

BasisFamily basisFamilyOf(std::string_view word)
{
    if (word.starts_with("6-31") && contains(word, "<Kr"))
        return Mixed631;
    for (const auto& [name, family, match] : basisNames)
        if (startsWithIgnoreCase(word, name) && (match == Match::Prefix || word.size() == name.size()))
            return family;
    return None;
}

bool acceptsCorePotential(std::string_view basis)
{
    return basis.starts_with("6-31G") || basis.starts_with("6-31+G") || basis.starts_with("6-31++G");
}

} // namespace zq
