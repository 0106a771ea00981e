// The stretch of every entry of the bond table, found once for a builder's walks.
#pragma once

#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/forcefield/field_build.hpp"

#include <algorithm>
#include <span>

namespace zq {

/// What bondRow answers for each atom and each of its neighbours, in the order of the bond table.
class StretchSlots {
public:
    // The first of each atom's entries and the entries themselves share one buffer, every number of which is
    // written below.
    explicit StretchSlots(const FieldBuild& build) : buffer_(bufferSize(build), leftUnset)
    {
        const int atomCount = build.atomCount();
        first_ = buffer_.all().first(atomCount + 1);
        stretches_ = buffer_.all().subspan(atomCount + 1);
        first_[0] = 0;
        for (int atom = 0; atom < atomCount; ++atom)
            first_[atom + 1] = first_[atom] + static_cast<int>(build.neighbours(atom).size());

        const BondedTerms& terms = build.ff.terms;
        const Stretch* const rows = terms.stretches.data();
        const Stretch* const end = rows + terms.stretches.size();
        const int listed = static_cast<int>(terms.firstBondOfAtom.size());
        // As bondRow: the first of the run of stretches that begins at the lower atom's first.
        const auto search = [&](int lower, int higher) {
            if (lower >= 0 && lower < listed && terms.firstBondOfAtom[lower] >= 0)
                for (const Stretch* row = rows + terms.firstBondOfAtom[lower];
                     row < end && row->atoms[0] == lower; ++row)
                    if (row->atoms[1] == higher)
                        return static_cast<int>(row - rows);
            return noStretch;
        };
        int* slot = stretches_.data();
        for (int atom = 0; atom < atomCount; ++atom) {
            // The stretches that an atom begins follow its list, each neighbour at most once: where the
            // next of them is that of the neighbour, no earlier one of the run is.
            const Stretch* next =
                atom < listed && terms.firstBondOfAtom[atom] >= 0 ? rows + terms.firstBondOfAtom[atom] : end;
            for (const Neighbour& neighbour : build.neighbours(atom)) {
                const int other = neighbour.atom;
                if (other > atom && next < end && next->atoms[0] == atom && next->atoms[1] == other)
                    *slot++ = static_cast<int>(next++ - rows);
                else
                    *slot++ = other > atom ? search(atom, other) : search(other, atom);
            }
        }
    }

    // The spans point into buffer_, so a copy would point into the original's.
    StretchSlots(const StretchSlots&) = delete;
    StretchSlots& operator=(const StretchSlots&) = delete;

    /// The stretch between the atom and its neighbour at `slot` of its list, or noStretch.
    int of(int atom, std::size_t slot) const { return stretches_[first_[atom] + slot]; }

private:
    static std::size_t bufferSize(const FieldBuild& build)
    {
        const int atomCount = build.atomCount();
        std::size_t entries = 0;
        for (int atom = 0; atom < atomCount; ++atom)
            entries += build.neighbours(atom).size();
        return static_cast<std::size_t>(atomCount) + 1 + entries;
    }

    ScratchArray<int, 512> buffer_;
    std::span<int> first_;     ///< by atom, into stretches_
    std::span<int> stretches_; ///< by entry of the bond table
};

} // namespace zq
