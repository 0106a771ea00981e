// An order of elimination that keeps a sparse factor sparse: always take the vertex with the fewest
// neighbours, counted approximately (Amestoy, Davis and Duff, SIAM J. Matrix Anal. Appl. 17, 886).
#pragma once

#include "mechanics3/hessian/sparse_pattern.hpp"

#include <zqmin/export.h>

#include <vector>

namespace zq {

/// The rows of `matrix` in the order in which to eliminate them.
std::vector<int> minimumDegreeOrder(const SparsePattern& matrix);
/// The same order found by eliminating vertex after vertex, which a complete graph does not need.
std::vector<int> eliminateByDegree(const SparsePattern& matrix);
/// The same order for a matrix that isComplete.
std::vector<int> completeGraphOrder(const SparsePattern& matrix);

/// The graph during elimination. An eliminated vertex lives on as an "element": the clique of its
/// neighbours, kept as a list of members and not as edges.
struct QuotientGraph;

/// Sets up the graph of `matrix`.
void mdi_(QuotientGraph& graph, const SparsePattern& matrix);
/// Eliminates `pivot`, merging its neighbours and its elements into one new element.
void mdm_(QuotientGraph& graph, int pivot);
/// Purges the edges and elements that the new element covers, and eliminates members left with no other.
void mdp_(QuotientGraph& graph, int pivot);
/// Updates the degrees of the new element's members.
void mdu_(QuotientGraph& graph, int pivot);

} // namespace zq
