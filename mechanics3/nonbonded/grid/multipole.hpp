// The fast multipole method (Greengard and Rokhlin, J. Comput. Phys. 73, 325). The charges below each node of
// the tree are expanded about its centre of charge; for each cell, the expansions of the distant nodes are
// turned into one local expansion, which gives the potential at its atoms.
#pragma once

#include <zqmin/engine.h>

#include "mechanics3/nonbonded/grid/expansion.hpp"
#include "mechanics3/nonbonded/grid/group_kernels.hpp"
#include "mechanics3/nonbonded/grid/sort_grid.hpp"

#include <span>

namespace zq {

/// Makes the constant tables, which their first use would do too.
using ::setupFMA;

/// The regular harmonics r^l sqrt((l - m)! / (l + m)!) P(l, m, cos theta) exp(-i m phi), with the
/// Condon-Shortley phase. They are the expansion of a unit charge at (x, y, z).
void fillM(Expansion& harmonics, double x, double y, double z);

/// The same charges, expanded about a centre that lies `shift` further.
void M2M(const Expansion& multipole, Expansion& moved, const Vec3& shift);

/// Their potential around the distant point that `shift` leads to.
void M2L(const Expansion& multipole, Expansion& local, const Vec3& shift);

/// Expands the charges, which may be empty, in every node.
void generateMultipoles(SortGrid& grid, std::span<const Vec3> xyz, std::span<const double> charges);

/// Answers half the energy of a cell's atoms in a local expansion about `centre`, since each distant pair is
/// met from both sides, and adds their whole derivatives to the request's `gradient` and `diagonal`.
double L2P(const SortGrid& grid, int head, const Vec3& centre, const Expansion& local,
           std::span<const Vec3> xyz, std::span<const double> charges, const GroupPairRequest& request);

/// The direct sum of Coulomb and buffered 14-7 terms between a cell and others, halved in the same way.
GroupPairSum P2P(const SortGrid& grid, int head, std::span<const int> heads, const PairList& excluded,
                 std::span<const Vec3> xyz, const GroupPairRequest& request, const _MMFFprops& ff);

} // namespace zq
