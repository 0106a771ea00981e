/*
 * Adds, changes and removes bonds in up to three places: the records, the per-atom lists that
 * index them, and the neighbour table. New bonds from the engine and from hosts meet in
 * addBondBetween, which writes the record first and the table second. The two may differ on
 * purpose: the table leaves out non-covalent bonds between real atoms and takes a transition-state
 * bond as a triple one. Host atoms are translated to our numbering first, and that numbering may
 * itself change before the first bond.
 */
#include "mechanics3/molecule/bonds.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/hints.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr int firstWedge = 11, lastWedge = 12;

/// The wedge bonds of a sketch, 11 and 12, are recorded as 21 and 22.
BondType recordedType(BondType type)
{
    constexpr int recordOffset = 10;
    return code(type) >= firstWedge && code(type) <= lastWedge ? BondType{code(type) + recordOffset} : type;
}

Status recordBond(Structure& structure, int a, int b, BondType type)
{
    if (structure.nbonds() >= structure.bondCapacity()) {
        ZQ_printf("Internal error: too many bonds (a)\n");
        return bondRecordsFull;
    }
    MmBond& bond = structure.bonds.emplace_back();
    bond.index = structure.nbonds() - 1;
    bond.atom1 = a;
    bond.atom2 = b;
    bond.type = recordedType(type);
    // Put in front, so that findBond meets the newest record of a pair first.
    structure.bondLists.addFirst(a, bond.index);
    structure.bondLists.addFirst(b, bond.index);
    return Status::Ok;
}

Status enterBond(Structure& structure, int a, int b, BondType type)
{
    const bool joinsDummy = structure.atomicNumbers[a] == 0 || structure.atomicNumbers[b] == 0;
    // Not an error: such a bond lives in the records alone. A bond to an atom with atomic number 0
    // enters the table whatever its type.
    if (!isCovalent(type) && !joinsDummy)
        return Status::Ok;
    if (type == BondType::TransitionState) {
        // The record already holds the transition-state type; the table gets a triple bond, and
        // the hints keep the difference.
        addHint(a, "TS", structure);
        addHint(b, "TS", structure);
        type = BondType::Triple;
    }
    return structure.bondTable.add(a, b, type);
}

/// For two different atoms of the molecule.
Status addBondBetween(MmMolecule& m, int a, int b, BondType type)
{
    if (isCovalent(type) && m.runFlags2.has(RunFlag2::ForceAromatic))
        type = BondType::Aromatic;

    m.ffStale = true;
    // The lower index goes first: atoms 7 and 3 are recorded as 3 and 7.
    const auto [first, second] = std::minmax(a, b);
    const Status recorded = recordBond(m, first, second, type);
    const Status entered = enterBond(m, first, second, type);
    // Both steps run whatever the first one answers. A table failure outranks full records, so
    // bondRecordsFull tells that the table step succeeded.
    return failed(entered) ? entered : recorded;
}

} // namespace

Status addBond(MmMolecule& m, int a, int b, BondType type)
{
    if (!m.hasAtom(a) || !m.hasAtom(b) || a == b)
        return badBondAtoms;
    return addBondBetween(m, a, b, type);
}

bool isHostBondType(BondType type)
{
    constexpr int pointLink = -100; // from an atom to one of the points that stand for its lone pairs
    const int given = code(type);
    // The recorded wedge types 21 and 22 are not accepted as input.
    return (given >= code(BondType::None) && given <= code(BondType::TransitionState)) ||
           (given >= firstWedge && given <= lastWedge) || given == pointLink;
}

bool acceptsHostBondType(BondType type)
{
    if (isHostBondType(type))
        return true;
    ZQ_printf("ERROR: bond type %d is not one of 0 to 6, 11, 12 or -100\n", code(type));
    return false;
}

Status addHostBond(MmMolecule& m, int hostA, int hostB, BondType type)
{
    if (!acceptsHostBondType(type))
        return Status::Failed;
    // An empty result is refused; noAtom marks an atom that was left out, whose bond is skipped
    // further down.
    std::optional<int> a = atomFromHost(m, hostA), b = atomFromHost(m, hostB);
    if (!a || !b || hostA == hostB)
        return badBondAtoms;
    // Moving atoms changes their indices, so it has to happen while no record refers to one, and
    // both atoms are looked up again afterwards.
    if (m.bonds.empty() && !m.frozenAtomsMoved && freezeRange(m.jobOpts, m.natoms()).size() > 0) {
        if (m.messageLevel() >= developerMessageLevel)
            ZQ_printf("DEBUG: calling remapFrozenAts from setMMbond\n");
        moveFrozenAtomsToEnd(m);
        a = atomFromHost(m, hostA);
        b = atomFromHost(m, hostB);
    }
    if (*a == noAtom || *b == noAtom)
        return Status::Ok;
    return *a == *b ? badBondAtoms : addBondBetween(m, *a, *b, type);
}

bool removeBond(MmMolecule& m, int a, int b)
{
    const bool removed = m.bondTable.remove(a, b);
    // A removal that finds nothing must not wipe out an earlier stale mark.
    m.ffStale = m.ffStale || removed;
    return removed;
}

bool changeBondType(MmMolecule& m, int a, int b, BondType type)
{
    const int bond = findBond(m, a, b);
    if (bond < 0)
        return false;
    m.ffStale = true;
    m.bonds[bond].type = type;
    return !failed(m.bondTable.add(a, b, type));
}

void clearBonds(MmMolecule& m)
{
    m.ffStale = true;
    // The lists hold indices into the records, so the two have to be emptied together.
    m.bonds.clear();
    m.bondLists.clear();
    m.bondTable.clear();
}

int findBond(const Structure& structure, int a, int b)
{
    // Only b is used as an index; a is merely compared and needs no check.
    if (structure.hasAtom(b))
        for (int bond : structure.bondLists[b])
            if (structure.bonds[bond].otherAtom(b) == a)
                return bond;
    return -1;
}

} // namespace zq
