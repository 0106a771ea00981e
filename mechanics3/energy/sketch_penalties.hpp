// The score of a finished sketch. Its defects count as large fixed penalties, so that a clean drawing
// reports a small energy and any flaw shows as a jump.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// The plane of a drawing is the host's x-y plane, at the height of most of its atoms.
struct DrawingPlane {
    double height = 0;      ///< Angstrom, in the host's frame
    std::vector<int> atoms; ///< those that lie in it, to rounding
};

/// Heights are measured in the host's frame, whatever frame the run has turned the drawing into.
DrawingPlane drawingPlane(std::span<const Vec3> xyz, const HostTransform& host);

/// Adds the penalties, and a measure of crowding, to the molecule's final energy and to the record's total
/// and solvation slots. Answers what was added, in kcal/mol.
double modSP2dEnergy(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff);

} // namespace zq
