// The rest angle and force constant of an angle that has no row: by MMFF94's empirical rule (Halgren,
// J. Comput. Chem. 17, 616), or at an X type by its coordination class.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

#include <optional>

namespace zq {

/// The angle type of an angle with a special bond. The others are 0 to 8, as published.
inline constexpr int specialAngleType = 9;

/// An angle i-j-k and what its parameters depend on.
struct AngleSite : AngleAtoms {
    const TypeProps &end1, &centre, &end2;
    const Stretch &bond1, &bond2;
    const Ring* ring = nullptr; ///< the smallest that holds all three atoms
    int angleType = 0;

    int ringSize() const { return ring ? ring->size() : 0; }
    bool inSmallRing() const { return ringSize() == 3 || ringSize() == 4; }
};

struct BendChoice {
    /// Degrees. 0 gives no term, but keeps the ends out of the non-bonded sums; -90 asks for minima at
    /// 90 and 180.
    double theta0 = 0;
    double ka = 0; ///< md A/rad^2; a 0 from a rule or a wildcard row is replaced by empiricalBendConstant
    bool cosineForm = false;
    SourceMark source = source::rule;
};

/// Nothing if the angle is to be left out altogether.
std::optional<BendChoice> bendByRule(const MmffParameters& parameters, const FieldBuild& build,
                                     const AngleSite& site);

/// `theta0` in radians.
double empiricalBendConstant(const AngleSite& site, double theta0);

} // namespace zq
