// Compares atoms with typing rules. Every typer first sums up each atom's bonds in an AtomSignature, then
// looks for the best TypePattern; the row found stays in the signature, where later rules can see its type.
#pragma once

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/type_pattern.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/status.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

constexpr int maxLonePairLinks = 14;

/// Some of an atom's neighbours, in the order of the bond table.
class NeighbourList {
public:
    const int* begin() const { return atoms_.data(); }
    const int* end() const { return atoms_.data() + count_; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    int operator[](int position) const { return atoms_[position]; }
    void add(int atom) { atoms_[count_++] = atom; }

private:
    int count_ = 0;
    std::array<int, maxLonePairLinks> atoms_{};
};

struct AtomSignature {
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

/// Which elements each of an atom's bond groups holds: bit z for atomic number z, up to `lastMaskedElement`.
using GroupElements = ByBondKind<std::uint64_t>;

constexpr int lastMaskedElement = 63;

GroupElements groupElements(Signatures signatures, const AtomSignature& atom);

/// The same again, with the atom's groupElements(), which turn most rules away before their neighbours are
/// compared one by one.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const int> positions, int atom, const GroupElements& elements);

/// The last matching row, whatever its priority or type; or null. `rows` holds no markers.
const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows, int atom);

} // namespace zq
