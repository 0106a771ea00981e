// The steps that all integrators share. None of them moves a frozen atom.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

inline constexpr CalcMode fullGradient{Derivatives::Gradient, {CalcFlag::Reclassify}};

/// Evaluates at the molecule's coordinates, and leaves the gradient in its accelerations.
Status evaluateGradient(MmMolecule& m, CalcMode mode);
/// Turns that gradient into the accelerations.
void gradientToAccelerations(MmMolecule& m);
/// Both.
Status evaluateAccelerations(MmMolecule& m, CalcMode mode);

/// The factor of the velocities that takes a temperature `now` towards `target` by the weak coupling of
/// Berendsen et al. (J. Chem. Phys. 81, 3684), `coupling` being the step over twice the coupling time. A
/// motion of one or two freedoms passes through a standstill; there the factor grows without bound and would
/// pour heat into it, so one step raises its speeds by a quarter at most.
inline double weakCouplingFactor(double target, double now, double coupling)
{
    constexpr double largestFactor = 1.25;
    return std::min(1 + coupling * (target / now - 1), largestFactor);
}

void kick(MmMolecule& m, double time);
double twiceKineticEnergy(const MmMolecule& m); ///< mechanical
void scaleVelocities(MmMolecule& m, double factor);

/// Stops the centre of mass, and answers twice the kinetic energy that it had.
double removeDrift(MmMolecule& m);
/// The same, handing that energy to the other motions.
void removeDriftKeepingEnergy(MmMolecule& m);

/// Moves a molecule as a whole, unless it has a frozen atom.
void shiftMolecule(MmMolecule& m, int molecule, Vec3 shift);

/// The whole edges that carry `centre` back into the box when it lies more than `margin` outside.
Vec3 wrappingShift(const Box& box, Vec3 centre, Vec3 margin);

/// Wraps each molecule by the plain mean of its atoms, and counts those it moved.
void wrapMolecule(MmMolecule& m, Vec3 margin, int* moved);

} // namespace zq
