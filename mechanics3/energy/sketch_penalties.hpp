// The score of a finished sketch. Its defects count as large fixed penalties, so that a clean drawing
// reports a small energy and any flaw shows as a jump.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Adds the penalties, and a measure of crowding, to the molecule's final energy and to the record's total
/// and solvation slots. Answers what was added, in kcal/mol.
double modSP2dEnergy(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff);

} // namespace zq
