// Matching the molecule of a running job against its template.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Answers the number of matches, or a negative error. `bestScore` may be null. `store` keeps the best match
/// as properties, and `radiusFactor`, when it is positive, scales the template's radii for this call.
ZQ_API int testPharmacaphore(MmMolecule* m, double* bestScore, int setupOnly, int printLevel, int store,
                             double radiusFactor);

} // namespace zq
