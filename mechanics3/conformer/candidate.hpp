// One candidate geometry of a search: minimized with its torsions held at first, and then checked.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/geometry_check.hpp"

namespace zq {

/// What is held while a candidate relaxes. From 0 on: that one move, counting the rotatable bonds, the ring
/// flips and then the pyramidal flips.
constexpr int holdAllMoves = -1, holdFrozenAtoms = -2;

struct Candidate {
    int number = 0;
    GeometryCheck check = GeometryCheck::Strict;
    int held = holdAllMoves;

    /// If one of the first two cannot be computed, no other will be.
    bool isEarly() const { return number <= 1; }
};

/// Minimizes and checks the molecule's geometry. Touches only this molecule, so a worker may call it.
Verdict submitConform2(MmMolecule& m, const Candidate& candidate, XtraMolInfo& info);

} // namespace zq
