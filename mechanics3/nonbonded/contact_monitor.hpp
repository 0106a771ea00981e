// Noticing collisions and hydrogen bonds while the non-bonded terms are evaluated.
#pragma once

#include "mechanics3/nonbonded/periodic_box.hpp"

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

struct HbondLimits {
    double longestSquared = 6.25; ///< A^2
    double widestAngle = 0.523;   ///< rad, at the donor
};

/// Whether the atoms are an acceptor and a donor's hydrogen, close together and nearly in line with the
/// donor.
bool isHydrogenBond(const ContactMonitors& contacts, std::span<const Vec3> xyz, int a, int b,
                    const HbondLimits& limits = {}, const PeriodicBox& box = {});

/// Notes a pair. A direction of +1 or -1 says that the image of the second group one edge further, or one
/// edge back, was taken along that axis.
void Add_Array(std::vector<PairNode>& list, int groupA, int groupB, int atomA, int atomB, int directionX,
               double pairWeight, int directionY, int directionZ);

void Free_Array(std::vector<PairNode>& list);

/// Fills the molecule's two contact lists anew from the touching pairs, as far as its monitors are on.
void monitorTouchingPairs(std::span<const Vec3> xyz, _MMFFprops& ff);

} // namespace zq
