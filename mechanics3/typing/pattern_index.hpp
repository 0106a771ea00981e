// Which rows of a rule list an atom may match, found once when the list is read rather than for each atom.
#pragma once

#include "mechanics3/typing/type_pattern.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

/// Bond and group counts in one word: the bond count in the low 16 bits, then a byte for each group's size,
/// and one for the element. Any count fits: atoms of different counts may share a word, but never the same
/// counts two words.
std::uint64_t packedCounts(int element, int bondCount, const ByBondKind<int>& sizes);

/// The word of the counts that a row of exact counts asks for.
std::uint64_t packedCounts(const TypePattern& row);

/// The positions of a list's rows by the element and bond count of the atom, in the list's order. A row is
/// left out of an atom's positions only when it names another element or another exact bond count (or is a
/// marker), so the matcher, walking the positions, finds the same rows as it would walking the list. Given
/// the atom's packed counts as well, the index also leaves out the rows whose exact group sizes differ.
class PatternIndex {
public:
    /// Takes the row at `position` of the list, after those taken before it. Markers are passed by.
    void add(const TypePattern& row, int position);

    /// The positions of the rows that an atom of `element` with `bondCount` bonds may match.
    std::span<const int> candidates(int element, int bondCount) const;

    /// The same, less the rows of exact counts other than `counts`, the atom's packedCounts().
    std::span<const int> candidates(int element, int bondCount, std::uint64_t counts) const;

private:
    static constexpr int elementSlots = 128;
    static constexpr int bondSlots = 8; ///< exact counts below this have their own lists
    static constexpr int moreBonds = bondSlots;

    /// The rows for one element and bond count.
    struct Slot {
        std::vector<int> all;
        std::vector<int> loose;                 ///< those that leave the group sizes open
        std::vector<std::uint64_t> counts;      ///< those that fix them, one entry for each word
        std::vector<std::vector<int>> ofCounts; ///< for each word, its rows and the loose ones
    };

    /// Lists by the atom's bond count, the last for counts of `bondSlots` and more.
    using ByBonds = std::array<Slot, bondSlots + 1>;

    static void addLoose(Slot& slot, int position);
    static void addExact(Slot& slot, std::uint64_t counts, int position);
    const Slot* slotOf(int element, int bondCount) const;

    /// The first entry serves elements that no row names; an element's own entry starts as its copy.
    std::vector<ByBonds> entries_ = std::vector<ByBonds>(1);
    std::array<std::uint8_t, elementSlots> entryOf_{};
    std::vector<int> all_; ///< for elements beyond the slots
};

} // namespace zq
