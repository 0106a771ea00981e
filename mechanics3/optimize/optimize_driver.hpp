// One geometry optimization, from the force-field set-up to the published result.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Optimizes the molecule, or evaluates it once when its settings ask for no optimization.
Status doMinimize(MmMolecule& m);

} // namespace zq
