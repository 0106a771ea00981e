// The rules that decide which bonds a search turns, which ring atoms it flips and which centres it inverts.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Writes a code for each bond and atom (see move_lists.hpp) under the molecule's rule set.
/// Answers 1, or missingStructure for a molecule without atoms or bond lists.
int molToBR(MmMolecule& m, std::span<int> bondCodes, std::span<int> atomCodes);

/// The number of positions through which the molecule's rule set would turn the bond.
int bondFold(MmMolecule& m, const MmBond& bond);

/// How much the selection tells: the print level above 5, or PRINT_BRSELECT.
int selectionTraceLevel(const MmMolecule& m);

} // namespace zq
