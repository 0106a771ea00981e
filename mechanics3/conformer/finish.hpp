// The end of a search: further jobs on its conformers, the choice of the best, and the result keys.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

namespace zq {

/// Leaves the best conformer of a list that is not empty in the molecule. Fails, with Status::Failed, when
/// every property job, any post-job or the final job did.
Status endConform(MmMolecule& m, MolList& list);

} // namespace zq
