// Finding the atoms within a range of each atom in linear time, by sorting them into cells at least as wide
// as that range. A search that is kept and filled again allocates nothing.
#pragma once

#include "mechanics3/nonbonded/periodic_box.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

class NeighbourSearch {
public:
    struct Hit {
        int atom;
        double distanceSquared;
    };

    /// `xyz` must outlive the queries. Atoms with coordinates that are not finite have no neighbours.
    void fill(std::span<const Vec3> xyz, double range, const PeriodicBox& box = {});

    /// The atoms with a higher number that lie inside the range, in rising order. Valid until the next call.
    std::span<const Hit> above(int atom) { return within(atom, atom + 1); }
    /// The same for all other atoms.
    std::span<const Hit> around(int atom) { return within(atom, 0); }
    /// Whether every atom lies in a cell next to every other, so that the cells prune nothing.
    bool reachesEveryAtom() const;

private:
    /// The division of one direction of space into cells.
    struct Axis {
        int cells = 1;
        double origin = 0, cellsPerLength = 0;
        bool wraps = false;

        int cellOf(double x) const;
        /// The first of the cells within reach, and how many there are. The run may wrap around.
        std::array<int, 2> around(double x) const;
    };

    struct Entry {
        Vec3 position;
        int atom;
    };

    void divideSpace(double range);
    int cellOf(Vec3 position) const;
    void markWithin(int cell, int atom, int lowest);
    std::span<const Hit> within(int atom, int lowest);
    /// The same answer by a plain loop, for a space so small that the cells would prune nothing.
    std::span<const Hit> scanAll(int atom, int lowest);

    std::span<const Vec3> points;
    PeriodicBox images;
    double rangeSquared = 0;
    std::array<Axis, 3> axes;
    std::vector<int> cellStart;
    std::vector<Entry> entries;  ///< cell by cell; within a cell, by falling atom number
    bool scansEveryAtom = false; ///< every cell lies next to every other: a plain loop answers

    // A query marks its atoms in a bit set, which puts them in order without a sort.
    std::vector<std::uint64_t> marks;
    std::vector<double> squares;
    std::vector<Hit> hits;
};

} // namespace zq
