// What the surroundings do to each atom of a boxed system: the soft wall and a uniform field along z.
// Both answer their energy and add to `gradient` and `atomEnergy`, either of which may be empty.
// Neither has a Hessian.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// An r^-12 repulsion from the nearest face along each axis of a box centred on the origin, and from the
/// further planes of the molecule's `wallMode`. Only the faces count in `wallVirial`, which it sets.
double Wallpotential(std::span<const Vec3> xyz, std::span<Vec3> gradient, double& wallVirial,
                     std::span<double> atomEnergy, double sigma, double eps, Vec3 edges,
                     const _MMFFprops& ff);

/// Gravity acts on the masses, from the floor of a box `height` high; the electric field on the charges.
/// Only dynamics has masses: elsewhere gravity does nothing.
double ExternalPotential(std::span<const Vec3> xyz, std::span<Vec3> gradient, FieldKind kind,
                         std::span<double> atomEnergy, double strength, double height, const _MMFFprops& ff);

} // namespace zq
