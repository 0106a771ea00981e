// Minimizing a periodic cube together with its edge.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Failed unless the molecule is periodic.
Status doPBCminWrapper(MmMolecule& m, int mode);

} // namespace zq
