// Settles what a search moves, which method it uses and how many candidates it tries.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// Keeps a selection that the user or an earlier search made. Fails after a message.
Status selectMoves(MmMolecule& m);

/// Rewrites `jobKind`, `maxExamined` and the sparse settings. Refuses too large a plan, with a message.
Status planSearch(MmMolecule& m);

} // namespace zq
