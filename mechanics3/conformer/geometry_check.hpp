// Tells whether a minimized geometry is still the molecule that the search began with.
#pragma once

#include "mechanics3/conformer/verdict.hpp"

#include <zqmin/records/molecule.hpp>

namespace zq {

enum class GeometryCheck {
    Record = 0,       ///< the bond lengths and stereo centres become the reference
    AcceptStereo = 1, ///< only the stereo centres do
    Strict = 2,
};

/// A changed stereo centre also sets the molecule's final energy to `failedEnergy`.
Verdict checkGeometry(MmMolecule& m, GeometryCheck check);

} // namespace zq
