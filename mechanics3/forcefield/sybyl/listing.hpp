// Listings of the SYBYL terms, in the units of the parameter file. There is one mark for each line.
#pragma once

#include "mechanics3/forcefield/sybyl/builders.hpp"

#include <span>

namespace zq::sybyl {

void listStretches(const FieldBuild& field, std::span<const Mark> marks);
void listVdwTable(const VdwTable& vdw, std::span<const int> keys, std::span<const Mark> marks);
void listBends(const FieldBuild& field, std::span<const Mark> marks);
void listPlanarCentres(const FieldBuild& field, std::span<const Mark> marks);
void listTorsions(const FieldBuild& field, std::span<const Mark> marks);
void listPairs14(const FieldBuild& field);

} // namespace zq::sybyl
