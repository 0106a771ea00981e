// The stretch parameters of a bond that has no row: a length from covalent radii after Schomaker and
// Stevenson, and a force constant scaled from a reference bond or from Badger's rule (Halgren,
// J. Comput. Chem. 17, 616).
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

namespace zq {

/// Sets `k` and `r0` of a stretch that has its atoms.
StretchSource applyStretchRule(const MmffParameters& parameters, const FieldBuild& build, BondType bond,
                               Stretch& stretch);

} // namespace zq
