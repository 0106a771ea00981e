// The listing of a sketch's terms.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <span>

namespace zq::sketch {

/// `vdwTypes` holds the atom type of each van der Waals class.
void listTerms(const FieldBuild& build, std::span<const int> vdwTypes);

} // namespace zq::sketch
