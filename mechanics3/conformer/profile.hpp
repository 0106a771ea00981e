// Energy profiles: chosen internal coordinates are driven over a grid, and the rest of the molecule relaxes
// at every point. A force-field fit is the profile of a small grid around a minimum.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

namespace zq {

/// Runs the profile or fit that `jobKind` names. One constraint for each driven coordinate is left at the end
/// of the molecule's list. Faulty input and a failure of the first step end the job through exitZQc.
/// The list is not used.
Status doDyncon(MmMolecule& m, MolList& list);

} // namespace zq
