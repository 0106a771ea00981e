// Compares atoms with typing rules. Every typer first sums up each atom's bonds in an AtomSignature, then
// looks for the best TypePattern; the row found stays in the signature, where later rules can see its type.
#pragma once

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/type_pattern.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/status.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

constexpr int maxLonePairLinks = 14;

/// Some of an atom's neighbours, in the order of the bond table. Only the entries up to its size are ever
/// read, so the rest are left as they are found.
class NeighbourList {
public:
    NeighbourList() {}

    const int* begin() const { return atoms_.data(); }
    const int* end() const { return atoms_.data() + count_; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    int operator[](int position) const { return atoms_[position]; }
    void add(int atom) { atoms_[count_++] = atom; }

private:
    int count_ = 0;
    std::array<int, maxLonePairLinks> atoms_;
};

struct AtomSignature {
    /// A new signature's lists are empty, and their unused entries are never read.
    AtomSignature() {}

    int element = 0;   ///< 0 for a ligand point or lone-pair point
    int bondCount = 0; ///< the bonds in `groups`
    int coordClass = coordination::none;
    const TypePattern* matched = nullptr; ///< the rule chosen so far
    ByBondKind<NeighbourList> groups{};
    NeighbourList ligands; ///< the other ends of its ligand-point links
    NeighbourList lonePairs;

    const NeighbourList& singles() const { return groups[BondKind::Single]; }
    const NeighbourList& doubles() const { return groups[BondKind::Double]; }
    const NeighbourList& triples() const { return groups[BondKind::Triple]; }
    const NeighbourList& aromatics() const { return groups[BondKind::Aromatic]; }

    /// A hydrogen on one bond: the heavy-atom rules pass it by.
    bool isTerminalHydrogen() const { return element == element::H && bondCount == 1; }

    /// 0 and the empty name while no rule is chosen.
    int type() const { return matched ? matched->type : 0; }
    TypeName name() const { return matched ? matched->name : TypeName(); }

    /// True unless the atom has a rule of higher priority than `row`.
    bool yieldsTo(const TypePattern& row) const { return !matched || row.priority >= matched->priority; }

    /// Takes `row`, if there is one and the atom yields to it.
    void offer(const TypePattern* row)
    {
        if (row && yieldsTo(*row))
            matched = row;
    }
};

using Signatures = std::span<const AtomSignature>;

/// One fresh signature for each atom, from `bonds`. Failed after a message when an atom has more bonds of one
/// kind than rules can describe. At the dump level the bonds are listed.
Status setMapSignatures(const TypingInput& input, const BondTable& bonds,
                        std::vector<AtomSignature>& signatures);

/// Whether `neighbours` satisfy the first |specCount| of `codes`. Codes take neighbours greedily, in order.
bool matchBnds(Signatures signatures, const NeighbourList& neighbours, int specCount,
               std::span<const int> codes);

bool matchApat(Signatures signatures, const AtomSignature& atom, const TypePattern& row);

/// The matching row of highest priority, the last among equals, before the first marker; or null.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows, int atom);

/// The same over the rows of `rows` at `positions`, an ascending list without markers that holds every row
/// the atom may match.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const int> positions, int atom);

/// What the quick test of a rule reads of an atom, found once from its signature: its element and bond
/// counts, and for each bond group which elements it holds and how many of the commonest ones. An empty group
/// is not compared with rules, and its entries fit every rule.
struct AtomProfile {
    /// The bond count in the low 16 bits, then a byte for each group's size, and one for the element.
    std::uint64_t counts = 0;
    int element = 0;
    int bondCount = 0;
    ByBondKind<std::uint64_t> elements{}; ///< bit z for atomic number z, up to `lastMaskedElement`
    ByBondKind<std::uint64_t> tally{};    ///< a byte each: H, C, N, O, S, P, halogens, all but H
};

constexpr int lastMaskedElement = 63;

AtomProfile profileOf(Signatures signatures, const AtomSignature& atom);

/// For each bond group of an atom, bit t % 64 for each type t that its neighbours carry. Types change while
/// rules are applied, so this is found afresh where it is needed.
using NeighbourTypes = ByBondKind<std::uint64_t>;

NeighbourTypes neighbourTypes(Signatures signatures, const AtomSignature& atom);

/// What an atom must have for a rule to fit, found once when the rule is read. It turns nearly every rule
/// away before the neighbours are compared one by one, and never one that fits.
struct RuleFilter {
    int ownType = 0; ///< when not 0, the rule fits exactly the atoms of this type, and nothing below is read
    bool exactCounts = false;
    std::uint64_t counts = 0;  ///< as in AtomProfile, when exactCounts
    int element = anyElement;  ///< otherwise: an atomic number, or any
    int minBondCount = 0;      ///< otherwise
    unsigned testedGroups = 0; ///< bit k for BondKind k, where the rule asks for neighbours of elements
    unsigned typedGroups = 0;  ///< the same, where it asks for neighbours of types
    ByBondKind<std::uint64_t> elements{}; ///< that the group must hold
    ByBondKind<std::uint64_t> tally{};    ///< at least as many as these in each byte
    NeighbourTypes types{};               ///< that the group must hold

    /// False only where the rule cannot fit an atom of this profile and of `type` so far.
    bool admits(const AtomProfile& atom, int type) const
    {
        if (ownType != 0)
            return ownType == type;
        if (exactCounts ? atom.counts != counts
                        : (element != anyElement && atom.element != element) || atom.bondCount < minBondCount)
            return false;
        constexpr std::uint64_t signs = 0x8080808080808080;
        for (unsigned groups = testedGroups; groups; groups &= groups - 1) {
            const auto kind = static_cast<BondKind>(std::countr_zero(groups));
            if ((atom.elements[kind] & elements[kind]) != elements[kind] ||
                (((atom.tally[kind] | signs) - tally[kind]) & signs) != signs)
                return false;
        }
        return true;
    }

    /// The same for the types of the atom's neighbours, where typedGroups is not 0.
    bool admits(const NeighbourTypes& present) const
    {
        for (unsigned groups = typedGroups; groups; groups &= groups - 1) {
            const auto kind = static_cast<BondKind>(std::countr_zero(groups));
            if ((present[kind] & types[kind]) != types[kind])
                return false;
        }
        return true;
    }
};

RuleFilter filterOf(const TypePattern& row);

/// Whether the rule reads the type of the atom or of a neighbour, so that what it finds may change while
/// rules are applied.
bool readsTypes(const TypePattern& row);

/// The same again, where `filters` holds the filterOf() of each of `rows`, and `profile` is the atom's.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const RuleFilter> filters, std::span<const int> positions, int atom,
                                const AtomProfile& profile);

/// The last matching row, whatever its priority or type; or null. `rows` holds no markers.
const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows, int atom);

/// The same over the rows of `rows` at `positions`, an ascending list that holds every row the atom may
/// match, with the filterOf() of each row and the atom's profile.
const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows,
                             std::span<const RuleFilter> filters, std::span<const int> positions, int atom,
                             const AtomProfile& profile);

} // namespace zq
