// What the passes of the selection rules share.
#pragma once

#include "mechanics3/conformer/atom_classes.hpp"
#include "mechanics3/conformer/conformer_rings.hpp"

#include <span>
#include <vector>

namespace zq {

/// A rule set, as the three levels that its trace shows.
struct RuleLevels {
    int foldLevel = 0, ringLevel = 0, pyramidLevel = 1;

    bool turnsAmides() const { return foldLevel != 0; }
    bool arylBondsAreTwofold() const { return foldLevel != 0; }
    bool turnsCisEsters() const { return foldLevel == 3; }
    bool flipsTightRings() const
    {
        return foldLevel == 2 || foldLevel == 4;
    } ///< five-rings, strained six-rings
    bool skipsRedundantMoves() const { return foldLevel >= 2; }
    bool trims() const { return ringLevel == 2; }             ///< leaves out what hardly changes the shape
    bool movesHydrogens() const { return pyramidLevel != 0; } ///< turns OH and NH2, inverts NH
    bool isDefault() const { return foldLevel == 0 && ringLevel == 0; }
};

struct Selection {
    MmMolecule& m;
    const ConformerRings& rings;
    RuleLevels rules;
    std::vector<AtomClass> classes;
    bool tracing;

    void trace(const char* format, ...) const ZQ_PRINTF_LIKE(2, 3);
    const char* label(int atom) const { return m.labels[atom].c_str(); }
};

/// Gives the ring atoms that are to flip their codes; `codes` comes zeroed.
void selectRingFlips(const Selection& selection, std::span<int> codes);

/// Gives the bonds that are to turn their numbers of positions; `codes` comes zeroed.
void selectRotors(const Selection& selection, std::span<int> codes);

} // namespace zq
