// The kinetic energy split into the motions of the system, its molecules and their charge groups, and the
// thermostat that treats each of those apart.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

enum class Motion {
    Total,
    Translation,
    Rotation,
    Vibration,
    SystemTranslation,
    SystemRotation,
    GroupTranslation,
    GroupRotation
};
template <class Value>
using ByMotion = EnumArray<Motion, Value, 8>;

/// The velocities of a rigid body: a drift, and a spin about its centre.
struct BodyVelocity {
    Vec3 centre, velocity, spin;

    Vec3 turningAt(Vec3 point) const { return cross(spin, point - centre); }
    Vec3 at(Vec3 point) const { return velocity + turningAt(point); }
};

/// The potential energy by kind, kcal/mol. Restraints and solvation are in none of them.
struct PotentialSplit {
    double total = 0;     ///< of the three below
    double bonded = 0;    ///< the valence terms and the 1-4 pairs
    double nonbonded = 0; ///< the pairs beyond 1-4, with their expansions, and the polarisation
    double external = 0;  ///< the wall and the field, with the pressure-volume term of a Berendsen barostat
};

struct EnergySummary {
    ByMotion<double> kinetic{};     ///< kcal/mol
    ByMotion<double> temperature{}; ///< 0 without degrees of freedom
    ByMotion<double> variance{};    ///< of the temperature
    double potential = 0;           ///< all of it, with the pressure-volume term of a Berendsen barostat
    PotentialSplit split;
    BodyVelocity system; ///< of the molecules' centres, with the frozen molecules' mass at rest in the origin
};

struct MotionScaling {
    ByMotion<double> factor{{1, 1, 1, 1, 1, 1, 1, 1}};
    ByMotion<double>
        ceiling{}; ///< the temperature above which a single molecule is cooled further; 0 for none
};

/// Measures the molecule's velocities, after taking `remove` out of them and before applying `scaling`.
/// Molecules that begin with a frozen atom are passed over.
void summarizeEs2(MmMolecule& m, EnergySummary& summary, const BodyVelocity* remove = nullptr,
                  const MotionScaling* scaling = nullptr);

/// Whether the momentum and the angular momentum of the moving atoms are constants of the motion, as they are
/// in vacuum with no atom frozen and no wall.
bool conservesOverallMotion(const MmMolecule& m);

/// Takes the translation and the rotation of the moving atoms as a whole out of their velocities. A bath
/// that scales the velocities would otherwise feed them, since they exchange no energy with the rest.
/// Answers twice the kinetic energy that they carried, mechanical.
double removeOverallMotion(MmMolecule& m);

/// Added to an ensemble's number, it makes the coupling mode that reaches the target at once.
inline constexpr int exactCoupling = 100;

/// Couples each kind of motion to a bath of its own. `mode` is the number of the ensemble.
void berendsenMod2(MmMolecule& m, int mode, bool removeSystemMotion, bool scale, double dt, double target);

} // namespace zq
