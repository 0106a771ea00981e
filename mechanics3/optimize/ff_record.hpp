// Releasing a molecule's force-field record and what its runs have left behind.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Empties the record, which may be null, and keeps its link to the molecule.
ZQ_API void freeMerckPars(_MMFFprops* ff);

/// Releases the record, the results of past runs and the block shared with the host.
ZQ_API Status destroy_FF(MmMolecule& m);

/// Writes "C1", "H2" and so on, one label for every `width` characters.
ZQ_API void load_old_fashion_labels(char* labels, int width, int atomCount, const int* atomicNumbers);

} // namespace zq
