// Noticing collisions and hydrogen bonds while the non-bonded terms are evaluated.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Whether the atoms are an acceptor and a donor's hydrogen, close together and nearly in line with the
/// donor.
bool isHydrogenBond(const ContactMonitors& contacts, std::span<const Vec3> xyz, int a, int b);

/// Fills the molecule's two contact lists anew from the touching pairs, as far as its monitors are on.
void monitorTouchingPairs(std::span<const Vec3> xyz, _MMFFprops& ff);

} // namespace zq
