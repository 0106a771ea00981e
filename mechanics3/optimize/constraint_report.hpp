// Restraints only approach their goals. After a minimization every constraint is measured and reported, and
// one that is off its goal gets a negative weight, which makes the next restraint for it stiffer.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Where the run stands.
struct ConstraintRound {
    /// In place of an improvement count: the listing before a run, which strengthens nothing.
    static constexpr int beforeRun = -99;

    OptimizerVariant variant = OptimizerVariant::Plain;
    int maxConIter = 0;
    int stagesDone = 0;
    int improvements = 0; ///< minimizations made so far to improve constraints
    int consCount = 0;    ///< now in force

    int startCount = 0; ///< in force when the pass began
};

struct ConstraintVerdict {
    int unmet = 0;       ///< constraints and pins off their goal
    int failedThaws = 0; ///< temporary dihedrals that ended over 90 degrees from their goal
    int unknownKinds = 0;
};

/// Tests `constraints` and the pins of `m` at its coordinates, and reports at message levels above 0.
/// `constraints` holds the thawed ones too, if the caller has taken them out of the molecule.
ConstraintVerdict judgeConstraints(MmMolecule& m, std::span<MmConstraint> constraints,
                                   const ConstraintRound& round);

/// The same on the molecule's own list. `variant` stands in its place in the run flags; `unmet` and
/// `failedThaws` may be null. Answers the number of constraints of an unknown kind.
int testConstraints(MmMolecule& m, const _MMFFprops* ff, int variant, int maxConIter, int stagesDone,
                    int improvements, int consCount, int startCount, int* unmet, int* failedThaws);

/// The coordinate that a constraint of this kind holds, in Angstrom or degrees; 0 for the kinds that have
/// none.
double measureCurStruct(std::span<const Vec3> xyz, int a, int b, int c, int d, ConstraintKind kind);

enum class ThawLabel { Failed = -5, Distorted, Removed, Relaxed, Initial, None, Unmet };

/// The text that ends a dihedral's line of the report.
const char* k2string(ThawLabel label);

} // namespace zq
