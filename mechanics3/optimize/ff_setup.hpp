// One stage of a job: the molecule's force-field record is brought up to date, the minimizer runs, and the
// energy is taken once more without the restraints. A stale record is built anew; any other is reused, and
// only what depends on the geometry and the settings is renewed.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// The minimizer found no direction that leads downhill.
constexpr Status minimizerStuck{20};

struct StageRequest {
    int consCount = 0;   ///< how many of the molecule's constraints are in force
    int maxCycles = 0;   ///< 0 for a single point
    int stage = 0;       ///< from 0; the first one prints the term counts
    int extraCycles = 0; ///< granted when the molecule's step count has already reached `maxCycles`
    /// Receives the Cartesian gradient by atom. May be empty for a single point.
    std::span<Vec3> gradient = {};
};

/// Runs the stage on the molecule's own `xyz`, and writes its `step`, `finalEnergy`, `formalChargeSum`,
/// `runResult` and, when a gradient is asked for, `finalGradient`. NotConverged stands for the cycle limit.
/// A record that could not be completed stays stale.
Status runForceField(MmMolecule& m, const StageRequest& request);

/// The same by reference, on the caller's variables. `grad` and `gradNorm` may be null; the low four bits
/// of `stageWord` are the stage. Answers the status, which it also stores.
using ::doFF_;

} // namespace zq
