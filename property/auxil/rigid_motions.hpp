// The translations and rotations of a whole molecule in mass-weighted coordinates, and their removal from a
// Hessian.
#pragma once

#include "property/auxil/rotor.hpp"

#include <span>
#include <vector>

namespace zq {

constexpr int rigidMotionCount = 6;

/// Six vectors of 3N values each, one after the other: the translations along x, y and z, then the rotations
/// about `axes` through `centre`. Each has unit length, unless it all but vanishes.
std::vector<double> rigidMotions(std::span<const Vec3> bohr, std::span<const double> masses, Vec3 centre,
                                 const Mat3& axes);

/// The same about the principal axes. For a linear molecule the rotation about its own axis is zero:
/// what a slight bend leaves of that vector is a bending vibration.
std::vector<double> rigidMotions(std::span<const Vec3> bohr, std::span<const double> masses, bool linear);

/// Replaces the square `matrix` by P H P, where P = 1 - V Vᵀ and V holds the six `motions`.
void projectOut(std::span<const double> motions, std::span<double> matrix);

} // namespace zq
