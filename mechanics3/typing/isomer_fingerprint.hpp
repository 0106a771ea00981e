// One code for each atom that tells stereoisomers apart: the hand of a centre, the side of a double bond.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/vec3.hpp>

#include <span>
#include <vector>

namespace zq {

std::vector<int> isomerFingerprint(const BondTable& bonds, std::span<const int> atomicNumbers,
                                   std::span<const Vec3> xyz);

/// The same into the caller's `codes`, one for each atom.
using ::fingerPrintIsomer;
using ::fingprint_;

} // namespace zq
