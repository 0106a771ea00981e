// Putting the non-bonded pairs into their classes, on the pair lists or on the grid as the job asks.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Does nothing while `ff.pairs.nbSorted` is set. The grid never sets it.
Status sortNonBonded(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Takes over the molecule's ranges, and renews the smoothing, the classes and the Verlet list.
Status reset_nb_ranges(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff);

} // namespace zq
