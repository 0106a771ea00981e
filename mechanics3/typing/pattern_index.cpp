#include "mechanics3/typing/pattern_index.hpp"

namespace zq {

void PatternIndex::addToAll(ByBonds& lists, int position)
{
    for (std::vector<int>& positions : lists)
        positions.push_back(position);
}

void PatternIndex::add(const TypePattern& row, int position)
{
    if (row.isMarker())
        return;
    all_.push_back(position);
    if (row.element <= 0) {
        // Any element, or an atom that already carries a type, whatever its bonds.
        for (ByBonds& entry : entries_)
            addToAll(entry, position);
        return;
    }
    if (row.element >= elementSlots)
        return;
    std::uint8_t& entry = entryOf_[row.element];
    if (entry == 0) {
        entries_.push_back(entries_.front());
        entry = static_cast<std::uint8_t>(entries_.size() - 1);
    }
    ByBonds& lists = entries_[entry];
    if (row.bondCount < 0)
        addToAll(lists, position);
    else
        lists[row.bondCount < bondSlots ? row.bondCount : moreBonds].push_back(position);
}

std::span<const int> PatternIndex::candidates(int element, int bondCount) const
{
    if (element < 0 || element >= elementSlots)
        return all_;
    const ByBonds& lists = entries_[entryOf_[element]];
    return lists[bondCount >= 0 && bondCount < bondSlots ? bondCount : moreBonds];
}

} // namespace zq
