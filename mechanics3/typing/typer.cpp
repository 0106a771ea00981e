#include "mechanics3/typing/typer.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/coordination_class.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr TypePattern ligandPointRule(TypeName name, int hapticity)
{
    return TypePattern{name, dummyType, anyElement, 1}.singles(1, {neighbour::metal}).ligands(hapticity);
}

constexpr TypePattern dummyRules[] = {
    TypePattern{"Lig_", dummyType},
    ligandPointRule("Lge1", 1),
    ligandPointRule("Lge2", 2),
    ligandPointRule("Lge3", 3),
    ligandPointRule("Lge4", 4),
    ligandPointRule("Lge5", 5),
    ligandPointRule("Lge6", 6),
    ligandPointRule("Lge7", 7),
    ligandPointRule("Lge8", 8),
    TypePattern{"LP_", dummyType}.lonePairs(1),
    TypePattern{"LPq", dummyType}.lonePairs(-10),
    TypePattern{"LPq", dummyType}.lonePairs(-14),
};

bool isBridge(const AtomSignature& atom)
{
    if (atom.singles().size() != 2)
        return false;
    if (atom.element == element::C)
        return atom.bondCount == 3 && atom.triples().size() == 1;
    return atom.bondCount == 2 && (atom.element == element::H || isHalogen(atom.element));
}

LigandPoint ligandPointAt(int atom, const Typer& typer)
{
    constexpr std::size_t maxMembers = 30;
    LigandPoint point{.atom = atom};
    for (const auto [member, type] : typer.bonds.neighbours(atom)) {
        if (point.members.size() == maxMembers)
            ZQ_printf("WARNING: too many bonds to ligand point %s\n", typer.label(atom));
        else if (type == BondType::None)
            point.members.push_back(member);
    }
    return point;
}

/// All that rules which read no types see of an atom: its element and counts, its coordination class, and the
/// elements of its neighbours group by group, in order.
struct BondKey {
    std::uint64_t counts = 0;
    std::uint64_t neighbours = 0; ///< a byte each
    int coordClass = coordination::none;
    bool operator==(const BondKey&) const = default;
};

/// None for an atom with ligand points or lone pairs, or with more neighbours or larger atomic numbers than
/// the key holds.
std::optional<BondKey> bondKeyOf(std::span<const AtomSignature> atoms, const AtomSignature& atom,
                                 const AtomProfile& profile)
{
    constexpr int byteLimit = 255, keyBits = 64;
    if (!atom.ligands.empty() || !atom.lonePairs.empty() || atom.element < 0 || atom.element > byteLimit)
        return std::nullopt;
    BondKey key{.counts = profile.counts, .coordClass = atom.coordClass};
    int shift = 0;
    for (const NeighbourList& group : atom.groups)
        for (const int other : group) {
            const int z = atoms[other].element;
            if (shift == keyBits || z < 0 || z > byteLimit)
                return std::nullopt;
            key.neighbours |= std::uint64_t{static_cast<std::uint8_t>(z)} << shift;
            shift += 8;
        }
    return key;
}

struct BondedAlike {
    BondKey key;
    const TypePattern* row = nullptr;
};

} // namespace

constexpr std::span<const TypePattern> LigMap = dummyRules;

Typer::Typer(const TypingInput& molecule, const TypeTable& aProps, AtomTyping& typing)
    : input(molecule), options(molecule.options), result(typing), bonds(typing.bondTable)
{
    result = {.bondTable = molecule.bonds, .aProps = aProps};
}

Status Typer::buildSignatures()
{
    if (failed(setMapSignatures(input, bonds, atoms)))
        return Status::TypingFailed;
    profiles.assign(atoms.size(), std::nullopt);
    return Status::Ok;
}

Status Typer::addBridgedBonds(bool (*accepts)(int element))
{
    bool added = false;
    for (const AtomSignature& bridge : atoms) {
        if (!isBridge(bridge))
            continue;
        const int a = bridge.singles()[0], b = bridge.singles()[1];
        if (accepts(atoms[a].element) && accepts(atoms[b].element) && !bonds.bonded(a, b))
            added |= !failed(bonds.add(a, b, BondType::Single));
    }
    return added ? buildSignatures() : Status::Ok;
}

Status Typer::addEtaBonds(std::vector<LigandPoint>& ligandPoints)
{
    ligandPoints.clear();
    for (int atom = 0; atom < atomCount(); ++atom) {
        if (atoms[atom].element != element::dummy || atoms[atom].singles().empty())
            continue;
        const std::vector<int>& members = ligandPoints.emplace_back(ligandPointAt(atom, *this)).members;
        const BondType eta = etaBond(static_cast<int>(members.size()));
        for (int metal : atoms[atom].singles())
            for (int member : members)
                if (const Status status = bonds.add(metal, member, eta); failed(status)) {
                    ZQ_printf("Error adding ligand/eta bonds (ran out of space?)\n");
                    return status;
                }
    }
    return Status::Ok;
}

void Typer::applyElementRules(const RuleTable& table)
{
    for (int part = 0; part < RuleTable::partCount; ++part) {
        // Where the rules read no types, atoms bonded alike get the same rule.
        std::array<BondedAlike, 32> seen;
        std::size_t seenCount = 0;
        const bool byBonds = !table.readsTypes(part);
        for (int atom = 0; atom < atomCount(); ++atom) {
            if (!RuleTable::hasSections(atoms[atom].element))
                continue;
            const AtomProfile& summary = profile(atom);
            const auto candidates = table.sectionCandidates(part, summary);
            if (candidates.empty())
                continue;
            const std::optional<BondKey> key =
                byBonds ? bondKeyOf(atoms, atoms[atom], summary) : std::nullopt;
            const auto alike = std::span(seen).first(seenCount);
            const auto known = key ? std::ranges::find(alike, *key, &BondedAlike::key) : alike.end();
            const TypePattern* row = known != alike.end() ? known->row
                                                          : getTypeMatch(atoms, table.rows(), table.filters(),
                                                                         candidates, atom, summary);
            if (key && known == alike.end() && seenCount < seen.size())
                seen[seenCount++] = {*key, row};
            if (row)
                atoms[atom].matched = row;
        }
    }
}

void Typer::typeDummyAtoms()
{
    for (int atom = 0; atom < atomCount(); ++atom)
        if (atoms[atom].element == element::dummy)
            if (const TypePattern* row = bestRule(LigMap, atom))
                atoms[atom].matched = row;
}

int Typer::geometricClass(int atom) const
{
    std::array<Vec3, 10> vectors;
    std::size_t count = 0;
    for (const Neighbour& other : bonds.neighbours(atom))
        if (atoms[other.atom].element != element::dummy && count < vectors.size())
            vectors[count++] = input.xyz[other.atom] - input.xyz[atom];
    if (count == 4 && isOneOf(atoms[atom].element, element::Ge, element::Sn, element::Pb))
        return coordination::tetrahedral;
    return get_iax_hint(std::span(vectors).first(count));
}

Status Typer::giveXType(int atom, int hint)
{
    ++result.xTypedAtomCount;
    atoms[atom].matched = lastMatch(atoms, xTypeMap, atom);
    return atoms[atom].matched ? Status::Ok
                               : makeXtype(atoms, atom, input.xyz, xTypeMap, result.aProps, hint);
}

void Typer::storeTypes()
{
    result.atomTypes.resize(atoms.size());
    result.typeLabels.resize(atoms.size());
    for (std::size_t atom = 0; atom < atoms.size(); ++atom) {
        result.atomTypes[atom] = atoms[atom].type();
        result.typeLabels[atom] = atoms[atom].name();
    }
}

} // namespace zq
