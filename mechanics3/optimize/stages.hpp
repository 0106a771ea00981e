// The stages of an optimization. A plain run has one; the others go from loose tolerances and a sparse
// Hessian to the final settings in four, and a thaw releases its temporary constraints on the way. Further
// stages are added for as long as constraints are off their goals.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// A thaw gave up, its energy being above `thawEnergyCeiling`.
constexpr Status energyTooHigh{13};

/// What the passes of one run share.
struct RunProgress {
    std::span<Vec3> gradient; ///< of the last stage, by atom
    int extraCycles = 0;      ///< for a stage that finds the cycles used up
    int improvements = 0;     ///< stages added for the sake of the constraints
};

/// One pass through all the stages. The molecule's tolerances and pair levels are put back afterwards.
Status runStages(MmMolecule& m, RunProgress& progress);

} // namespace zq
