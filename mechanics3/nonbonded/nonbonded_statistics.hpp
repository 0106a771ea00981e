// Descriptors of each atom's non-bonded surroundings, and sums over the torsions, from which corrections to
// a force field are fitted (TABULATE_WHN).
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/prop_dict.hpp>

#include <span>

namespace zq {

/// Stores ten descriptors over the ordinary partners ("MM_") and over the 1-4 partners ("MMa_"), each by
/// atom (X) and summed by element (A), type (M) and class (S); then the torsion table "MMb_MT".
void tabulateNbCorr2(const _MMFFprops& ff, std::span<const Vec3> xyz, PropDict& dict);

} // namespace zq
