// The functional groups and ring shapes that the selection rules single out.
#pragma once

#include "mechanics3/conformer/conformer_rings.hpp"

#include <vector>

namespace zq {

/// The part that an atom plays; a group is named at its central atom.
enum class AtomClass {
    None,
    EnvelopeFlap, ///< one of the two atoms that best pucker a five-ring
    TerminalH,
    TerminalF,
    TerminalCl,
    Methyl,
    CF3,
    CCl3,
    NH2,
    OH,
    Oxo,
    Ethyl,
    TertButyl,
    Carboxyl,
    Carboxylate,
    Methoxy,
    AlkylChain, ///< a CH2 further along an unbranched chain
    PlanarN,
};

constexpr bool isAlkylGroup(AtomClass group)
{
    return group == AtomClass::Methyl || group == AtomClass::Ethyl || group == AtomClass::AlkylChain;
}

/// Groups that a trimmed search never turns.
constexpr bool isModePharmGroup(AtomClass group)
{
    return group == AtomClass::Carboxylate || group == AtomClass::Carboxyl;
}

/// Groups that a trimmed search does not turn on a benzene ring.
constexpr bool isModePharmGroupBenz(AtomClass group)
{
    return group == AtomClass::Methoxy || group == AtomClass::Ethyl || isModePharmGroup(group);
}

constexpr bool isDontSpinGroup(AtomClass group)
{
    return group == AtomClass::Methyl || group == AtomClass::CF3 || group == AtomClass::TertButyl;
}

/// Answers the class of every atom, and sets the class and the special positions of every ring.
std::vector<AtomClass> GetAtomClasses(const MmMolecule& m, ConformerRings& rings);

} // namespace zq
