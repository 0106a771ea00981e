// The force-field fit (FFTEST, FFGEN): force constants from a small grid of energies around a minimum.
#pragma once

#include "mechanics3/conformer/profile_analysis.hpp"

namespace zq {

/// Prints the terms of each driven coordinate and of each bond-bond and stretch-bend pair, and appends sample
/// points of the fitted curves to PROFILE_FFFIT_EDAT and PROFILE_FFFIT_COORDS. Every coordinate must have an
/// axis of its own. Without IGNORE_WARN, the job is ended unless the grid's centre is its only minimum.
Status fitForceField(MmMolecule& m, const ProfileGrid& grid, const ProfileTable& table,
                     const ProfileExtrema& extrema);

} // namespace zq
