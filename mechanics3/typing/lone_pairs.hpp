// The lone pairs of an atom, as its MMFF type implies them.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Answers 0; 1 without a molecule; 2, with a count of 0, unless the atom has an MMFF type.
using ::getAtomLPcount;

} // namespace zq
