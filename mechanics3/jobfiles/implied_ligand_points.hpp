// A metal on a pi system may be drawn with a single bond to each of its atoms. The force fields bond it to
// a ligand point instead: a dummy atom at the centroid of the system.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// The typing code of a dummy atom that has neighbours.
constexpr int ligandPointCode = -7;

/// Appends a point for every such system. Only the table learns of the new bonds, so a molecule that is
/// written and read gets its points anew. After a failure the structure is as it was.
Status addFakeLigandPts(int atomLimit, Structure& structure);

} // namespace zq
