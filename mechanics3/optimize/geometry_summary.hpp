// The bond lengths, angles and torsions of a structure, averaged over those of the same force-field types.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

struct SummaryRequest {
    bool bonds = true, angles = true; ///< either brings the torsions too
    bool listEach = false;            ///< a line for every bond, angle and torsion
};

/// Prints the summary, and appends its rows (number, count, mean, deviation) to the property MM_GEOM_SUM.
void summariseGeometry(const _MMFFprops& ff, std::span<const Vec3> xyz, SummaryRequest request);

/// The same with the request as bits: 0 bonds, 1 angles, any of 4 to 7 the listing.
void printGeomInfo(int flags, std::span<const Vec3> xyz, const _MMFFprops& ff);

} // namespace zq
