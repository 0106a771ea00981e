// The barrier of a torsion that has no row, from the two atoms of its central bond. The rules go by the
// letters of Halgren's paper (J. Comput. Chem. 17, 616); x and i are additions, for high coordination
// numbers and for one extension type.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>

#include <optional>

namespace zq {

struct TorsionBarrier {
    char rule;
    int fold;      ///< which of V1 to V4 it is
    double height; ///< kcal/mol
};

/// Nothing if the torsion is to be left out.
std::optional<TorsionBarrier> torsionByRule(const FieldBuild& build, const ChainAtoms& chain);

/// The element's U, from which twofold barriers are made.
using ::getU;

/// `count` + 1 zeros, which the caller releases with free(); null if there is no memory for them.
using ::initTorZer;

} // namespace zq
