// The stretch of every entry of the bond table, found once for a builder's walks.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace zq {

/// What bondRow answers for each atom and each of its neighbours, in the order of the bond table.
class StretchSlots {
public:
    explicit StretchSlots(const FieldBuild& build)
    {
        const int atomCount = build.atomCount();
        first_.resize(atomCount + 1);
        for (int atom = 0; atom < atomCount; ++atom)
            first_[atom + 1] = first_[atom] + static_cast<int>(build.neighbours(atom).size());
        stretches_.assign(first_.back(), noStretch);

        // bondRow walks the run of stretches that begins at the lower atom's first, and takes the first
        // one to the higher atom.
        const BondedTerms& terms = build.ff.terms;
        const int rowCount = static_cast<int>(terms.stretches.size());
        const int listed = std::min(atomCount, static_cast<int>(terms.firstBondOfAtom.size()));
        for (int lower = 0; lower < listed; ++lower) {
            const int first = terms.firstBondOfAtom[lower];
            if (first < 0)
                continue;
            for (int row = first; row < rowCount && terms.stretches[row].atoms[0] == lower; ++row) {
                const int higher = terms.stretches[row].atoms[1];
                if (higher < lower || higher >= atomCount)
                    continue;
                claim(build, lower, higher, row);
                claim(build, higher, lower, row);
            }
        }
    }

    /// The stretch between the atom and its neighbour at `slot` of its list, or noStretch.
    int of(int atom, std::size_t slot) const { return stretches_[first_[atom] + slot]; }

private:
    /// A partner appears once in an atom's list; the first stretch to it is bondRow's.
    void claim(const FieldBuild& build, int atom, int partner, int row)
    {
        const std::span<const Neighbour> neighbours = build.neighbours(atom);
        for (std::size_t slot = 0; slot < neighbours.size(); ++slot)
            if (neighbours[slot].atom == partner) {
                if (int& stretch = stretches_[first_[atom] + slot]; stretch == noStretch)
                    stretch = row;
                return;
            }
    }

    std::vector<int> first_;     ///< by atom, into stretches_
    std::vector<int> stretches_; ///< by entry of the bond table
};

} // namespace zq
