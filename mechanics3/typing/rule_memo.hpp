// What the heavy-atom rules found for an atom of given surroundings, kept for the later atoms and molecules
// that a thread types. A rule reads of an atom only its element, its bond groups, its coordination class, its
// type and the elements and types of its neighbours group by group, in order: atoms alike in all of that get
// the same rule from the same part of the same table, so the rules are searched once for them.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq {

/// A new number for each state of a rule table, never given twice in a process.
std::uint64_t nextRuleStamp();

/// An atom's surroundings, as a part of the rules sees them. A table of 0 holds no key.
struct RuleKey {
    std::uint64_t table = 0;        ///< the table's stamp and the part
    std::uint64_t counts = 0;       ///< as in AtomProfile
    std::uint64_t classAndType = 0; ///< the coordination class, and the atom's type above bit 32
    std::uint64_t elements = 0;     ///< of the neighbours, a byte each
    std::uint64_t types = 0;        ///< of the neighbours, a byte each

    explicit operator bool() const { return table != 0; }
    bool operator==(const RuleKey& other) const
    {
        return ((table ^ other.table) | (counts ^ other.counts) | (classAndType ^ other.classAndType) |
                (elements ^ other.elements) | (types ^ other.types)) == 0;
    }
};

/// What an atom's keys take from its bonds, which stay as they are while the rules are applied.
struct BondedKey {
    static constexpr int maxNeighbours = 8;

    bool known = false; ///< false until found
    bool holds = false; ///< false for an atom with ligand points or lone pairs, or with more neighbours or
                        ///< larger atomic numbers than a key holds
    int neighbourCount = 0;
    std::uint64_t counts = 0;
    std::uint64_t elements = 0;
    std::array<int, maxNeighbours> neighbours; ///< group by group, in order
};

BondedKey bondedKeyOf(Signatures signatures, const AtomSignature& atom);

/// The key of the atom for part `part` of the table of `stamp`; empty where the atom has none. `withTypes`
/// false leaves the types out, for a part whose rules read none.
inline RuleKey ruleKeyOf(const BondedKey& bonded, Signatures signatures, const AtomSignature& atom,
                         std::uint64_t stamp, int part, bool withTypes)
{
    constexpr int partBits = 4;
    constexpr unsigned lastType = 255;
    if (!bonded.holds)
        return {};
    RuleKey key{.table = stamp << partBits | static_cast<std::uint64_t>(part),
                .counts = bonded.counts,
                .classAndType = static_cast<std::uint32_t>(atom.coordClass),
                .elements = bonded.elements};
    if (!withTypes)
        return key;
    // A type beyond a byte gives the atom no key.
    const int own = atom.type();
    bool outside = static_cast<unsigned>(own) > lastType;
    key.classAndType |= std::uint64_t{static_cast<std::uint8_t>(own)} << 32;
    for (int k = 0; k < bonded.neighbourCount; ++k) {
        const int type = signatures[bonded.neighbours[static_cast<std::size_t>(k)]].type();
        outside |= static_cast<unsigned>(type) > lastType;
        key.types |= std::uint64_t{static_cast<std::uint8_t>(type)} << (8 * k);
    }
    return outside ? RuleKey{} : key;
}

class RuleMemo {
public:
    static constexpr int noRule = -1;

    /// The thread's memo; none once the thread has begun to destroy it.
    static RuleMemo* ofThread();

    /// The position of the row found for `key`, or noRule for none; nullopt when it was not kept.
    std::optional<int> find(const RuleKey& key) const
    {
        const std::size_t start = hashOf(key);
        for (std::size_t probe = 0; probe < probes; ++probe) {
            const Slot& slot = slots_[(start + probe) & (capacity - 1)];
            if (slot.key.table == 0)
                return std::nullopt;
            if (slot.key == key)
                return slot.position;
        }
        return std::nullopt;
    }

    void keep(const RuleKey& key, int position);

private:
    static constexpr std::size_t capacity = 8192; ///< a power of two
    static constexpr std::size_t mostKept = capacity / 4 * 3;
    static constexpr std::size_t probes = 16;

    struct Slot {
        RuleKey key;
        int position = noRule;
    };

    static std::size_t hashOf(const RuleKey& key)
    {
        const std::uint64_t hash = key.table * 0x9e3779b97f4a7c15ULL ^ key.counts * 0xc2b2ae3d27d4eb4fULL ^
                                   key.classAndType * 0x165667b19e3779f9ULL ^
                                   key.elements * 0xd6e8feb86659fd93ULL ^ key.types * 0xff51afd7ed558ccdULL;
        return static_cast<std::size_t>(hash ^ hash >> 32);
    }

    std::vector<Slot> slots_ = std::vector<Slot>(capacity);
    std::size_t kept_ = 0;
};

/// The row that `search` finds, through `memo` where there is one and the atom has a key. `search` answers a
/// pointer into `rows`, or null.
template <class Search>
const TypePattern* memoised(RuleMemo* memo, std::span<const TypePattern> rows, const RuleKey& key,
                            Search&& search)
{
    if (!memo || !key)
        return search();
    if (const std::optional<int> position = memo->find(key))
        return *position == RuleMemo::noRule ? nullptr : &rows[static_cast<std::size_t>(*position)];
    const TypePattern* row = search();
    memo->keep(key, row ? static_cast<int>(row - rows.data()) : RuleMemo::noRule);
    return row;
}

} // namespace zq
