// The listings of the AMBER terms (PRINTLEV=3). Springs are shown in the units of the parameter file.
#pragma once

#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/field_build.hpp"

#include <span>

namespace zq::amber {

void listStretches(const FieldBuild& build);
void listVdwPairs(const AmberParameters& parameters, const FieldBuild& build);
void listBends(const FieldBuild& build, std::span<const Stretch> springs13);

/// `wildcards` tells for each improper how many its row has.
void listImpropers(const FieldBuild& build, std::span<const int> wildcards);

/// Also the 1-4 pairs and the ligand points.
void listTorsions(const FieldBuild& build);

} // namespace zq::amber
