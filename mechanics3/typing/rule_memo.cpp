/*
 * Gives out table stamps, packs an atom's bonds into a key and stores search results in a hash
 * table that each thread has to itself. The stamp and the packed bonds become parts of a RuleKey,
 * under which RuleMemo keeps the position of a row.
 */
#include "mechanics3/typing/rule_memo.hpp"

#include "ZQUtils/utils/thread_keeps.hpp"

#include <algorithm>
#include <atomic>

namespace zq {

std::uint64_t nextRuleStamp()
{
    // The first stamp is 1, as a table of 0 marks an empty slot. Relaxed order is enough, since
    // only the number itself has to be unique.
    constinit static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

BondedKey bondedKeyOf(Signatures signatures, const AtomSignature& atom)
{
    // The counts as packedCounts() gives them.
    constexpr unsigned lastByte = 255;
    // Known from the start, so an early return still records that the atom holds no key.
    BondedKey key{.known = true};
    if (!atom.ligands.empty() || !atom.lonePairs.empty() || static_cast<unsigned>(atom.element) > lastByte ||
        atom.bondCount > BondedKey::maxNeighbours)
        return key;
    std::uint64_t counts = static_cast<std::uint16_t>(atom.bondCount);
    int shift = 16;
    for (const NeighbourList& group : atom.groups) {
        counts |= std::uint64_t{static_cast<std::uint8_t>(group.size())} << shift;
        shift += 8;
        for (const int other : group) {
            const int z = signatures[other].element;
            if (key.neighbourCount == BondedKey::maxNeighbours || static_cast<unsigned>(z) > lastByte)
                return key;
            // Neighbours of elements 6 and 1, in that order, give 6 + (1 << 8) = 262.
            key.elements |= std::uint64_t{static_cast<std::uint8_t>(z)} << (8 * key.neighbourCount);
            key.neighbours[static_cast<std::size_t>(key.neighbourCount++)] = other;
        }
    }
    key.counts = counts | std::uint64_t{static_cast<std::uint8_t>(atom.element)} << shift;
    key.holds = true;
    return key;
}

RuleMemo* RuleMemo::ofThread()
{
    if (threadKeepsGone)
        return nullptr;
    thread_local KeptByThread<RuleMemo> memo;
    return &memo;
}

void RuleMemo::keep(const RuleKey& key, int position)
{
    // Atoms of new surroundings keep coming: when the memo is full it starts again.
    if (kept_ == mostKept) {
        std::ranges::fill(slots_, Slot{});
        kept_ = 0;
    }
    const std::size_t start = hashOf(key);
    // If other keys fill all 16 slots, the result is dropped and later searched for again.
    for (std::size_t probe = 0; probe < probes; ++probe) {
        Slot& slot = slots_[(start + probe) & (capacity - 1)];
        if (slot.key.table == 0) {
            slot = {key, position};
            ++kept_;
            return;
        }
        if (slot.key == key)
            return;
    }
}

} // namespace zq
