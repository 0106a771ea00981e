// Sorts an atom into a coordination class by the directions of its bonds.
#pragma once

#include <zqmin/records/type_props.hpp>
#include <zqmin/records/vec3.hpp>

#include <span>

namespace zq {

/// The mode of get_iax_hint that reads doubtful shapes as parts of an octahedron.
constexpr int hypervalentMode = 4;

int get_iax_hint(std::span<const Vec3> bondVectors, int mode = 0);

} // namespace zq
