/*
 * Sums up a molecule in one pass over its element counts, indexed by atomic number. Each count
 * goes into the atom total, the weight and exactly one of four row counters, and may also go into
 * the heavy, lanthanide and unusual tallies, which overlap. Two H and one O give 3 atoms, 18.015
 * g/mol, row1 = 2 and row2 = 1.
 */
#include "planner/composition.hpp"

#include <algorithm>
#include <iterator>

namespace zq {
namespace {

/// g/mol, up to radium.
constexpr double weight[elementCountLength] = {
    0.0,    1.008,  4.003,  6.939,  9.012,  10.811, 12.011, 14.007, 15.999, 18.998, 20.183, 22.99,  24.312,
    26.982, 28.086, 30.974, 32.064, 35.453, 39.948, 39.102, 40.08,  44.956, 47.9,   50.942, 51.996, 54.938,
    55.847, 58.933, 58.71,  63.54,  65.37,  69.72,  72.59,  74.922, 78.96,  79.909, 83.8,   85.47,  87.62,
    88.905, 91.22,  92.906, 95.94,  99.0,   101.07, 102.91, 106.4,  107.87, 112.4,  114.82, 118.69, 121.75,
    127.6,  126.9,  131.3,  132.9,  137.3,  138.9,  140.1,  140.9,  144.2,  145.0,  150.4,  152.0,  157.3,
    158.9,  162.5,  164.9,  167.3,  168.9,  173.0,  175.0,  178.5,  180.9,  183.9,  186.2,  190.2,  192.2,
    195.1,  197.0,  200.6,  204.4,  207.2,  209.0,  209.0,  210.0,  222.0,  223.0,  226.0,
};

// Used where the table holds zero: elements 89 to 102 have no entry, and the language fills those
// with 0.0.
constexpr double weightBeyondRadium = 299.0;
constexpr int usualElements[] = {1, 6, 7, 8, 9, 16, 17, 35, 53};
constexpr int rubidium = 37;
constexpr int lanthanum = 57;
constexpr int lutetium = 71;

int& rowOf(AtomRowCounts& rows, int atomicNumber)
{
    if (atomicNumber <= 2)
        return rows.row1;
    if (atomicNumber <= 10)
        return rows.row2;
    return atomicNumber <= 18 ? rows.row3 : rows.laterRows;
}

} // namespace

Composition compositionOf(std::span<const int> elementCounts)
{
    Composition molecule;
    // Index 0 is left out, a shorter span ends the loop early, and counts past element 102 are
    // ignored.
    for (int element = 1; element < std::min<int>(std::ssize(elementCounts), elementCountLength); ++element) {
        const int count = elementCounts[element];
        molecule.atoms += count;
        molecule.weight += count * (weight[element] > 0 ? weight[element] : weightBeyondRadium);
        rowOf(molecule.rows, element) += count;
        // Lanthanum counts here and again as a lanthanide, besides laterRows.
        if (element >= rubidium)
            molecule.rows.heavy += count;
        if (element >= lanthanum && element <= lutetium)
            molecule.rows.lanthanides += count;
        if (std::ranges::count(usualElements, element) == 0)
            molecule.unusualAtoms += count;
    }
    return molecule;
}

} // namespace zq
