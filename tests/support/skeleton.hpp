// A test molecule's bond graph, and the ideal shapes that the builder reads from it.
#pragma once

#include "tests/support/molecules.hpp"

#include <vector>

namespace zq::test {

enum class Shape { Linear, Trigonal, Tetrahedral };

class Skeleton {
public:
    static constexpr int unreachable = 1 << 20;

    explicit Skeleton(const TestMolecule& molecule);

    int atomCount() const { return static_cast<int>(links.size()); }
    int element(int atom) const { return elements[atom]; }
    const std::vector<int>& neighbours(int atom) const { return links[atom]; }
    int degree(int atom) const { return static_cast<int>(links[atom].size()); }
    int order(int a, int b) const;
    bool isUnsaturated(int atom) const;

    /// The number of bonds from `start` to every atom, on paths that avoid the atom `barred`.
    std::vector<int> stepsFrom(int start, int barred = -1) const;
    /// The size of the smallest ring through a-b-c, or more than `unreachable`.
    int ringSize(int a, int b, int c) const { return stepsFrom(a, b)[c] + 2; }
    const std::vector<int>& ringNeighbours(int atom) const { return ringLinks[atom]; }
    bool inRing(int atom) const { return !ringLinks[atom].empty(); }
    bool inRing(int a, int b) const;

    Shape shape(int atom) const;
    double bondLength(int a, int b) const;
    /// How much hangs on `atom`, for choosing the neighbour that continues a chain.
    int bulk(int atom) const;

private:
    bool isInFlatRing(int a, int b) const;

    std::vector<int> elements;
    std::vector<std::vector<int>> links, orders, ringLinks;
};

/// Coordinates for the `atoms` of one fused, bridged or spiro ring system.
std::vector<Vec3> embedRingSystem(const Skeleton& skeleton, const std::vector<int>& atoms);

/// Coordinates for the whole molecule.
std::vector<Vec3> embed(const TestMolecule& molecule);

} // namespace zq::test
