// How far a molecule has moved in its internal coordinates: bond lengths, angles, torsions and the
// distances of touching atoms. The record's `geometryHistory` remembers where it started and where it last
// was; moving that member into a rebuilt record carries the start over.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>
#include <vector>

namespace zq {

/// Only the largest torsion change is a true angle; the other three are measures of changed cosines.
struct GeometryChange {
    double maxBond = 0, rmsBond = 0;       ///< A, over bonds, 1-3 distances and touching pairs
    double maxAngle = 0, rmsAngle = 0;     ///< degrees
    double maxTorsion = 0, rmsTorsion = 0; ///< degrees
};

struct InternalCoordinates {
    std::vector<double> distances; ///< A: the bonds, then the ends of the angles
    std::vector<double> angleCosines;
    std::vector<double> torsionCodes;
    PairList touching;
    std::vector<double> touchDistances; ///< A, parallel to `touching`
};

/// Takes `xyz` as the start, unless the record has one.
void rememberStartGeometry(_MMFFprops& ff, std::span<const Vec3> xyz);
bool hasStartGeometry(const _MMFFprops& ff);

/// The change since the previous call. The first call leaves `change` alone, and remembers the start.
void getinternalpars_(std::span<const Vec3> xyz, GeometryChange& change, _MMFFprops& ff);

/// Measures `current`, and sets `change` when `previous` is given. The record's history is not touched.
void getinternalpars2_(std::span<const Vec3> xyz, GeometryChange& change, InternalCoordinates& current,
                       const InternalCoordinates* previous, const _MMFFprops& ff);

/// The change since the start; zeros without one.
void compare2originalPars(std::span<const Vec3> xyz, GeometryChange& change, const _MMFFprops& ff);

} // namespace zq
