// The neighbour list of the non-bonded pass over molecule groups.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Remakes `ff.verlet`: over the atoms at `xyz` or over the centres of the molecule groups, as the
/// molecule's `verletOwnXyz` chooses.
void buildVerletList(_MMFFprops& ff, std::span<const Vec3> xyz);

} // namespace zq
