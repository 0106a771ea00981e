// The net charge and dipole moment of a set of point charges.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/vec3.hpp>

#include <span>

namespace zq {

struct ChargeMoments {
    double netCharge = 0; ///< e; what is only rounding noise reads 0
    Vec3 dipole;          ///< Debye, about the origin
};

/// One charge for each point, or none at all.
ChargeMoments chargeMoments(std::span<const Vec3> xyz, std::span<const double> charges);

/// The same over plain arrays. `charges` and `netCharge` may be null.
using ::getDipole;

} // namespace zq
