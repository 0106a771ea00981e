// The atomic surface tensions of SM5.0R (Hawkins, Cramer and Truhlar, J. Phys. Chem. B 101, 7147). The model
// knows no atom types: it senses an atom's chemistry by smooth functions of the distances to its neighbours.
#pragma once

#include "mechanics3/energy/solvation_neighbours.hpp"

#include <span>
#include <vector>

namespace zq {

/// Falls from nearly 1 at short distances, through 1/e at `middle`, to 0 at `middle + width`.
Radial cutoffSwitch(double r, double width, double middle);

struct Solute {
    std::span<const Vec3> xyz;
    std::span<const int> elements;
    std::span<const SolvationParams> params;
};

/// The derivative of a centre's surface tension by the distance between two of its neighbours (indices into
/// the centre's neighbour list), in kcal/mol/A^3.
struct NeighbourPairSlope {
    int first, second;
    double slope;
};

/// In kcal/mol/A^2. Leaves in each neighbour the derivative by its distance from the centre (the second
/// derivative of the terms in that distance alone), and in `pairSlopes` those by the distances between
/// neighbours.
double surfaceTension(int atom, std::span<SolvationNeighbour> neighbours, const Solute& solute,
                      std::vector<NeighbourPairSlope>& pairSlopes);

/// The terms of the tension that depend on sums of switches (the counts of nitrogens, sulfurs and
/// substituents): their value, their slopes left in each neighbour's `tension.d1` (which this sets afresh)
/// and in `pairSlopes`. Only their second derivatives are not known in closed form.
double environmentTension(int atom, std::span<SolvationNeighbour> neighbours, const Solute& solute,
                          std::vector<NeighbourPairSlope>& pairSlopes);

/// Whether an element's tension has such terms.
bool hasEnvironmentTerms(int z);

} // namespace zq
