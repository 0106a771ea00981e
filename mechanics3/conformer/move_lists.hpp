// What a search moves: its rotatable bonds, ring flips and inversions.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Replaces the molecule's selection by the one that the codes give; the atom codes are rewritten.
/// Answers 1, or -10 if the rings cannot be made.
ZQ_API int BRToMol(MmMolecule& m, std::span<const int> bondCodes, std::span<int> atomCodes);

} // namespace zq
