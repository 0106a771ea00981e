// The table in which a search reports its candidates.
#pragma once

#include "mechanics3/conformer/search.hpp"

#include <span>

namespace zq {

/// Prints the settings, and makes the search's torsion table. `windowSize` is 0 but for a walk.
void initVerboseOutput(Search& search, int windowSize);

/// Makes the torsion table alone, and prints it if asked.
void createConfBondList(const MmMolecule& m, TorsionTable& table, bool print);

struct CandidateLine {
    int candidate = 0; ///< from 0
    Verdict verdict = Verdict::Sound;
    std::span<const Vec3> before = {}; ///< the geometry that was minimized, if it has been kept
    std::optional<double> score = {};

    // Of a walk.
    double temperature = 0;
    double localAcceptance = 0; ///< per cent
    bool accepted = false;
};

/// The line of the candidate that the molecule holds, under a header where one is due.
void printOutLine(Search& search, const CandidateLine& line);

void printOutSysSummary(const MmMolecule& m, int done, int tried, int accepted);

} // namespace zq
