/*
 * Sorts the rows of a rule list into position lists, so that an atom is compared with few of them.
 * Rows are added in list order, and each list they join keeps that order, which the matcher relies
 * on when it picks among several matches. A lookup goes from element to entry, from bond count to
 * slot and, if packed counts are given, to the list for that word. The spans returned point into
 * the index, so a later add may invalidate them.
 */
#include "mechanics3/typing/pattern_index.hpp"

#include <algorithm>

namespace zq {

std::uint64_t packedCounts(int element, int bondCount, const ByBondKind<int>& sizes)
{
    std::uint64_t packed = static_cast<std::uint16_t>(bondCount);
    int shift = 16;
    for (const int size : sizes) {
        // The casts keep a negative count, as a row of open counts has, inside its own field
        // instead of flooding the higher ones.
        packed |= std::uint64_t{static_cast<std::uint8_t>(size)} << shift;
        shift += 8;
    }
    return packed | std::uint64_t{static_cast<std::uint8_t>(element)} << shift;
}

std::uint64_t packedCounts(const TypePattern& row)
{
    ByBondKind<int> sizes{};
    for (const BondKind kind : bondKinds)
        sizes[kind] = row.groups[kind].count;
    return packedCounts(row.element, row.bondCount, sizes);
}

void PatternIndex::addLoose(Slot& slot, int position)
{
    slot.all.push_back(position);
    slot.loose.push_back(position);
    // A loose row may fit whatever the group sizes are, so it also joins the lists already made
    // for exact counts.
    for (std::vector<int>& positions : slot.ofCounts)
        positions.push_back(position);
}

void PatternIndex::addExact(Slot& slot, std::uint64_t counts, int position)
{
    slot.all.push_back(position);
    const auto found = std::ranges::find(slot.counts, counts);
    if (found != slot.counts.end()) {
        slot.ofCounts[static_cast<std::size_t>(found - slot.counts.begin())].push_back(position);
        return;
    }
    slot.counts.push_back(counts);
    // A new word starts with the loose rows seen so far. They come earlier in the rule list, so
    // the order holds.
    slot.ofCounts.push_back(slot.loose);
    slot.ofCounts.back().push_back(position);
}

void PatternIndex::add(const TypePattern& row, int position)
{
    if (row.isMarker())
        return;
    all_.push_back(position);
    if (row.element <= 0) {
        // Any element, or an atom that already carries a type, whatever its bonds.
        for (ByBonds& entry : entries_)
            for (Slot& slot : entry)
                addLoose(slot, position);
        return;
    }
    if (row.element >= elementSlots)
        return;
    std::uint8_t& entry = entryOf_[row.element];
    if (entry == 0) {
        entries_.push_back(entries_.front());
        entry = static_cast<std::uint8_t>(entries_.size() - 1);
    }
    // Taken after the push_back above, which may move the entries.
    ByBonds& slots = entries_[entry];
    if (row.bondCount < 0)
        for (Slot& slot : slots)
            addLoose(slot, position);
    else
        addExact(slots[row.bondCount < bondSlots ? row.bondCount : moreBonds], packedCounts(row), position);
}

const PatternIndex::Slot* PatternIndex::slotOf(int element, int bondCount) const
{
    if (element < 0 || element >= elementSlots)
        return nullptr;
    return &entries_[entryOf_[element]][bondCount >= 0 && bondCount < bondSlots ? bondCount : moreBonds];
}

std::span<const int> PatternIndex::candidates(int element, int bondCount) const
{
    const Slot* slot = slotOf(element, bondCount);
    return slot ? std::span<const int>(slot->all) : std::span<const int>(all_);
}

std::span<const int> PatternIndex::candidates(int element, int bondCount, std::uint64_t counts) const
{
    const Slot* slot = slotOf(element, bondCount);
    if (!slot)
        return all_;
    const auto found = std::ranges::find(slot->counts, counts);
    // No row asks for exactly these counts, so the loose ones are what is left.
    return found == slot->counts.end()
               ? slot->loose
               : slot->ofCounts[static_cast<std::size_t>(found - slot->counts.begin())];
}

} // namespace zq
