// The settings that a new molecule starts from.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Gives every setting its creation value. The first molecule to come here becomes `MM_glbl_FF`.
ZQ_API void init_FF(MmMolecule& m);

/// Clears `MM_glbl_FF` if it is `m`, which is about to be freed.
void forgetMolecule(const MmMolecule& m);

/// The unit of `MM_glbl_FF`, for printouts that have no molecule of their own; kcal/mol when it is null.
EnergyUnit firstMoleculeEnergyUnit();

} // namespace zq
