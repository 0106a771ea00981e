/*
 * Carries one molecule through the phases of typing. The constructor prepares an empty result with
 * the host's bonds, and buildSignatures must succeed before any phase that looks at the atoms.
 * Matching phases point each atom's `matched` at a rule, a later match replacing an earlier one,
 * and storeTypes finally copies types and labels into the result. Phases that add bonds change the
 * bond table at once, but the signatures see it only after they are rebuilt.
 */
#include "mechanics3/typing/typer.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "mechanics3/typing/coordination_class.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zq {
namespace {

// Lge5, for example, asks for a single bond to a metal and five links to ligand atoms, whose
// elements are left open.
constexpr TypePattern ligandPointRule(TypeName name, int hapticity)
{
    return TypePattern{name, dummyType, anyElement, 1}.singles(1, {neighbour::metal}).ligands(hapticity);
}

// All rows have equal priority, so the last that fits wins and the order matters. The bare Lig_
// tests no links and stands first as the fallback, and the LPq rows follow LP_ so that they
// replace it for atoms with 10 or 14 lone pairs.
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

// A carbon needs two single bonds and one triple bond, as in a carbonyl between two metals. A
// hydrogen or halogen needs two single bonds and nothing else.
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
    // Only neighbours joined by a link of type None are members, which leaves out the metal, as it
    // has a real bond to the point. Beyond 30 members the rest are dropped with a warning.
    for (const auto [member, type] : typer.bonds.neighbours(atom)) {
        if (point.members.size() == maxMembers)
            ZQ_printf("WARNING: too many bonds to ligand point %s\n", typer.label(atom));
        else if (type == BondType::None)
            point.members.push_back(member);
    }
    return point;
}

/// The room of a typer's lists by atom, which the thread's next typer takes. Kept only for a molecule of up
/// to `keptAtoms`.
struct TyperRoom {
    static constexpr std::size_t keptAtoms = 256;
    std::vector<AtomSignature> atoms;
    std::vector<std::optional<AtomProfile>> profiles;
    std::vector<BondedKey> bondedKeys;
};

/// None once the thread has begun to destroy what it keeps.
TyperRoom* roomOfThread()
{
    // This test must come before the thread_local is touched, since a typer may still be destroyed
    // while the thread is ending, after the kept room has gone.
    if (threadKeepsGone)
        return nullptr;
    thread_local KeptByThread<TyperRoom> room;
    return &room;
}

} // namespace

// The header's extern declaration gives this constant external linkage, which constexpr alone
// would not.
constexpr std::span<const TypePattern> LigMap = dummyRules;

Typer::Typer(const TypingInput& molecule, const TypeTable& aProps, AtomTyping& typing)
    : input(molecule), options(molecule.options), result(typing), bonds(typing.bondTable)
{
    // The result is as a new one, but for the room of its buffers, which a record takes from the thread's
    // last one.
    AtomTyping fresh{.aProps = aProps};
    takeEmptied(fresh.atomTypes, result.atomTypes);
    takeEmptied(fresh.typeLabels, result.typeLabels);
    takeEmptied(fresh.formalCharges, result.formalCharges);
    takeEmptied(fresh.kekuleCharges, result.kekuleCharges);
    takeEmptied(fresh.xClasses, result.xClasses);
    // When the molecule's bonds are the result's own table, moving it away would empty the source
    // of the copy below. Otherwise the move only hands over its buffers for reuse.
    if (&molecule.bonds != &result.bondTable)
        fresh.bondTable = std::move(result.bondTable);
    fresh.bondTable = molecule.bonds;
    // `bonds` refers to the member inside the result, so it stays valid through this assignment
    // and sees the new table.
    result = std::move(fresh);
    if (TyperRoom* room = roomOfThread()) {
        takeEmptied(atoms, room->atoms);
        takeEmptied(profiles, room->profiles);
        takeEmptied(bondedKeys, room->bondedKeys);
    }
}

Typer::~Typer()
{
    TyperRoom* room = roomOfThread();
    // The lists of a molecule of 257 atoms or more are freed with the typer, so one large molecule
    // does not hold memory for the rest of the thread's life.
    if (!room || atoms.size() > TyperRoom::keptAtoms)
        return;
    keepLarger(room->atoms, atoms);
    keepLarger(room->profiles, profiles);
    keepLarger(room->bondedKeys, bondedKeys);
}

Status Typer::buildSignatures()
{
    if (failed(setMapSignatures(input, bonds, atoms)))
        return Status::TypingFailed;
    // Both lists are filled lazily from `atoms`, so they must be emptied whenever the signatures
    // change, or old profiles and keys would be matched. This also gives them one slot for each
    // atom.
    profiles.assign(atoms.size(), std::nullopt);
    bondedKeys.assign(atoms.size(), BondedKey{});
    return Status::Ok;
}

Status Typer::addBridgedBonds(bool (*accepts)(int element))
{
    bool added = false;
    // Bridges are judged by the signatures from before the loop, while bonded() asks the live
    // table. Two hydrogens that bridge the same pair of atoms therefore add just one bond.
    for (const AtomSignature& bridge : atoms) {
        if (!isBridge(bridge))
            continue;
        const int a = bridge.singles()[0], b = bridge.singles()[1];
        if (accepts(atoms[a].element) && accepts(atoms[b].element) && !bonds.bonded(a, b))
            added |= !failed(bonds.add(a, b, BondType::Single));
    }
    // Rebuilding waits until the loop is over because it refills the list being walked.
    return added ? buildSignatures() : Status::Ok;
}

// A point with one metal and five members adds five bonds, all of the kind etaBond gives for 5.
// The signatures are not rebuilt here, so the caller must do that before matching against the new
// bonds. If a bond cannot be added, those before it stay.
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
        // Where the rules read no types, the types are left out of the atoms' keys.
        const bool withTypes = table.readsTypes(part);
        for (int atom = 0; atom < atomCount(); ++atom) {
            if (!RuleTable::hasSections(atoms[atom].element))
                continue;
            // The key is made inside the atom loop because, with types in it, it must reflect the
            // matches that earlier atoms got in this same pass.
            const RuleKey key = keyOf(atom, table.stamp(), part, withTypes);
            const TypePattern* row = memoised(memo, table.rows(), key, [&]() -> const TypePattern* {
                const AtomProfile& summary = profile(atom);
                const auto candidates = table.sectionCandidates(part, summary);
                if (candidates.empty())
                    return nullptr;
                return getTypeMatch(atoms, table.rows(), table.filters(), candidates, atom, summary);
            });
            // Without a match in this part, the atom keeps the one from an earlier part.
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
    // Four neighbours around these elements count as tetrahedral whatever the measured angles are.
    // Dummy atoms have been left out of the count, and at most ten neighbours are used.
    if (count == 4 && isOneOf(atoms[atom].element, element::Ge, element::Sn, element::Pb))
        return coordination::tetrahedral;
    return get_iax_hint(std::span(vectors).first(count));
}

Status Typer::giveXType(int atom, int hint)
{
    ++result.xTypedAtomCount;
    // Earlier X types are tried first, so atoms with like surroundings share one type. If none
    // fits, makeXtype sets the match itself; the counter above rises in either case.
    atoms[atom].matched = lastMatch(atoms, xTypeMap, atom);
    return atoms[atom].matched ? Status::Ok
                               : makeXtype(atoms, atom, input.xyz, xTypeMap, result.aProps, hint);
}

// Must run while the typer exists, because the atoms and the rows of new X types belong to it.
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
