// The settings that a new molecule starts from, and the name of the force field that they select.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <string>

namespace zq {

/// Gives every setting its creation value. The first molecule to come here becomes `MM_glbl_FF`.
void init_FF(MmMolecule& m);

/// Clears `MM_glbl_FF` if it is `m`, which is about to be freed.
void forgetMolecule(const MmMolecule& m);

/// The unit of `MM_glbl_FF`, for printouts that have no molecule of their own; kcal/mol when it is null.
EnergyUnit firstMoleculeEnergyUnit();

/// What `forceFieldName` answers for a code without a name.
constexpr const char* unnamedForceField = "X???";

/// The name for display, such as "MMFF94s" or "Sybyl".
std::string forceFieldName(const Settings& settings);

/// The same, and its first word becomes the molecule's `ffDisplayName`.
std::string recordForceFieldName(MmMolecule& m);

} // namespace zq
