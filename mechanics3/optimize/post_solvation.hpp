// The single point that ends a run: the final structure in the solvent model of POSTSOLVENT.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Leaves the solvation energy in `secondResult`, apart from the final energy, unless MMFFAQ wants it there.
/// A sketch gets its closing penalties instead, and a run that only types its atoms reports logP.
Status singlePtCorrection(MmMolecule& m);

} // namespace zq
