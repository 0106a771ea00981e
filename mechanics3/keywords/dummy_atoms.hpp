// Atoms without an element. A ligand point stays what it is; any other dummy, such as an open valence of
// a sketch, stands in for the element that its bonds suggest.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// Failed if there is such a dummy and extension parameters are not allowed.
Status replaceDummyAtoms(MmMolecule& m);

} // namespace zq
