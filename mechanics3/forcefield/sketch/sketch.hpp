// The force field that tidies a flat drawing. It has no parameter file and no typer.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Builds every term, on the molecule's own bonds.
ZQ_API Status fill2DFF(FieldBuild& build);

/// Adds the penalties of a finished drawing to the molecule's final energy, and answers their sum.
ZQ_API double modSP2dEnergy(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff);

} // namespace zq
