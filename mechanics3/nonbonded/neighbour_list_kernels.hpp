// The non-bonded terms over whole molecules and their Verlet list (USE_TOVI_NB). A pair of molecules is
// switched off as one, by the distance of its centres. There is no Hessian, and `gradient` may be empty.
#pragma once

#include "mechanics3/nonbonded/pair_kernels.hpp"

#include <span>

namespace zq {

/// The 1-4 pairs, in the 6-12 form with buffered Coulomb whatever the force field.
PairEnergy EGnb1_4(const PairList& pairs, std::span<const Vec3> xyz, double elecScale,
                   std::span<Vec3> gradient, _MMFFprops& ff);

/// Van der Waals alone. The switch scales the forces but exerts none of its own.
PairEnergy EGnb3(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff);

/// Both potentials, under the ramp of a dynamics run. Keeps the list fresh, and feeds the molecule's contact
/// monitors, atom energies, virial and histogram of distances.
PairEnergy EGnb4(std::span<const Vec3> xyz, double elecScale, std::span<Vec3> gradient, _MMFFprops& ff);

/// The same over a list of atoms, without a switch.
PairEnergy EGnb4A(std::span<const Vec3> xyz, double elecScale, std::span<Vec3> gradient, _MMFFprops& ff);

} // namespace zq
