/*
 * Answers questions about bonds and rings from elements, bond types and bond counts, and for
 * envelopes, ester torsions and linear centres also from the present coordinates. The bond tests
 * treat both ends alike, so the order in which a bond stores its atoms does not matter. Apart from
 * the size test, the ring questions concern ring[0], so the answer depends on which atom the ring
 * starts from. Nothing here changes the molecule.
 */
#include "mechanics3/conformer/bond_kinds.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

bool isTerminal(const Structure& structure, int atom, int element)
{
    return structure.atomicNumbers[atom] == element && bondCountOf(structure, atom) == 1;
}

/// The terminal atom X of partner-C(=X)-R, or noAtom if `carbon` is no such centre.
int acylTip(const Structure& structure, int carbon, int partner)
{
    // With `partner` left out, two others means that the carbon has exactly three bonds.
    std::vector<Neighbour> others = bondedTo(structure, carbon, partner);
    if (structure.atomicNumbers[carbon] != element::C || others.size() != 2)
        return noAtom;
    // Sorting lets one comparison cover both storage orders; it relies on Single ranking below
    // Double.
    std::ranges::sort(others, {}, &Neighbour::type);
    const bool acyl = others[0].type == BondType::Single && others[1].type == BondType::Double;
    return acyl && bondCountOf(structure, others[1].atom) == 1 ? others[1].atom : noAtom;
}

// Also true for an atom whose only bond is the one to `partner`, because all_of holds for an empty
// list. A caller that needs real hydrogens must check the bond count too, as isBondMethyl does.
bool bearsOnlyHydrogens(const Structure& structure, int atom, int partner)
{
    return std::ranges::all_of(bondedTo(structure, atom, partner), [&](Neighbour other) {
        return other.type == BondType::Single && structure.atomicNumbers[other.atom] == element::H;
    });
}

/// Whether the first atom stands out of a plane that the four atoms around it share.
bool isEnvelopeFlap(const Structure& structure, const ConformerRing& ring)
{
    const auto degrees = [&](int a, int b, int c, int d) {
        return std::abs(toDegrees(torsionOf(structure, ring[a], ring[b], ring[c], ring[d])));
    };
    // The first torsion leaves out ring[0] and must be nearly flat. In the other two ring[0] comes
    // last: it would give 180 degrees if it lay in that plane, so below 171 on both sides means
    // that it is more than 9 degrees out.
    return degrees(-2, -1, 1, 2) < 7.5 && degrees(-2, -1, 1, 0) < 171 && degrees(2, 1, -1, 0) < 171;
}

} // namespace

bool isSingleBond(const Structure& structure, int a, int b)
{
    const MmBond* bond = getBond(structure, a, b);
    return bond && bond->type == BondType::Single;
}

int isRingSmall(const MmMolecule&, const ConformerRing& ring)
{
    return ring.size() < 6;
}

int isRingLigand(const MmMolecule& m, const ConformerRing& ring)
{
    return m.atomicNumbers[ring[0]] == element::dummy;
}

int isRingRigid(const MmMolecule& m, const ConformerRing& ring)
{
    // A ring bond of ring[0] that is not single settles the answer before its neighbours are
    // looked at.
    if (!isSingleBond(m, ring[0], ring[-1]) || !isSingleBond(m, ring[0], ring[1]))
        return 1;
    const int kinks = !isSingleBond(m, ring[-1], ring[-2]) + !isSingleBond(m, ring[1], ring[2]);
    // The conditional takes the whole || expression as its test. The allylic carbon of cyclohexene
    // has kinks == 1 and gives 2, or 0 if it is the flap; with multiple bonds on both sides the
    // result is 3.
    return kinks == 0 || (ring.size() < largeRingSize && isEnvelopeFlap(m, ring)) ? 0 : kinks + 1;
}

int isRingMulti(const MmMolecule& m, const ConformerRing& ring)
{
    const std::optional<ConformerRings>& rings = moveListsOf(m).rings;
    // Both ring neighbours are passed over, so what counts is a further neighbour that lies in a
    // ring, whether through a link or a fusion. Without ring data the answer is 0.
    return rings && std::ranges::any_of(bondedTo(m, ring[0], ring[1]), [&](Neighbour other) {
               return other.atom != ring[-1] && rings->getRing(other.atom);
           });
}

int isBondLigand(const MmMolecule& m, const MmBond& bond)
{
    return isOneOf(element::dummy, m.atomicNumbers[bond.atom1], m.atomicNumbers[bond.atom2]);
}

int isBondTerminal(const MmMolecule& m, const MmBond& bond)
{
    return bondCountOf(m, bond.atom1) == 1 || bondCountOf(m, bond.atom2) == 1;
}

int isBondRigid(const MmMolecule&, const MmBond& bond)
{
    return bond.type != BondType::Single;
}

int isBondAmide(const MmMolecule& m, const MmBond& bond)
{
    const auto isHydrogenOrCarbon = [&](Neighbour other) {
        return other.type == BondType::Single &&
               (isTerminal(m, other.atom, element::H) || m.atomicNumbers[other.atom] == element::C);
    };
    return eitherWay(bond, [&](int carbon, int nitrogen) {
        if (m.atomicNumbers[nitrogen] != element::N)
            return false;
        const int tip = acylTip(m, carbon, nitrogen);
        const std::vector<Neighbour> others = bondedTo(m, nitrogen, carbon);
        // The nitrogen needs exactly three bonds. In N-methylacetamide the tip is O and the others
        // are H and CH3, so the bond counts; an N-O or N-N substituent rules it out.
        return tip != noAtom && isOneOf(m.atomicNumbers[tip], element::O, element::S) && others.size() == 2 &&
               std::ranges::all_of(others, isHydrogenOrCarbon);
    });
}

int isBondEster(const MmMolecule& m, const MmBond& bond, double* torsion)
{
    return eitherWay(bond, [&](int carbon, int oxygen) {
        if (m.atomicNumbers[oxygen] != element::O)
            return false;
        const int tip = acylTip(m, carbon, oxygen);
        const std::vector<Neighbour> rest = bondedTo(m, oxygen, carbon);
        // A hydrogen on the oxygen makes this an acid, not an ester. Unlike the amide test, a
        // sulfur tip is refused.
        if (tip == noAtom || m.atomicNumbers[tip] != element::O || rest.size() != 1 ||
            rest[0].type != BondType::Single || isTerminal(m, rest[0].atom, element::H))
            return false;
        // Written on a match only; otherwise the caller's value stays as it was. The size is near
        // 0 when R lies on the side of the C=O oxygen and near 180 when it lies opposite.
        if (torsion)
            *torsion = std::abs(toDegrees(torsionOf(m, tip, carbon, oxygen, rest[0].atom)));
        return true;
    });
}

int isBondxHn(const MmMolecule& m, const MmBond& bond)
{
    // A terminal end passes as well, having no other neighbour to fail the test.
    return eitherWay(bond, [&](int end, int partner) { return bearsOnlyHydrogens(m, end, partner); });
}

int isBondNitro(const MmMolecule& m, const MmBond& bond)
{
    int others = 0, oxygens = 0;
    for (int end : {bond.atom1, bond.atom2})
        if (m.atomicNumbers[end] == element::N)
            for (const Neighbour& other : bondedTo(m, end, bond.otherAtom(end))) {
                ++others;
                // Bond types are not looked at, so N(=O)=O and the charge-separated N(=O)-O both
                // give others == 2 and oxygens == 2.
                oxygens += isTerminal(m, other.atom, element::O);
            }
    return others == 2 && oxygens == 2;
}

int isBondMethyl(const MmMolecule& m, const MmBond& bond)
{
    return eitherWay(bond, [&](int end, int partner) {
        return m.atomicNumbers[end] == element::C && bondCountOf(m, end) == 4 &&
               bearsOnlyHydrogens(m, end, partner);
    });
}

bool isBondLinear(const Structure& structure, const MmBond& bond)
{
    constexpr double straightWithin = 0.05; // radians
    return eitherWay(bond, [&](int end, int) {
        if (bondCountOf(structure, end) != 2)
            return false;
        const std::vector<Neighbour> both = bondedTo(structure, end);
        const auto [low, high] = std::minmax(both[0].type, both[1].type);
        const bool sp = (low == BondType::Single && high == BondType::Triple) ||
                        (low == BondType::Double && high == BondType::Double);
        const std::vector<Vec3>& xyz = structure.xyz;
        // For carbon the bond types suffice, as in a nitrile or the middle of an allene, even if
        // the geometry is bent. Any other centre with two bonds must be within 0.05 radians, about
        // 3 degrees, of straight.
        return (sp && structure.atomicNumbers[end] == element::C) ||
               pi - bondAngle(xyz[both[0].atom], xyz[end], xyz[both[1].atom]) < straightWithin;
    });
}

} // namespace zq
