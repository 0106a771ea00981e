// Which rows of a rule list an atom may match, found once when the list is read rather than for each atom.
#pragma once

#include "mechanics3/typing/type_pattern.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

/// The positions of a list's rows by the element and bond count of the atom, in the list's order. A row is
/// left out of an atom's positions only when it names another element or another exact bond count (or is a
/// marker), so the matcher, walking the positions, finds the same rows as it would walking the list.
class PatternIndex {
public:
    /// Takes the row at `position` of the list, after those taken before it. Markers are passed by.
    void add(const TypePattern& row, int position);

    /// The positions of the rows that an atom of `element` with `bondCount` bonds may match.
    std::span<const int> candidates(int element, int bondCount) const;

private:
    static constexpr int elementSlots = 128;
    static constexpr int bondSlots = 8; ///< exact counts below this have their own lists
    static constexpr int moreBonds = bondSlots;

    /// Lists by the atom's bond count, the last for counts of `bondSlots` and more.
    using ByBonds = std::array<std::vector<int>, bondSlots + 1>;

    static void addToAll(ByBonds& lists, int position);

    /// The first entry serves elements that no row names; an element's own entry starts as its copy.
    std::vector<ByBonds> entries_ = std::vector<ByBonds>(1);
    std::array<std::uint8_t, elementSlots> entryOf_{};
    std::vector<int> all_; ///< for elements beyond the slots
};

} // namespace zq
