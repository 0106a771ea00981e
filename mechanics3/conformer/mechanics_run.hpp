// One minimization inside a larger job. It re-enters the dispatcher on the same molecule, so the atom types
// and the force-field record serve every run.
#pragma once

#include <zqmin/conformers.h>
#include <zqmin/records/molecule.hpp>

#include <string_view>

namespace zq {

/// Applies keywords of the engine's own: they leave no trace in the texts that are logged and handed on.
void applyOwnKeywords(MmMolecule& m, std::string_view text);

/// Minimizes the molecule as it stands and records the result as the reference of `checkGeom`.
/// Answers as `doMech`.
int doQuickMechMin(MmMolecule& m);

/// The same for the start of a search, which must not sit on a symmetric saddle point. Answers 0 if the
/// settings ask for no such run.
int preoptimize(MmMolecule& m);

} // namespace zq
