// Applying keywords to a molecule, and checking it before a run. Both mark the force field stale if they
// change something that it was built from.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <string_view>

namespace zq {

/// Reads the text and settles the cycle limit. An empty text does nothing.
Status applyKeywords(MmMolecule& m, std::string_view text);

/// The cycle limit of a molecule whose keywords give none.
int defaultCycleLimit(const MmMolecule& m);

/// Ok if a job may run. A keyword error at creation is answered once, in place of the check.
Status checkMolecule(MmMolecule& m);

} // namespace zq
