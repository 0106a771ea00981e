// Point dipoles on the atoms: permanent ones along bonds, and those that the field of all charges and
// dipoles induces (Applequist, Carl, Fung, J. Am. Chem. Soc. 94, 2952). They act over the listed pairs.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Begins an evaluation: clears the field and turns the bond dipoles along their bonds.
void beginPolarisation(std::span<const Vec3> xyz, _MMFFprops& ff);

/// Adds what the pairs' charges and bond dipoles contribute to the field. Answers the energy of the bond
/// dipoles, and adds its derivative to `gradient` unless that is empty.
double addPermanentMoments(const PairList& pairs, NbClass nbClass, std::span<const Vec3> xyz,
                           std::span<Vec3> gradient, _MMFFprops& ff);

/// Iterates the induced dipoles to self-consistency in that field. Answers their energy, and adds its
/// derivative to `gradient` unless that is empty.
double calcPol(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff);

} // namespace zq
