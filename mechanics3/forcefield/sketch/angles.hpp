// The angle terms of a sketch, which hold most of what it knows about a tidy drawing.
#pragma once

#include "mechanics3/forcefield/sketch/drawing.hpp"

namespace zq::sketch {

inline constexpr TypeName bondedAtomLabel = "X";

/// One term for each pair of neighbours of each atom. Also foreshortens the stretches at peaks and bridges.
void addAngles(const Drawing& drawing);

} // namespace zq::sketch
