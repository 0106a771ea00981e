// A drawing tidied by the sketch force field ends in the plane in which the host drew it.
#pragma once

#include "mechanics3/energy/sketch_penalties.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/records/status.hpp>

namespace zq {

/// Where the atoms that the host drew in its plane, `drawn`, have left it: takes out the tilt that the
/// minimization gave the drawing as a whole, puts those atoms back in one plane, and computes the energy
/// there. Atoms drawn out of the plane keep their heights, and frozen atoms stay.
Status settleIntoDrawingPlane(MmMolecule& m, const DrawingPlane& drawn);

} // namespace zq
