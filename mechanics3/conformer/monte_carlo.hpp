// The Monte Carlo search: a Metropolis walk from minimum to minimum while the temperature falls
// (Metropolis et al., J. Chem. Phys. 21, 1087; Kirkpatrick et al., Science 220, 671).
#pragma once

#include "mechanics3/conformer/search.hpp"

namespace zq {

/// Takes up an earlier walk if the molecule's properties hold one.
Status doMonteCarlo(Search& search);

} // namespace zq
