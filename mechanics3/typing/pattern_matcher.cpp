/*
 * Describes each atom by its neighbours, grouped by kind of bond, and finds the rule rows that fit
 * this description. Signatures are filled from the bond table first; the matching functions then
 * read them, including the current types of neighbours, so a result holds only for the types set
 * at that time. One family of searches weighs rows by priority and lets some rows veto earlier
 * ones, the other takes the last row that fits. Both come in a form that first puts an atom's
 * profile against precomputed filters. A filter may turn away only rows that the full comparison
 * would reject, or the two forms would give different answers.
 */
#include "mechanics3/typing/pattern_matcher.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/pattern_index.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ranges>

namespace zq {
namespace {

using namespace element;

/// A wedge says how a single bond is drawn, not what it is.
std::optional<BondKind> kindOf(BondType type)
{
    constexpr BondType firstWedge{10};
    // Eta bonds and wedges are tested first, because the range check below would turn away codes
    // above the aromatic one.
    if (type == etaBond(1) || type >= firstWedge)
        return BondKind::Single;
    if (type < BondType::Single || type > BondType::Aromatic)
        return std::nullopt;
    return bondKinds[code(type) - code(BondType::Single)];
}

/// Each warning ends its line, so that what is printed next does not run on from it.
void reportTooManyBonds(BondKind kind, const char* label)
{
    if (kind == BondKind::Single) {
        ZQ_printf("!!Warning, Atom %s has too many sigma bonds\n", label);
        ZQ_printf("           Do you need to use Ligand points and bonds?\n");
    } else if (kind == BondKind::Double) {
        ZQ_printf("!!Warning, Atom %s has too many double bonds\n", label);
    } else if (kind == BondKind::Triple) {
        ZQ_printf("!!Warning, Atom %s has too many triple bonds\n", label);
    } else {
        ZQ_printf("!!Warning, Atom %s has too many aromatic/delocalized bonds\n", label);
    }
}

bool addCountedBond(AtomSignature& atom, BondKind kind, int partner, const char* label)
{
    // A row keeps the codes for its ligand points in its quad group, as ligandsMatch shows, so an
    // atom that already has ligand points may not take a quad bond too.
    if (kind == BondKind::Quad && !atom.ligands.empty()) {
        ZQ_printf("!!Warning, Atom %s has quad bond & ligand points\n", label);
        return false;
    }
    // Counted before the capacity test, so a quad bond beyond the capacity still adds to the bond
    // count though its partner is not listed. For the other kinds an overflow is an error, which
    // makes setMapSignatures fail.
    ++atom.bondCount;
    if (atom.groups[kind].size() < groupCapacity[kind]) {
        atom.groups[kind].add(partner);
    } else if (kind != BondKind::Quad) {
        reportTooManyBonds(kind, label);
        return false;
    }
    return true;
}

void addLigandLink(AtomSignature& atom, int partner, const char* label)
{
    if (!atom.groups[BondKind::Quad].empty())
        ZQ_printf("!!Warning, Atom %s quad-bond and ligand points\n", label);
    // Unlike a surplus bond, a surplus link is dropped with a warning and typing goes on.
    if (atom.ligands.size() < maxGroupSize)
        atom.ligands.add(partner);
    else
        ZQ_printf("!!Warning, Atom %s has too many ligand points\n", label);
}

void addLonePairLink(AtomSignature& atom, int partner, const char* label)
{
    if (atom.lonePairs.size() < maxLonePairLinks)
        atom.lonePairs.add(partner);
    else
        ZQ_printf("!!Warning, Atom %s has too many lone pairs\n", label);
}

bool fillSignature(const TypingInput& input, const BondTable& bonds, int atom, AtomSignature& signature)
{
    const char* label = input.label(atom);
    signature.element = input.elements[atom];
    for (const auto [partner, type] : bonds.neighbours(atom)) {
        if (input.options.dumps())
            ZQ_printf("(%d, %-5s)", code(type), input.label(partner));
        if (const auto kind = kindOf(type)) {
            if (!addCountedBond(signature, *kind, partner, label))
                return false;
        } else if (type == lonePairLink) {
            addLonePairLink(signature, partner, label);
        } else if (type == BondType::None &&
                   (signature.element == dummy) != (input.elements[partner] == dummy)) {
            addLigandLink(signature, partner, label);
        }
    }
    return true;
}

// A positive code is an atomic number. The named codes stand for classes of elements, and what
// remains is compared with the code of the neighbour's present type.
bool satisfies(const AtomSignature& atom, int spec)
{
    const int z = atom.element;
    if (spec > 0)
        return z == spec;
    switch (spec) {
    case neighbour::notHydrogen:
        return z != H;
    case neighbour::metal:
        return isMetal(z);
    case neighbour::mmffElement:
        return isOneOf(z, H, C, N, O, F, Si, P, S, Cl, Br, I);
    case neighbour::electronegative:
        return isOneOf(z, O, F, S, Cl, Br, I);
    case neighbour::hydrogenOrCarbon:
        return isOneOf(z, H, C);
    case neighbour::halogen:
        return isOneOf(z, F, Cl, Br, I);
    default:
        return ofType(atom.type()) == spec;
    }
}

/// Turns nearly every rule away by its first few bytes, before the full test is called.
bool mayMatch(const AtomSignature& atom, const TypePattern& row)
{
    // A negative bond count passes here whatever the atom has; the minimum it stands for is
    // checked later, in `matches`.
    if (row.element > 0)
        return row.element == atom.element && (row.bondCount == atom.bondCount || row.bondCount < 0);
    return row.element == anyElement || row.element == ofType(atom.type());
}

bool hasExactCounts(const AtomSignature& atom, const TypePattern& row)
{
    return atom.bondCount == row.bondCount && std::ranges::all_of(bondKinds, [&](BondKind kind) {
               return atom.groups[kind].size() == row.groups[kind].count;
           });
}

bool countsBondsOnly(const TypePattern& row)
{
    int sum = 0;
    for (const NeighbourSpecs& group : row.groups)
        sum += group.count;
    return sum == 0;
}

/// Whether a group of `size` neighbours has the number that `specCount` asks for.
bool sizeFits(int size, int specCount)
{
    // A negative count is a minimum: with -2, three neighbours give 3 - 2 = 1 and fit, while one
    // gives 1 - 2 = -1 and does not.
    return specCount < 0 ? size + specCount >= 0 : size == specCount;
}

bool groupsMatch(Signatures signatures, const AtomSignature& atom, const TypePattern& row)
{
    return std::ranges::all_of(bondKinds, [&](BondKind kind) {
        const NeighbourSpecs& specs = row.groups[kind];
        const NeighbourList& group = atom.groups[kind];
        // A group the atom lacks is not held against it here. Rows of exact counts have had their
        // sizes compared before this point; for the others, an absent group is no obstacle.
        if (group.empty())
            return true;
        // A group without codes asks for its number of neighbours only.
        return specs.codes[0] == neighbour::endOfList
                   ? sizeFits(group.size(), specs.count)
                   : matchBnds(signatures, group, specs.count, specs.codes);
    });
}

bool ligandsMatch(Signatures signatures, const AtomSignature& atom, const TypePattern& row)
{
    // Ligand points are compared only if both sides have them, so a row that says nothing about
    // them fits an atom with any number.
    if (atom.ligands.empty() || row.ligandCount == 0)
        return true;
    return atom.ligands.size() == row.ligandCount &&
           matchBnds(signatures, atom.ligands, row.ligandCount, row.groups[BondKind::Quad].codes);
}

bool lonePairsMatch(Signatures signatures, const AtomSignature& atom, const TypePattern& row)
{
    if (atom.lonePairs.empty() || row.lonePairCount == 0)
        return true;
    if (row.lonePairCount > 0)
        return atom.lonePairs.size() == row.lonePairCount;
    // A negative count looks one link further: -2 asks that the atom have a single lone-pair link,
    // to an atom that itself has two.
    return atom.lonePairs.size() == 1 && signatures[atom.lonePairs[0]].lonePairs.size() == -row.lonePairCount;
}

} // namespace

Status setMapSignatures(const TypingInput& input, const BondTable& bonds,
                        std::vector<AtomSignature>& signatures)
{
    const bool dump = input.options.dumps();
    signatures.clear();
    signatures.resize(input.elements.size());
    if (dump)
        ZQ_printf("Dumping Bonding Table\n");
    for (int atom = 0; atom < input.atomCount(); ++atom) {
        if (dump)
            ZQ_printf(" Atom %-5s : ", input.label(atom));
        // The first atom that fails ends the work, and the signatures of the atoms after it stay
        // as resize made them.
        if (!fillSignature(input, bonds, atom, signatures[atom]))
            return Status::Failed;
        if (dump)
            ZQ_printf("\n");
    }
    return Status::Ok;
}

// Assigns a different neighbour to each code. A code takes the first free neighbour that satisfies
// it, and that choice is not taken back, so narrow codes belong before wide ones. With neighbours
// C and H, the codes "hydrogen or carbon", C fail, since the first takes the carbon; in the
// reverse order both are met. `codes` must hold at least as many entries as the absolute value of
// `specCount`.
bool matchBnds(Signatures signatures, const NeighbourList& neighbours, int specCount,
               std::span<const int> codes)
{
    if (!sizeFits(neighbours.size(), specCount))
        return false;

    // One bit for each neighbour not yet taken: three neighbours start as binary 111.
    unsigned free = (1u << neighbours.size()) - 1;
    for (int spec : codes.first(std::abs(specCount))) {
        if (spec == neighbour::endOfList)
            break;
        unsigned untried = free;
        while (untried && !satisfies(signatures[neighbours[std::countr_zero(untried)]], spec)) {
            // For this code the first free neighbour outside the set ends the match, even if a
            // later one would satisfy it.
            if (spec == neighbour::mmffElement)
                return false;
            // Clears the lowest set bit, which moves the search on to the next free neighbour.
            untried &= untried - 1;
        }
        if (!untried)
            return false;
        free ^= 1u << std::countr_zero(untried);
    }
    // Neighbours may be left over, which happens when the count was a minimum.
    return true;
}

namespace {

/// The whole test of a rule, kept inline in the loops over many rules.
[[gnu::always_inline]] inline bool matches(Signatures signatures, const AtomSignature& atom,
                                           const TypePattern& row)
{
    if (!mayMatch(atom, row))
        return false;
    // A row that names a type is settled by that type, which mayMatch has just compared; its bonds
    // are not looked at.
    if (row.element < 0)
        return true;
    if (row.element == anyElement && row.bondCount == 0 && row.lonePairCount == 0 && row.ligandCount != 0)
        return true;

    // With an open count, the sum is negative when the atom has fewer bonds than the row's
    // minimum.
    if (row.bondCount >= 0 ? !hasExactCounts(atom, row) : atom.bondCount + row.bondCount < 0)
        return false;
    // A minimum number of bonds without any group counts is the whole condition: neither links nor
    // the coordination class are consulted.
    if (row.bondCount < 0 && countsBondsOnly(row))
        return true;
    return groupsMatch(signatures, atom, row) && ligandsMatch(signatures, atom, row) &&
           lonePairsMatch(signatures, atom, row) &&
           (row.coordClass == coordination::none || row.coordClass == atom.coordClass);
}

} // namespace

bool matchApat(Signatures signatures, const AtomSignature& atom, const TypePattern& row)
{
    return matches(signatures, atom, row);
}

namespace {

/// Weighs one more row for the atom: a matching row of type 0 or less vetoes those before it, except the
/// dummy type on a dummy atom; otherwise the row of highest priority wins, the last among equals.
[[gnu::always_inline]] inline void weigh(Signatures signatures, const AtomSignature& signature,
                                         const TypePattern& row, const TypePattern*& best)
{
    if (!matches(signatures, signature, row))
        return;
    // The veto reaches back only, so a later match can still win. Of three matching rows with
    // priorities 5, 3 and 5 the third is chosen; a vetoing row between the second and the third
    // would not change that, but one after the third would leave nothing.
    const bool vetoes = row.type <= 0 && !(row.type == dummyType && signature.element == dummy);
    if (vetoes)
        best = nullptr;
    else if (!best || row.priority >= best->priority)
        best = &row;
}

} // namespace

// Returns null if no row matches or if a veto comes after the last match. The pointer refers into
// `rows`, which must outlive it.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows, int atom)
{
    const TypePattern* best = nullptr;
    for (const TypePattern& row : rows) {
        if (row.isMarker())
            break;
        weigh(signatures, signatures[atom], row, best);
    }
    return best;
}

// The positions must ascend, because both the veto and the choice among equal priorities depend on
// the list's order. There is no test for a marker here, since PatternIndex leaves markers out.
const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const int> positions, int atom)
{
    const TypePattern* best = nullptr;
    for (const int position : positions)
        weigh(signatures, signatures[atom], rows[static_cast<std::size_t>(position)], best);
    return best;
}

namespace {

/// Whether a rule's filter lets an atom through to the full comparison. The types of the atom's neighbours
/// are found once, when the first filter that names types asks for them.
class FilterGate {
public:
    // Copies the atom's type and keeps references to the rest, so a gate serves one search and
    // must not be used on after types change.
    FilterGate(Signatures signatures, const AtomSignature& atom, const AtomProfile& profile)
        : signatures_(signatures), atom_(atom), profile_(profile), type_(atom.type())
    {
    }

    bool admits(const RuleFilter& filter)
    {
        // The test against the ready-made profile comes first, so that the walk over the
        // neighbours' types is put off until a row that passes it needs them.
        if (!filter.admits(profile_, type_))
            return false;
        if (filter.typedGroups == 0)
            return true;
        if (!types_)
            types_ = neighbourTypes(signatures_, atom_);
        return filter.admits(*types_);
    }

private:
    Signatures signatures_;
    const AtomSignature& atom_;
    const AtomProfile& profile_;
    int type_;
    std::optional<NeighbourTypes> types_;
};

} // namespace

const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const RuleFilter> filters, std::span<const int> positions, int atom,
                                const AtomProfile& profile)
{
    const AtomSignature& signature = signatures[atom];
    FilterGate gate(signatures, signature, profile);
    const TypePattern* best = nullptr;
    for (const int position : positions) {
        const auto at = static_cast<std::size_t>(position);
        // Filters run parallel to the rows, so one position serves both. A row held back here can
        // neither win nor veto.
        if (gate.admits(filters[at]))
            weigh(signatures, signature, rows[at], best);
    }
    return best;
}

// Searches from the end and stops at the first row that fits. Priorities and vetoes play no part,
// and a marker does not end the search as it does in getTypeMatch.
const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows, int atom)
{
    const AtomSignature& signature = signatures[atom];
    const auto found = std::find_if(rows.rbegin(), rows.rend(), [&](const TypePattern& row) {
        return mayMatch(signature, row) && matchApat(signatures, signature, row);
    });
    return found == rows.rend() ? nullptr : &*found;
}

const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows,
                             std::span<const RuleFilter> filters, std::span<const int> positions, int atom,
                             const AtomProfile& profile)
{
    const AtomSignature& signature = signatures[atom];
    FilterGate gate(signatures, signature, profile);
    // Walking the positions backwards makes the first hit the last match in list order.
    for (const int position : std::ranges::reverse_view(positions)) {
        const auto row = static_cast<std::size_t>(position);
        if (gate.admits(filters[row]) && matches(signatures, signature, rows[row]))
            return &rows[row];
    }
    return nullptr;
}

namespace {

/// The bytes of AtomProfile::tally.
enum class Tally { H, C, N, O, S, P, Halogen, NotHydrogen };

constexpr std::uint64_t one(Tally entry)
{
    // Each entry has a byte of its own, so adding these words counts eight things at once.
    return std::uint64_t{1} << (8 * static_cast<int>(entry));
}

/// The entries that count a neighbour of atomic number `z`.
constexpr std::uint64_t tallyOf(int z)
{
    using namespace element;
    // A carbon sets 1 in its own byte and 1 in the byte for atoms other than hydrogen. An element
    // without a byte of its own, a dummy included, still counts in the latter.
    std::uint64_t entries = z == H ? 0 : one(Tally::NotHydrogen);
    switch (z) {
    case H:
        return one(Tally::H);
    case C:
        return entries | one(Tally::C);
    case N:
        return entries | one(Tally::N);
    case O:
        return entries | one(Tally::O);
    case S:
        return entries | one(Tally::S);
    case P:
        return entries | one(Tally::P);
    default:
        return isOneOf(z, F, Cl, Br, I) ? entries | one(Tally::Halogen) : entries;
    }
}

// Built at compile time for the numbers 0 to 127, which spares the switch for each neighbour.
constexpr auto tallies = [] {
    std::array<std::uint64_t, 128> table{};
    for (int z = 0; z < std::ssize(table); ++z)
        table[static_cast<std::size_t>(z)] = tallyOf(z);
    return table;
}();

std::uint64_t tallyOfNeighbour(int z)
{
    // The cast turns a negative number into a very large one, so it misses the table and is worked
    // out directly.
    return static_cast<std::size_t>(z) < tallies.size() ? tallies[static_cast<std::size_t>(z)] : tallyOf(z);
}

/// The entries of which a neighbour that satisfies `spec` counts one at least: none where atoms of both
/// kinds may satisfy it.
constexpr std::uint64_t tallyNeeded(int spec)
{
    if (spec > 0)
        return tallyOf(spec);
    switch (spec) {
    case neighbour::notHydrogen:
    case neighbour::metal:
    case neighbour::electronegative:
        // These classes have no byte of their own, so the demand is the weaker one that a
        // non-hydrogen neighbour exists; the full test decides the rest.
        return one(Tally::NotHydrogen);
    case neighbour::halogen:
        return one(Tally::NotHydrogen) | one(Tally::Halogen);
    default:
        // Hydrogen may satisfy some of these codes, so any demand here could turn away a row that
        // fits.
        return 0;
    }
}

/// The type that a neighbour code asks for, or 0 for a code that asks for something else.
constexpr int typeNeeded(int spec)
{
    if (spec >= 0 || isOneOf(spec, neighbour::notHydrogen, neighbour::metal, neighbour::mmffElement,
                             neighbour::electronegative, neighbour::hydrogenOrCarbon, neighbour::halogen))
        return 0;
    return -spec;
}

constexpr std::uint64_t typeBit(int type)
{
    // Types that differ by a multiple of 64, such as 42 and 170, share a bit. That may let a row
    // through needlessly, but it cannot hide a type that is present.
    return std::uint64_t{1} << (static_cast<unsigned>(type) % 64);
}

constexpr std::uint64_t elementBit(int z)
{
    // Elements without a bit give 0 for both row and atom, so the mask makes no demand for them.
    return z > 0 && z <= lastMaskedElement ? std::uint64_t{1} << z : 0;
}

} // namespace

AtomProfile profileOf(Signatures signatures, const AtomSignature& atom)
{
    // Stand in for a group without neighbours, which groupsMatch accepts whatever the row's codes
    // say. An empty mask or a tally of zero would look like unmet demands; all bits set and 127 in
    // every byte do not.
    constexpr std::uint64_t untested = ~std::uint64_t{0}, anyTally = 0x7f7f7f7f7f7f7f7f;
    AtomProfile profile{.element = atom.element, .bondCount = atom.bondCount};
    ByBondKind<int> sizes{};
    for (const BondKind kind : bondKinds) {
        const NeighbourList& group = atom.groups[kind];
        sizes[kind] = group.size();
        if (group.empty()) {
            profile.elements[kind] = untested;
            profile.tally[kind] = anyTally;
            continue;
        }
        for (const int other : group) {
            const int z = signatures[other].element;
            profile.elements[kind] |= elementBit(z);
            profile.tally[kind] += tallyOfNeighbour(z);
        }
    }
    // Packed by the same function as the rows, so that the two words can be compared directly.
    profile.counts = packedCounts(atom.element, atom.bondCount, sizes);
    return profile;
}

// Kept apart from the profile because types change as typing goes on, while the profile is made
// from elements and bonds alone.
NeighbourTypes neighbourTypes(Signatures signatures, const AtomSignature& atom)
{
    NeighbourTypes types{};
    for (const BondKind kind : bondKinds)
        for (const int other : atom.groups[kind])
            types[kind] |= typeBit(signatures[other].type());
    return types;
}

bool readsTypes(const TypePattern& row)
{
    // Rows for any element are reported as type readers too, without a look at their codes; a yes
    // therefore does not prove that a type is read.
    if (row.element <= anyElement)
        return true;
    return std::ranges::any_of(row.groups, [](const NeighbourSpecs& group) {
        return std::ranges::any_of(group.codes, [](int spec) { return typeNeeded(spec) != 0; });
    });
}

// Condenses a row into conditions that each matching atom must meet. Whatever the full comparison
// skips or leaves open must be left open here too.
RuleFilter filterOf(const TypePattern& row)
{
    RuleFilter filter;
    if (row.element <= anyElement) {
        // Such a rule fits an atom by its type alone, or any atom whose bonds fit, or a dummy by its links.
        if (row.element < anyElement && !row.isMarker())
            filter.ownType = -row.element;
        // The lowest possible minimum, so the bond count turns no atom away from such a row.
        filter.minBondCount = std::numeric_limits<int>::min();
        return filter;
    }
    filter.exactCounts = row.bondCount >= 0;
    filter.counts = packedCounts(row);
    filter.element = row.element;
    // A row count of -2 becomes a minimum of 2. For an exact count the value is negative and asks
    // nothing; the exact word does that work.
    filter.minBondCount = -row.bondCount;
    // `matches` accepts such a row before it reaches the groups, so the filter must not test them
    // either.
    if (!filter.exactCounts && countsBondsOnly(row))
        return filter;
    for (const BondKind kind : bondKinds) {
        const NeighbourSpecs& specs = row.groups[kind];
        // Reads the same codes as matchBnds does: as many as the absolute count says, up to the
        // end mark. A code beyond them must not become a demand.
        const auto read =
            std::min<std::size_t>(static_cast<std::size_t>(std::abs(specs.count)), specs.codes.size());
        for (const int spec : std::span(specs.codes).first(read)) {
            if (spec == neighbour::endOfList)
                break;
            filter.elements[kind] |= elementBit(spec);
            // The element mask records that a carbon is wanted, the tally how many: two carbon
            // codes set one bit in the mask but add up to 2 in the carbon byte.
            filter.tally[kind] += tallyNeeded(spec);
            if (const int type = typeNeeded(spec))
                filter.types[kind] |= typeBit(type);
        }
        const unsigned bit = 1u << static_cast<unsigned>(kind);
        // Groups that ask for nothing stay unmarked. A group whose codes name types is marked
        // separately, which is what tells FilterGate to look up the neighbours' types.
        if (filter.elements[kind] != 0 || filter.tally[kind] != 0)
            filter.testedGroups |= bit;
        if (filter.types[kind] != 0)
            filter.typedGroups |= bit;
    }
    return filter;
}

} // namespace zq
