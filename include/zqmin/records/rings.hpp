// The rings and fragments of a bond graph, as mechanics3/typing/rings.hpp finds them.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace zq {

/// A simple cycle. It starts at its lowest atom and goes on to the lower of that atom's two ring neighbours.
struct Ring {
    std::vector<int> atoms;

    int size() const { return static_cast<int>(atoms.size()); }
    bool contains(int atom) const { return std::find(atoms.begin(), atoms.end(), atom) != atoms.end(); }
    friend bool operator==(const Ring&, const Ring&) = default;
};

/// The rings through one atom, as indices into the ring list, smallest ring first.
/// Of more than ten, the nine smallest and a largest are kept.
struct AtomRings {
    static constexpr int capacity = 10;

    std::array<int, capacity> slots{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int count = 0;

    const int* begin() const { return slots.data(); }
    const int* end() const { return slots.data() + count; }
    bool empty() const { return count == 0; }
};

/// A connected part of the bond graph: a run of an atom order that begins with its backbone.
struct Fragment {
    int first = 0; ///< position of its first atom
    int backboneCount = 0;
    int end = 0; ///< position after its last atom
};

struct RingDS {
    std::vector<Ring> rings; ///< every cycle up to the largest ring size, sorted by their first three atoms
    std::vector<AtomRings> ringsOfAtom;
    int fragmentCount = 0;

    // Empty unless the backbone order was asked for.
    std::vector<Fragment> fragments;
    std::vector<int> atomOrder; ///< fragment by fragment: the backbone from end to end, then the other atoms

    /// The first ring of `size` atoms through `atom`, or null.
    const Ring* ringThrough(int atom, int size) const
    {
        for (int index : ringsOfAtom[atom])
            if (rings[index].size() == size)
                return &rings[index];
        return nullptr;
    }
};

} // namespace zq
