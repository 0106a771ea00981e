// The force constant of the Wilson-angle term at a trigonal centre.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

namespace zq {

struct OutOfPlaneChoice {
    double koop = 0; ///< md A/rad^2; 0 for no term. A negative one favours a pyramid.
    int score = 0;   ///< 0 for the row of the atoms' own types; the higher, the more general the row
};

OutOfPlaneChoice chooseOutOfPlane(const MmffParameters& parameters, const FieldBuild& build,
                                  const OutOfPlane& term);

} // namespace zq
