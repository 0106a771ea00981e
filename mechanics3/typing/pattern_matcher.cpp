#include "mechanics3/typing/pattern_matcher.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>

namespace zq {
namespace {

using namespace element;

/// A wedge says how a single bond is drawn, not what it is.
std::optional<BondKind> kindOf(BondType type)
{
    constexpr BondType firstWedge{10};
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
    if (kind == BondKind::Quad && !atom.ligands.empty()) {
        ZQ_printf("!!Warning, Atom %s has quad bond & ligand points\n", label);
        return false;
    }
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

/// False when the group's first code is an element that none of its atoms has. That code may take any of
/// them, so matchBnds() would turn the group away as well; most rules that fail do so here, without its call.
bool firstCodeMayFit(const NeighbourSpecs& specs, std::uint64_t elements)
{
    const int first = specs.codes[0];
    return specs.count == 0 || first <= 0 || first > lastMaskedElement || ((elements >> first) & 1) != 0;
}

/// `elements` may be null, and then every group is tested in full.
[[gnu::always_inline]] inline bool groupsMatch(Signatures signatures, const AtomSignature& atom,
                                               const TypePattern& row, const GroupElements* elements)
{
    return std::ranges::all_of(bondKinds, [&](BondKind kind) {
        const NeighbourSpecs& specs = row.groups[kind];
        const NeighbourList& group = atom.groups[kind];
        return group.empty() || ((!elements || firstCodeMayFit(specs, (*elements)[kind])) &&
                                 matchBnds(signatures, group, specs.count, specs.codes));
    });
}

bool ligandsMatch(Signatures signatures, const AtomSignature& atom, const TypePattern& row)
{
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
    return atom.lonePairs.size() == 1 && signatures[atom.lonePairs[0]].lonePairs.size() == -row.lonePairCount;
}

} // namespace

GroupElements groupElements(Signatures signatures, const AtomSignature& atom)
{
    GroupElements elements{};
    for (const BondKind kind : bondKinds)
        for (const int other : atom.groups[kind]) {
            const int z = signatures[other].element;
            if (z > 0 && z <= lastMaskedElement)
                elements[kind] |= std::uint64_t{1} << z;
        }
    return elements;
}

Status setMapSignatures(const TypingInput& input, const BondTable& bonds,
                        std::vector<AtomSignature>& signatures)
{
    const bool dump = input.options.dumps();
    signatures.assign(input.elements.size(), {});
    if (dump)
        ZQ_printf("Dumping Bonding Table\n");
    for (int atom = 0; atom < input.atomCount(); ++atom) {
        if (dump)
            ZQ_printf(" Atom %-5s : ", input.label(atom));
        if (!fillSignature(input, bonds, atom, signatures[atom]))
            return Status::Failed;
        if (dump)
            ZQ_printf("\n");
    }
    return Status::Ok;
}

bool matchBnds(Signatures signatures, const NeighbourList& neighbours, int specCount,
               std::span<const int> codes)
{
    if (specCount < 0 ? neighbours.size() + specCount < 0 : neighbours.size() != specCount)
        return false;

    unsigned free = (1u << neighbours.size()) - 1;
    for (int spec : codes.first(std::abs(specCount))) {
        if (spec == neighbour::endOfList)
            break;
        unsigned untried = free;
        while (untried && !satisfies(signatures[neighbours[std::countr_zero(untried)]], spec)) {
            if (spec == neighbour::mmffElement)
                return false;
            untried &= untried - 1;
        }
        if (!untried)
            return false;
        free ^= 1u << std::countr_zero(untried);
    }
    return true;
}

namespace {

/// The whole test of a rule, kept inline in the loops over many rules.
[[gnu::always_inline]] inline bool matches(Signatures signatures, const AtomSignature& atom,
                                           const TypePattern& row, const GroupElements* elements = nullptr)
{
    if (!mayMatch(atom, row))
        return false;
    if (row.element < 0)
        return true;
    if (row.element == anyElement && row.bondCount == 0 && row.lonePairCount == 0 && row.ligandCount != 0)
        return true;

    if (row.bondCount >= 0 ? !hasExactCounts(atom, row) : atom.bondCount + row.bondCount < 0)
        return false;
    if (row.bondCount < 0 && countsBondsOnly(row))
        return true;
    return groupsMatch(signatures, atom, row, elements) && ligandsMatch(signatures, atom, row) &&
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
                                         const TypePattern& row, const TypePattern*& best,
                                         const GroupElements* elements = nullptr)
{
    if (!matches(signatures, signature, row, elements))
        return;
    const bool vetoes = row.type <= 0 && !(row.type == dummyType && signature.element == dummy);
    if (vetoes)
        best = nullptr;
    else if (!best || row.priority >= best->priority)
        best = &row;
}

} // namespace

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

const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const int> positions, int atom)
{
    const TypePattern* best = nullptr;
    for (const int position : positions)
        weigh(signatures, signatures[atom], rows[static_cast<std::size_t>(position)], best);
    return best;
}

const TypePattern* getTypeMatch(Signatures signatures, std::span<const TypePattern> rows,
                                std::span<const int> positions, int atom, const GroupElements& elements)
{
    const TypePattern* best = nullptr;
    for (const int position : positions)
        weigh(signatures, signatures[atom], rows[static_cast<std::size_t>(position)], best, &elements);
    return best;
}

const TypePattern* lastMatch(Signatures signatures, std::span<const TypePattern> rows, int atom)
{
    const AtomSignature& signature = signatures[atom];
    const auto found = std::find_if(rows.rbegin(), rows.rend(), [&](const TypePattern& row) {
        return mayMatch(signature, row) && matchApat(signatures, signature, row);
    });
    return found == rows.rend() ? nullptr : &*found;
}

} // namespace zq
