// Gives a structure drawn with single bonds its double and triple bonds, by spreading each atom's free
// valence over its bonds: forced choices first, then choices guided by the rings.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/bonds.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/rings.hpp"

#include <zqmin/molecule.h>

#include <algorithm>
#include <span>
#include <vector>

namespace zq {
namespace {

constexpr Status alreadyHasMultipleBonds{2};
// Serves both as the limit of the ring search and as the ring size that alternateSixRing looks
// for.
constexpr int largestRing = 6;

/// Other elements take no multiple bonds.
int valenceOf(int z)
{
    if (isOneOf(z, 6, 14))
        return 4;
    if (isOneOf(z, 7, 15, 33))
        return 3;
    return isOneOf(z, 8, 16, 34, 52) ? 2 : 0;
}

class BondRaiser {
public:
    explicit BondRaiser(MmMolecule& molecule)
        : m(molecule), rings(find_rings(m.atomicNumbers, m.bondTable, largestRing)), settled(m.nbonds())
    {
        // Since the bonds are still single, the length of an atom's bond list is the valence it
        // has used. A carbon with three neighbours has 4 - 3 = 1 left, a nitrile carbon 4 - 2 = 2.
        // Elements of valence 0 end at zero or below, so their bonds do not become candidates.
        for (int atom = 0; atom < m.natoms(); ++atom)
            freeValence.push_back(valenceOf(m.atomicNumbers[atom]) -
                                  static_cast<int>(m.bondLists[atom].size()));
    }

    void run()
    {
        raiseWhere([&](int atom) { return m.bondLists[atom].size() == 1; });
        const auto hasNoChoice = [&](int atom) { return candidatesAt(atom).size() == 1; };
        // The `||` tries a guess only when no forced bond is left, and after one guess the loop
        // returns to the forced ones. A round that reports success has settled at least one open
        // bond, so the loop ends.
        while (raiseWhere(hasNoChoice) || chooseOneOfTwo() || alternateSixRing()) {
        }
    }

private:
    bool isCandidate(int bond) const
    {
        // A negative index is allowed and means no bond; alternateSixRing passes on the result of
        // findBond unchecked.
        return bond >= 0 && !settled[bond] && freeValence[m.bonds[bond].atom1] > 0 &&
               freeValence[m.bonds[bond].atom2] > 0;
    }

    std::vector<int> candidatesAt(int atom) const
    {
        const std::span<const int> list = m.bondLists[atom];
        std::vector<int> bonds(list.begin(), list.end());
        std::erase_if(bonds, [&](int bond) { return !isCandidate(bond); });
        return bonds;
    }

    void incrementBond(int bond)
    {
        const int a = m.bonds[bond].atom1, b = m.bonds[bond].atom2;
        // A triple bond needs exactly two free valences at both ends, as in a nitrile. In O=C=O
        // the carbon has two but each oxygen one, so the two bonds are raised by one each, in
        // turn.
        const int raise = freeValence[a] == 2 && freeValence[b] == 2 ? 2 : 1;
        freeValence[a] -= raise;
        freeValence[b] -= raise;
        settled[bond] = true;
        changeBondType(m, a, b, BondType{code(BondType::Single) + raise});
    }

    // Closes the atom's bonds to further change: those not raised so far stay single.
    void settleBondsAt(int atom)
    {
        for (int bond : m.bondLists[atom])
            settled[bond] = true;
    }

    template <class Forced>
    bool raiseWhere(Forced isForced)
    {
        bool raised = false;
        for (const MmBond& bond : m.bonds) {
            // The test runs afresh for each bond, so a bond raised earlier in this pass can
            // already have forced or ruled out this one.
            if (isCandidate(bond.index) && (isForced(bond.atom1) || isForced(bond.atom2))) {
                incrementBond(bond.index);
                raised = true;
            }
        }
        return raised;
    }

    bool isFiveRingBond(int a, int b) const
    {
        const auto holdsBoth = [&](int index) { return rings.rings[index].contains(b); };
        const auto smallest = std::ranges::find_if(rings.ringsOfAtom[a], holdsBoth);
        // The bond test is needed because the caller passes one end from each of two bonds, and
        // those atoms need not be bonded to each other.
        return m.bondTable.bonded(a, b) && smallest != rings.ringsOfAtom[a].end() &&
               rings.rings[*smallest].size() == 5;
    }

    bool chooseOneOfTwo()
    {
        for (int atom = 0; atom < m.natoms(); ++atom) {
            const std::vector<int> two = candidatesAt(atom);
            if (two.size() != 2)
                continue;
            const MmBond &first = m.bonds[two[0]], &last = m.bonds[two[1]];
            const MmBond& chosen = isFiveRingBond(first.atom1, last.atom2) ? last : first;
            incrementBond(chosen.index);
            settleBondsAt(chosen.atom1);
            settleBondsAt(chosen.atom2);
            // One choice per call, so that its consequences are drawn before the next. In benzene,
            // raising 0-1 leaves atom 2 with the single candidate 2-3, and 4-5 follows in the same
            // way.
            return true;
        }
        return false;
    }

    bool alternateSixRing()
    {
        for (int atom = 0; atom < m.natoms(); ++atom) {
            const Ring* ring =
                candidatesAt(atom).size() == 3 ? rings.ringThrough(atom, largestRing) : nullptr;
            if (!ring)
                continue;
            // Raises the bonds at places 0-1, 2-3 and 4-5 of the ring, passing over those that are
            // not candidates. Settling the members afterwards keeps the bonds that leave the ring
            // from being raised later.
            for (int place = 0; place < ring->size(); place += 2)
                if (const int bond = findBond(m, ring->atoms[place], ring->atoms[place + 1]);
                    isCandidate(bond))
                    incrementBond(bond);
            for (int member : ring->atoms)
                settleBondsAt(member);
            return true;
        }
        return false;
    }

    MmMolecule& m;
    RingDS rings;
    std::vector<int> freeValence; ///< by atom
    std::vector<bool> settled;    ///< by bond
};

Status assignMultipleBonds(MmMolecule& m, int* bondTypes)
{
    // Filled before the check below, so a caller whose molecule is refused still gets defined
    // values. The molecule itself is left as it was in that case.
    if (bondTypes)
        std::fill_n(bondTypes, m.nbonds(), code(BondType::Single));
    if (std::ranges::count(m.bonds, BondType::Single, &MmBond::type) != m.nbonds()) {
        ZQ_printf("Inconsitency in drawing double bonds.  double allready exsist?\n");
        return alreadyHasMultipleBonds;
    }
    BondRaiser(m).run();
    if (bondTypes)
        std::ranges::transform(m.bonds, bondTypes, [](const MmBond& bond) { return code(bond.type); });
    return Status::Ok;
}

} // namespace
} // namespace zq

int generateMultiBonds(MmMolecule* m, int* bondTypes)
{
    return zq::guarded(m, [&] { return zq::assignMultipleBonds(*m, bondTypes); });
}
