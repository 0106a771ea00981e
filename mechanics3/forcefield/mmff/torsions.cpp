// Gives each dihedral its Fourier coefficients, and collects the 1-4 pairs on the way.

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/stretch_slots.hpp"
#include "mechanics3/forcefield/mmff/thread_memo.hpp"
#include "mechanics3/forcefield/mmff/torsion_rules.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/mmff_types.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {
namespace {

/// The first column of a TOR row.
namespace torsionType {
constexpr int plain = 0;
constexpr int conjugated = 1;       ///< the central bond has index 1
constexpr int besideConjugated = 2; ///< an outer bond has
constexpr int fourRing = 4;
constexpr int fiveRing = 5; ///< with a saturated carbon
constexpr int cisInRing = 7;
constexpr int allene = 8;
} // namespace torsionType

/// rowKey of a torsion class and four types that are known to fit, without the test.
constexpr std::uint64_t packedKey(int torsionClass, int ti, int tj, int tk, int tl)
{
    constexpr auto half = static_cast<unsigned>(rowKeyHalf);
    std::uint64_t key = static_cast<unsigned>(torsionClass) + half;
    for (int type : {ti, tj, tk, tl})
        key = key << rowKeyBits | (static_cast<unsigned>(type) + half);
    return key;
}
static_assert(packedKey(torsionType::allene, 0, -1, 811, 2047) ==
              rowKey(torsionType::allene, 0, -1, 811, 2047));

constexpr std::uint64_t fieldMask = (std::uint64_t{1} << rowKeyBits) - 1;
/// The central types' part of a row key.
constexpr std::uint64_t middleKeyMask = (fieldMask << 2 * rowKeyBits) | (fieldMask << rowKeyBits);
/// The class's part of a row key.
constexpr std::uint64_t classKey(int torsionClass)
{
    return std::uint64_t{static_cast<unsigned>(torsionClass) + static_cast<unsigned>(rowKeyHalf)}
           << 4 * rowKeyBits;
}
// A row key made of the parts is the key of the whole.
static_assert((classKey(torsionType::fiveRing) | (std::uint64_t{2047 + rowKeyHalf} << 3 * rowKeyBits) |
               (packedKey(0, 0, -1, 811, 0) & middleKeyMask) | std::uint64_t{3 + rowKeyHalf}) ==
              packedKey(torsionType::fiveRing, 2047, -1, 811, 3));

/// The equivalence levels of the two ends at which a row is sought; the central atoms stay at the first.
struct StepDown {
    int first, last;
    SourceMark source;
};
constexpr int wildcardLevel = 3;
constexpr StepDown stepsDown[] = {
    {0, 0, '1'}, {1, wildcardLevel, '2'}, {wildcardLevel, 1, '2'}, {wildcardLevel, wildcardLevel, '3'}};

/// Atom pairs that come in any order, repeats too, kept as bits: a row of words for each atom, with a bit
/// for each higher partner, so that they reach the pair list in order and once. For a large molecule, or a
/// list that holds pairs already, they go to the list as they come, and the list sorts them.
class OrderedPairs {
public:
    static constexpr int maxAtoms = 256;

    OrderedPairs(PairList& list, int atomCount)
        : list_(list), words_(list.empty() && atomCount <= maxAtoms ? (atomCount + 63) / 64 : 0),
          bits_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(std::max(atomCount, 0)))
    {
    }

    void add(int a, int b)
    {
        if (words_ == 0) {
            list_.append(a, b);
            return;
        }
        const auto [lower, higher] = std::minmax(a, b);
        bits_[static_cast<std::size_t>(lower * words_ + higher / 64)] |= std::uint64_t{1} << (higher % 64);
    }

    /// Leaves the list in order, without repeats.
    void finish()
    {
        if (words_ == 0) {
            list_.sort();
            return;
        }
        const int base = list_.keyBase();
        const int rows = static_cast<int>(bits_.size()) / words_;
        for (int lower = 0; lower < rows; ++lower)
            for (int word = 0; word < words_; ++word)
                for (std::uint64_t bits = bits_[static_cast<std::size_t>(lower * words_ + word)]; bits != 0;
                     bits &= bits - 1)
                    if (const int higher = 64 * word + std::countr_zero(bits); higher < base)
                        list_.appendInOrder(PairList::keyOf(lower, higher));
    }

private:
    PairList& list_;
    int words_; ///< for each atom; 0 while the pairs go to the list
    ScratchArray<std::uint64_t, 256> bits_;
};

/// A torsion row found by class and the four types in the chain's order, for the thread's memo.
struct SharedRow {
    static constexpr std::size_t none = SIZE_MAX;
    std::size_t position = none; ///< of the row in the index
    SourceMark mark = 0;
};
using SharedTorsionRows = ThreadMemo<struct TorsionRowsUse, SharedRow>;

class TorsionBuilder {
    /// What the torsion builder needs of an atom, gathered once.
    struct AtomKeys {
        int type;
        std::array<int, wildcardLevel + 1> level; ///< the first equivalence levels
        int mltb;
        bool inRing;

        bool ownFirst() const { return level[0] == type; }
    };

    /// A row sought for the molecule, under the key of its class and four types in the chain's order, with
    /// the mark of the step that found it.
    struct FoundRow {
        const TorsionRow* row;
        SourceMark mark; ///< of the step down that found the row, or notStepped
    };
    static constexpr SourceMark notStepped = 0;

    /// A ring that has the central bond j-k, with its atoms on either side of the bond.
    struct RingEdge {
        int ring, size;
        int besideJ, besideK;
    };
    /// The ring search's limit, as ringsOfPath's.
    static constexpr int largestRing = 8;

    /// What the chains about one central bond share.
    struct BondFacts {
        int centralIndex;        ///< the central bond's bond-type index
        bool middleReal;         ///< neither central atom is a dummy
        bool middleInRings;      ///< both central atoms lie in rings
        bool amidinium;          ///< the C=N of an amidinium ion, mended
        std::uint64_t middleKey; ///< the central types' part of a row key
    };

    /// An outer bond of a chain, and what the chain takes from it.
    struct OuterBond {
        int stretch;       ///< or noStretch
        int index;         ///< its bond-type index, 0 without a stretch
        bool inRing;       ///< its outer atom lies in a ring
        std::uint64_t key; ///< its outer atom's part of a row key
    };
    static constexpr std::size_t keptEnds = 8;

    /// Room for the rows of a molecule, at most three quarters of which are taken.
    static constexpr int foundRowBits = 7;
    static constexpr std::size_t foundRowSlots = std::size_t{1} << foundRowBits,
                                 keptRows = foundRowSlots * 3 / 4;

public:
    TorsionBuilder(const MmffParameters& parameters, const FieldBuild& build, const StretchSlots& slots,
                   bool keepSources)
        : parameters_(parameters), build_(build), terms_(build.ff.terms), rings_(build.ff.rings),
          pairs14_(build.ff.pairs14(), build.atomCount()), variant_(variantOf(build)),
          keepSources_(keepSources), slots_(slots), keys_(static_cast<std::size_t>(build.atomCount()))
    {
        if (keepSources_)
            sources_.reserve(terms_.torsions.capacity());
        // rowKey takes a number unchanged when it lies within half its range of 0.
        unsigned biasedBits = 0;
        const auto biased = [](int n) {
            return static_cast<unsigned>(n) + static_cast<unsigned>(rowKeyHalf);
        };
        for (int atom = 0; atom < build.atomCount(); ++atom) {
            const TypeProps& props = build.props(atom);
            const auto [l0, l1, l2, l3, l4] = props.defLevel;
            AtomKeys& keys = keys_[atom];
            keys = {build.type(atom),
                    {l0, l1, l2, l3},
                    props.mltb,
                    atom < std::ssize(rings_.ringsOfAtom) && !rings_.ringsOfAtom[atom].empty()};
            biasedBits |= biased(keys.type) | biased(l0) | biased(l1) | biased(l2) | biased(l3);
        }
        keysFit_ = biasedBits >> rowKeyBits == 0;
        // There a row depends on nothing but the class and the types.
        sharedSet_ = keysFit_ && !parameters.torsionIndex.empty() ? sharedSetOf(parameters, build) : 0;
        if (sharedSet_ != 0)
            sharedRows_ = &SharedTorsionRows::ofThread();
    }

    void addTorsionsAboutBonds()
    {
        for (int central = 0; central < terms_.nQuarticBonds; ++central) {
            bondRingsFound_ = false;
            addChainsAbout(central);
        }
        pairs14_.finish();
    }

    /// Whether there were any.
    bool addAlleneTorsions()
    {
        const std::size_t before = terms_.torsions.size();
        const std::vector<int>& centreTypes = parameters_.linearCentres;
        for (int atom = 0; atom < build_.atomCount(); ++atom)
            if (std::ranges::count(centreTypes, build_.type(atom)) > 0 && build_.neighbours(atom).size() == 2)
                addTorsionsAcross(atom);
        return terms_.torsions.size() > before;
    }

    std::span<const TorsionSource> sources() const { return sources_; }

private:
    /// The chains that forEachTorsionAbout offers, with the stretches from the slots. What a chain's type
    /// and row key take from its central bond, or from one of its outer bonds, is found once for each.
    void addChainsAbout(int central)
    {
        const auto [j, k] = terms_.stretches[central].atoms;
        const std::span<const Neighbour> starts = build_.neighbours(j), ends = build_.neighbours(k);
        // A central atom whose only neighbour is the other ends no chain, as a hydrogen does.
        const auto onlyNeighbour = [](std::span<const Neighbour> list, int atom) {
            return list.size() == 1 && list[0].atom == atom;
        };
        if (starts.empty() || ends.empty() || onlyNeighbour(starts, k) || onlyNeighbour(ends, j))
            return;
        const AtomKeys &keysJ = keys_[j], &keysK = keys_[k];
        BondFacts bond;
        bond.centralIndex = terms_.stretches[central].bondTypeIndex;
        bond.middleReal = keysJ.type != dummyType && keysK.type != dummyType;
        bond.middleInRings = keysJ.inRing && keysK.inRing;
        bond.middleKey = packedKey(0, 0, keysJ.type, keysK.type, 0) & middleKeyMask;
        bond.amidinium = isMendedAmidinium(j, k);

        for (std::size_t first = 0; first < starts.size(); ++first) {
            const auto [i, ij] = starts[first];
            if (i == k || !carriesTorsion(ij))
                continue;
            const OuterBond firstBond = outerBond(j, first, i, 3 * rowKeyBits);
            for (std::size_t last = 0; last < ends.size(); ++last) {
                const auto [l, kl] = ends[last];
                if (l == j || l == i || !carriesTorsion(kl))
                    continue;
                const OuterBond lastBond = outerBond(k, last, l, 0);
                const ChainAtoms chain{{{i, j, k, l}}, {firstBond.stretch, central, lastBond.stretch}};
                // A dihedral can lie in a ring, or hold three atoms of a three-ring, only if its middle
                // atoms and one of its ends lie in rings.
                if (bond.middleInRings && (firstBond.inRing || lastBond.inRing) && mayLieInRings(i, j, k, l))
                    addChainInRings(chain, bond, firstBond, lastBond);
                else
                    addOpenChain(chain, bond, firstBond, lastBond);
            }
        }
    }

    /// An outer bond of a chain: the first from j to i or the last from k to l, at `slot` of the central
    /// atom's list, with its atom's type where the row key takes it (`shift`).
    OuterBond outerBond(int centre, std::size_t slot, int atom, int shift) const
    {
        const int stretch = slots_.of(centre, slot);
        const AtomKeys& keys = keys_[atom];
        return {
            stretch, stretch == noStretch ? 0 : terms_.stretches[stretch].bondTypeIndex, keys.inRing,
            static_cast<std::uint64_t>(static_cast<unsigned>(keys.type) + static_cast<unsigned>(rowKeyHalf))
                << shift};
    }

    /// The class that a chain's bonds give it.
    static int classOfBonds(const BondFacts& bond, const OuterBond& first, const OuterBond& last)
    {
        if (bond.centralIndex == 1)
            return torsionType::conjugated;
        if (first.index == 1 || last.index == 1)
            return torsionType::besideConjugated;
        return torsionType::plain;
    }

    /// A chain that no ring holds: its ends make a 1-4 pair, and its class is that of its bonds.
    void addOpenChain(const ChainAtoms& chain, const BondFacts& bond, const OuterBond& first,
                      const OuterBond& last)
    {
        if (bond.middleReal)
            pairs14_.add(chain.atoms[0], chain.atoms[3]);
        if (bond.centralIndex < 0)
            return;
        const int type = classOfBonds(bond, first, last);
        TorsionSource source{type == torsionType::besideConjugated && bond.amidinium ? torsionType::plain
                                                                                     : type};
        if (const TorsionRow* row =
                findRowOfType(chain, source.type, first.key | bond.middleKey | last.key, source))
            addFromRow(chain, (*row)[variant_], source);
        else
            addByRule(chain, source);
    }

    [[gnu::noinline]] void addChainInRings(const ChainAtoms& chain, const BondFacts& bond,
                                           const OuterBond& first, const OuterBond& last)
    {
        const PathRings rings = ringsOfDihedral(chain);
        if (bond.middleReal && opensPair14(rings))
            pairs14_.add(chain.atoms[0], chain.atoms[3]);
        if (bond.centralIndex < 0)
            return;

        const std::uint64_t typesKey = first.key | bond.middleKey | last.key;
        TorsionSource source{typeOf(chain, rings, classOfBonds(bond, first, last), bond.amidinium)};
        const TorsionRow* row = findRowOfType(chain, source.type, typesKey, source);
        if (const TorsionRow* cis = source.type == torsionType::plain ? cisRingRow(chain, rings) : nullptr) {
            row = cis;
            source = {torsionType::cisInRing};
        }
        if (row) {
            addFromRow(chain, (*row)[variant_], source);
        } else if (!addByRule(chain, source) && source.type == torsionType::fiveRing) {
            // A five-ring torsion that neither its own class nor the rules describe takes the row of an
            // open chain rather than vanish (C-O-N-C(=O) in an isoxazolidinone).
            if (const TorsionRow* chainRow = findRowOfType(chain, torsionType::plain, typesKey, source))
                addFromRow(chain, (*chainRow)[variant_], source);
        }
    }

    /// Whether the empirical rules gave the chain a term.
    bool addByRule(const ChainAtoms& chain, TorsionSource source)
    {
        const std::optional<TorsionBarrier> barrier = torsionByRule(build_, chain);
        if (barrier)
            append(chain, {source.type, barrier->rule}).v[barrier->fold - 1] = barrier->height;
        return barrier.has_value();
    }

    /// The rings of up to `largestRing` atoms that have the present central bond, found at the first chain
    /// that needs them. False if its first atom lies in too many rings for its list to hold them all.
    bool findBondRings(int j, int k)
    {
        if (bondRingsFound_)
            return bondRingsComplete_;
        bondRingsFound_ = true;
        bondRingCount_ = 0;
        const AtomRings& through = rings_.ringsOfAtom[j];
        bondRingsComplete_ = through.count < AtomRings::capacity;
        for (int ring : through) {
            const std::vector<int>& atoms = rings_.rings[ring].atoms;
            const int size = static_cast<int>(atoms.size());
            if (size > largestRing)
                continue;
            const int at = static_cast<int>(std::ranges::find(atoms, j) - atoms.begin());
            const int next = atoms[(at + 1) % size], previous = atoms[(at + size - 1) % size];
            if (next == k)
                bondRings_[bondRingCount_++] = {ring, size, previous, atoms[(at + 2) % size]};
            else if (previous == k)
                bondRings_[bondRingCount_++] = {ring, size, next, atoms[(at + size - 2) % size]};
        }
        return bondRingsComplete_;
    }

    /// False where ringsOfDihedral would find no ring: the chain runs along no ring of its central bond,
    /// and no three-ring of that bond holds i or l.
    bool mayLieInRings(int i, int j, int k, int l)
    {
        if (!findBondRings(j, k))
            return true;
        for (const RingEdge& edge : std::span(bondRings_).first(bondRingCount_))
            if ((edge.besideJ == i && (edge.size == 3 || edge.besideK == l)) ||
                (edge.size == 3 && edge.besideK == l))
                return true;
        return false;
    }

    /// What ringsOfPath answers for the chain. Every ring along which it runs, and every three-ring that
    /// holds three of its atoms, has its central bond, so only the rings of that bond are followed.
    PathRings ringsOfDihedral(const ChainAtoms& chain)
    {
        const auto [i, j, k, l] = chain.atoms;
        if (!findBondRings(j, k))
            return ringsOfPath(rings_, {i, j, k, l});
        PathRings found;
        const std::span<const RingEdge> edges = std::span(bondRings_).first(bondRingCount_);
        if (edges.empty())
            return found;
        int sizeToBeat = largestRing;
        bool threeRingOfLastAtoms = false;
        for (const RingEdge& edge : edges)
            threeRingOfLastAtoms |= edge.size == 3 && edge.besideK == l;
        // The rings through the first atom that have the central bond, in the order of its list.
        const auto follow = [&](const RingEdge& edge) {
            const int size = edge.size;
            if (edge.besideJ != i || (sizeToBeat > 6 && size > sizeToBeat))
                return;
            if (size == 3)
                found.ring3 = edge.ring;
            if (edge.besideK != l)
                return;
            ++found.count;
            int* const firstOfSize[] = {&found.ring3, &found.ring4, &found.ring5, &found.ring6};
            if (int* first = size <= 6 ? firstOfSize[size - 3] : nullptr; first && *first == noRing) {
                *first = edge.ring;
            } else if (size < sizeToBeat) {
                found.other = edge.ring;
                found.otherSize = sizeToBeat = size;
            }
        };
        // A first atom outside the ring table lies in none. One whose list is not full lists every ring
        // that holds it, as the central atom's does, both by size and then by number: so the central
        // bond's rings beside it come in the order of its own list.
        if (const AtomRings* throughFirst = keys_[i].inRing ? &rings_.ringsOfAtom[i] : nullptr;
            !throughFirst) {
        } else if (throughFirst->count < AtomRings::capacity) {
            for (const RingEdge& edge : edges)
                follow(edge);
        } else {
            for (int ring : *throughFirst)
                if (const auto edge = std::ranges::find(edges, ring, &RingEdge::ring); edge != edges.end())
                    follow(*edge);
        }
        if (found.ring3 == noRing && threeRingOfLastAtoms)
            found.ring3 = threeRingThrough(j, k, l);
        for (int ring : {found.ring3, found.ring4, found.ring5, found.ring6, found.other})
            if (ring != noRing) {
                found.smallest = ring;
                found.smallestSize = rings_.rings[ring].size();
                break;
            }
        return found;
    }

    /// The last three-ring through `a` that the other two atoms also list.
    int threeRingThrough(int a, int b, int c) const
    {
        const auto lists = [this](int atom, int ring) {
            return atom < std::ssize(rings_.ringsOfAtom) &&
                   std::ranges::find(rings_.ringsOfAtom[atom], ring) != rings_.ringsOfAtom[atom].end();
        };
        int shared = noRing;
        for (int ring : rings_.ringsOfAtom[a])
            if (rings_.rings[ring].size() == 3 && lists(b, ring) && lists(c, ring))
                shared = ring;
        return shared;
    }

    /// Whether no small ring brings a chain's ends closer, as makesPair14 asks besides the dummy types.
    static bool opensPair14(const PathRings& rings)
    {
        return rings.ring3 == noRing && rings.ring4 == noRing && rings.ring5 == noRing;
    }

    void addFromRow(const ChainAtoms& chain, const std::array<double, 3>& v, TorsionSource source)
    {
        if (v == std::array{0.0, 0.0, 0.0})
            return;
        Torsion& torsion = append(chain, source);
        torsion.v[0] = v[0];
        torsion.v[1] = v[1];
        torsion.v[2] = v[2];
        // A term that only favours cis is lifted, so that it costs nothing there.
        if (source.type == torsionType::cisInRing && v[0] < 0 && v[1] == 0 && v[2] == 0) {
            torsion.offset = -v[0];
            terms_.hasTorsionOffsets = true;
        }
    }

    Torsion& append(const ChainAtoms& chain, TorsionSource source)
    {
        if (keepSources_)
            sources_.push_back(source);
        return terms_.torsions.emplace_back(Torsion{chain});
    }

    int bondIndex(const ChainAtoms& chain, int bond) const
    {
        const int stretch = chain.stretches[bond];
        return stretch == noStretch ? 0 : terms_.stretches[stretch].bondTypeIndex;
    }

    bool joinsMultipleBonds(const ChainAtoms& chain) const
    {
        return keys_[chain.atoms[1]].mltb > 1 && keys_[chain.atoms[2]].mltb > 1;
    }

    /// The rings of the chain's two angles.
    std::array<PathRings, 2> ringsOfAngles(const ChainAtoms& chain) const
    {
        const auto [i, j, k, l] = chain.atoms;
        return {ringsOfPath(rings_, {i, j, k}), ringsOfPath(rings_, {j, k, l})};
    }

    /// The class of a chain that may lie in rings, from the class that its bonds give it.
    int typeOf(const ChainAtoms& chain, const PathRings& rings, int type, bool amidinium) const
    {
        if (rings.ring4 != noRing) {
            const auto [first, second] = ringsOfAngles(chain);
            if (first.ring3 == noRing && second.ring3 == noRing)
                return torsionType::fourRing;
        } else if (rings.ring5 != noRing && takesFiveRingType(chain, type)) {
            return torsionType::fiveRing;
        }
        return type == torsionType::besideConjugated && amidinium ? torsionType::plain : type;
    }

    bool takesFiveRingType(const ChainAtoms& chain, int type) const
    {
        return (type == torsionType::plain ||
                (type == torsionType::besideConjugated && joinsMultipleBonds(chain))) &&
               std::ranges::any_of(chain.atoms,
                                   [this](int atom) { return keys_[atom].type == mmff::AlkylC; });
    }

    /// As published, the C=N bond of an amidinium ion is not beside a conjugated bond, though C-N is.
    bool isMendedAmidinium(int j, int k) const
    {
        return build_.ff.runFlags2.has(RunFlag2::CnTorsionFix) &&
               std::min(keys_[j].type, keys_[k].type) == mmff::AmidiniumN &&
               std::max(keys_[j].type, keys_[k].type) == mmff::AmidiniumC &&
               build_.bond(j, k) == BondType::Double;
    }

    const TorsionRow* ownRow(const ChainAtoms& chain, int type) const
    {
        const auto [i, j, k, l] = chain.atoms;
        return rowOf(type, keys_[i].type, keys_[j].type, keys_[k].type, keys_[l].type);
    }

    /// torMatch, through the flat index that every build has.
    const TorsionRow* rowOf(int torsionClass, int ti, int tj, int tk, int tl) const
    {
        const RowIndex<TorsionRow>& index = parameters_.torsionIndex;
        if (index.empty() || !keysFit_)
            return torMatch(parameters_, torsionClass, ti, tj, tk, tl);
        if (std::tie(tk, tl) < std::tie(tj, ti))
            return index.find(packedKey(torsionClass, tl, tk, tj, ti));
        return index.find(packedKey(torsionClass, ti, tj, tk, tl));
    }

    /// The row of the chain's types, or of more general ones. A row depends on nothing but the class and
    /// the four types in their order, so each is sought once for the molecule. `typesKey` is the row key of
    /// the four types with the class left out.
    const TorsionRow* findRowOfType(const ChainAtoms& chain, int torsionClass, std::uint64_t typesKey,
                                    TorsionSource& source)
    {
        if (!keysFit_)
            return searchRowOfType(chain, torsionClass, source);
        const std::uint64_t key = classKey(torsionClass) | typesKey;
        if (sharedRows_)
            return findSharedRow(chain, torsionClass, key, source);
        std::size_t at = (key * 0x9E3779B97F4A7C15u) >> (64 - foundRowBits);
        for (; foundKeys_[at] != 0; at = (at + 1) & (foundRowSlots - 1))
            if (foundKeys_[at] == key) {
                if (foundRows_[at].mark != notStepped)
                    source.mark = foundRows_[at].mark;
                return foundRows_[at].row;
            }
        TorsionSource searched{source.type, notStepped};
        const TorsionRow* row = searchRowOfType(chain, torsionClass, searched);
        if (searched.mark != notStepped)
            source.mark = searched.mark;
        if (foundRowCount_ < keptRows) {
            foundKeys_[at] = key;
            foundRows_[at] = {row, searched.mark};
            ++foundRowCount_;
        }
        return row;
    }

    const TorsionRow* findSharedRow(const ChainAtoms& chain, int torsionClass, std::uint64_t key,
                                    TorsionSource& source)
    {
        const RowIndex<TorsionRow>& index = parameters_.torsionIndex;
        SharedTorsionRows::Entry& entry = sharedRows_->entryFor(key, sharedSet_);
        if (!entry.holds(key, sharedSet_)) {
            TorsionSource searched{source.type, notStepped};
            const TorsionRow* row = searchRowOfType(chain, torsionClass, searched);
            entry = {key, sharedSet_, {row ? index.positionOf(row) : SharedRow::none, searched.mark}};
        }
        if (entry.value.mark != notStepped)
            source.mark = entry.value.mark;
        return entry.value.position == SharedRow::none ? nullptr : index.at(entry.value.position);
    }

    const TorsionRow* searchRowOfType(const ChainAtoms& chain, int torsionClass, TorsionSource& source) const
    {
        if (const TorsionRow* row = ownRow(chain, torsionClass))
            return row;
        const AtomKeys &i = keys_[chain.atoms[0]], &j = keys_[chain.atoms[1]], &k = keys_[chain.atoms[2]],
                       &l = keys_[chain.atoms[3]];
        const auto rowAt = [&](int type, const StepDown& step) {
            const TorsionRow* row =
                rowOf(type, i.level[step.first], j.level[0], k.level[0], l.level[step.last]);
            if (row)
                source.mark = step.source;
            return row;
        };
        // Where every atom is its own first equivalent, the first step down asks again for the row just
        // missed.
        const bool ownTypesTried = i.ownFirst() && j.ownFirst() && k.ownFirst() && l.ownFirst();
        for (const StepDown& step : std::span(stepsDown).subspan(ownTypesTried ? 1 : 0))
            if (const TorsionRow* row = rowAt(torsionClass, step))
                return row;
        if (torsionClass == torsionType::besideConjugated)
            return rowAt(torsionType::plain, {wildcardLevel, wildcardLevel, '4'});
        return nullptr;
    }

    /// The row that keeps a multiple bond in a ring cis, if it is so now.
    const TorsionRow* cisRingRow(const ChainAtoms& chain, const PathRings& rings) const
    {
        if (rings.smallestSize <= 4 || !joinsMultipleBonds(chain))
            return nullptr;
        const TorsionRow* row = ownRow(chain, torsionType::cisInRing);
        const auto inSameRing = [&](const PathRings& angle) { return angle.smallest == rings.smallest; };
        if (!row || !std::ranges::all_of(ringsOfAngles(chain), inSameRing))
            return nullptr;
        return std::abs(build_.dihedralDegrees(chain)) < 45 ? row : nullptr;
    }

    void addTorsionsAcross(int centre)
    {
        const int j = build_.neighbours(centre)[0].atom, k = build_.neighbours(centre)[1].atom;
        for (const Neighbour& i : build_.neighbours(j))
            for (const Neighbour& l : build_.neighbours(k)) {
                if (i.atom == centre || l.atom == centre || i.atom == l.atom || i.atom == k || l.atom == j)
                    continue;
                const ChainAtoms chain{{{i.atom, j, k, l.atom}},
                                       {bondRow(i.atom, j, terms_), noStretch, bondRow(k, l.atom, terms_)}};
                if (const LinearTorsionRow* row = findAlleneRow(chain, build_.type(centre)))
                    append(chain, {torsionType::allene, 'A'}).v = row->v;
            }
    }

    const LinearTorsionRow* findAlleneRow(const ChainAtoms& chain, int centreType) const
    {
        constexpr int ownTypes = -1;
        for (int level : {ownTypes, 0, 1, wildcardLevel}) {
            const auto type = [&](int place) {
                const int atom = chain.atoms[place];
                return level == ownTypes ? build_.type(atom) : build_.props(atom).defLevel[level];
            };
            if (const LinearTorsionRow* row =
                    lTorMatch(parameters_, type(0), type(1), centreType, type(2), type(3)))
                return row;
        }
        return nullptr;
    }

    const MmffParameters& parameters_;
    const FieldBuild& build_;
    BondedTerms& terms_;
    const RingDS& rings_;
    OrderedPairs pairs14_;
    MmffVariant variant_;
    bool keepSources_;
    const StretchSlots& slots_;
    bool keysFit_ = true; ///< every atom's types take rowKey without clamps, as do the torsion classes
    std::uint64_t sharedSet_ = 0;             ///< see sharedSetOf; 0 where the thread's memo is not used
    SharedTorsionRows* sharedRows_ = nullptr; ///< the thread's memo, where it is used
    std::vector<TorsionSource> sources_;
    ScratchArray<AtomKeys, 128> keys_;
    std::array<RingEdge, AtomRings::capacity> bondRings_{};
    int bondRingCount_ = 0;
    bool bondRingsFound_ = false, bondRingsComplete_ = false;
    std::array<std::uint64_t, foundRowSlots> foundKeys_{}; ///< 0 for a free slot: no key is
    std::array<FoundRow, foundRowSlots> foundRows_;        ///< read only where a key is
    std::size_t foundRowCount_ = 0;
};

} // namespace

void fmerckb4(const MmffParameters& parameters, FieldBuild& build)
{
    const StretchSlots slots(build);
    fmerckb4(parameters, build, slots);
}

void fmerckb4(const MmffParameters& parameters, FieldBuild& build, const StretchSlots& slots)
{
    const bool listing = torsionLevels(build).listing > 0;
    TorsionBuilder builder(parameters, build, slots, listing);
    builder.addTorsionsAboutBonds();
    sampleTorsions(build);
    if (build.mol.runFlags.has(RunFlag::Extend) && builder.addAlleneTorsions()) {
        if (listing)
            ZQ_printf(" Extending MMFF94 for correct allene like torsions\n");
        build.nonStandard = true;
    }
    ignoreStatus(applyFFoverrides(build.ff, build.mol.ffOverrides, "TOR"),
                 "the set-up's last pass reports bad rules");
    if (listing)
        listTorsions(build, builder.sources());
}

} // namespace zq
