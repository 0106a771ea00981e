/*
 * Goes through the atoms once and, for each with atomic number 0, tallies its bonds to decide
 * whether it stays a point, is refused or is given an element. Elements are written as the loop
 * proceeds, so a dummy bonded to an earlier one sees the element already given, while a later
 * partner still counts as 0.
 */
#include "mechanics3/keywords/dummy_atoms.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"

namespace zq {
namespace {

constexpr int hydrogen = 1, carbon = 6, nitrogen = 7, oxygen = 8, chlorine = 17, argon = 18, zirconium = 40,
              lead = 82;

/// Ties a point to an atom without making it part of the molecule.
constexpr BondType anchorBond{-100};

// Each bond falls into exactly one class, so total is the sum of links, anchors and ordinary.
struct DummyBonds {
    int total = 0;
    int links = 0; ///< to the atoms that a ligand point stands for
    int anchors = 0;
    int ordinary = 0;
    double orderSum = 0; ///< of the ordinary ones
    Neighbour last;      ///< likewise

    DummyBonds(const BondTable& table, int atom)
    {
        for (const Neighbour& bond : table.neighbours(atom)) {
            ++total;
            if (bond.type == BondType::None) {
                ++links;
            } else if (bond.type == anchorBond) {
                ++anchors;
            } else {
                ++ordinary;
                orderSum += bond.type == BondType::Aromatic ? 0.5 : code(bond.type);
                last = bond;
            }
        }
    }

    bool markAPoint() const
    {
        // The count is tested first because last is set only by an ordinary bond.
        const bool ligandPoint = ordinary == 1 && last.type == BondType::Single && links >= 2 && anchors == 0;
        return ligandPoint || (total == 1 && anchors == 1);
    }
};

int terminalElement(BondType type, int partnerElement)
{
    switch (type) {
    case BondType::Single:
        // A single bond to carbon (6) gives hydrogen, one to iron (26) chlorine.
        return partnerElement < argon ? hydrogen : chlorine;
    case BondType::Double:
    case BondType::Aromatic:
        return oxygen;
    case BondType::Triple:
        return nitrogen;
    case BondType::Quadruple:
        return lead;
    default:
        return hydrogen;
    }
}

int standInElement(const Atoms& atoms, const DummyBonds& bonds)
{
    // Also true without any bonds, as 0 equals 0.
    if (bonds.total == bonds.links)
        return argon;
    // A sole link was caught above and a sole anchor by markAPoint, so this bond is ordinary and
    // last describes it.
    if (bonds.total == 1 && isCovalent(bonds.last.type) && atoms.hasAtom(bonds.last.atom))
        return terminalElement(bonds.last.type, atoms.atomicNumbers[bonds.last.atom]);
    if (bonds.ordinary >= 4)
        return zirconium;
    // Comes before the choice by count: bonds of order 1, 1 and 2 give carbon, not nitrogen. Four
    // or more bonds never get here.
    if (bonds.orderSum == 4)
        return carbon;
    return bonds.ordinary == 3 ? nitrogen : bonds.ordinary == 2 ? oxygen : chlorine;
}

void reportForbiddenDummy(const Atoms& atoms, int atom)
{
    if (atoms.labels[atom].empty())
        ZQ_printf(" Error: Dummy Atom (%d) not allowed\n", toHostId(atom));
    else
        ZQ_printf(" Error: Dummy Atom '%s' (%d) not allowed\n", atoms.labels[atom].c_str(), toHostId(atom));
}

} // namespace

Status replaceDummyAtoms(MmMolecule& m)
{
    for (int atom = 0; atom < m.natoms(); ++atom) {
        if (m.atomicNumbers[atom] != 0)
            continue;
        const DummyBonds bonds(m.bondTable, atom);
        if (bonds.markAPoint())
            continue;
        if (m.givenAtomicNumbers.empty())
            m.givenAtomicNumbers = m.atomicNumbers;
        if (!m.runFlags.has(RunFlag::Extend)) {
            reportForbiddenDummy(m, atom);
            return Status::Failed;
        }
        m.atomicNumbers[atom] = standInElement(m, bonds);
    }
    return Status::Ok;
}

} // namespace zq
