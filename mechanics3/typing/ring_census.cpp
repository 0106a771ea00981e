/*
 * Walks the atoms of a ring once and adds up their charge, pi electrons, lone pairs and
 * coordination in one RingCensus. takeRingCensus passes the atoms that have a matched rule through
 * counting helpers that write to that shared record, and settles after the walk which atom gives
 * its lone pair. The counts rest on the types held at that moment, so a census does not follow
 * later retyping. Questions of flatness go through PlanarAtoms, which keeps its answers between
 * calls and leaves the geometry to armsInPlane.
 */
#include "mechanics3/typing/ring_census.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zq::mmff {
namespace {

using namespace element;

/// The valence of a type that has three or four, as the imidazolium nitrogen does.
constexpr int valenceThreeOrFour = 34;

bool hasPlanarBonds(const Typer& typer, int atom, double cosineOfTolerance)
{
    std::array<Vec3, 3> arms;
    std::size_t count = 0;
    for (const auto [other, type] : typer.bonds.neighbours(atom)) {
        if (!isCovalent(type) || typer.atoms[other].element == dummy)
            continue;
        // A fourth covalent neighbour rules the atom out before the array could overflow; fewer
        // than three fail at the return.
        if (count == arms.size())
            return false;
        arms[count++] = typer.input.xyz[other] - typer.input.xyz[atom];
    }
    return count == arms.size() && armsInPlane(arms, typer.options.planarityTolerance, cosineOfTolerance);
}

/// Whether a doubly bonded atom's p electron belongs to the ring: a bond that points out of it does not.
bool sharesDoubleBond(const Typer& typer, const Ring& ring, int index, PlanarAtoms& planar)
{
    const AtomSignature& atom = typer.atoms[index];
    if (typer.propsOf(index).arom || atom.doubles().size() != 1)
        return true;
    // The test above leaves exactly one double bond here, so entry 0 exists.
    if (!ring.contains(atom.doubles()[0]))
        return false;
    // A tolerance of 0 switches the planarity test off. An atom with two bonds is let through
    // because the test needs three arms and would refuse it.
    return typer.options.planarityTolerance == 0 || atom.bondCount == 2 || planar(typer, index);
}

void countPiElectrons(RingCensus& census, const Typer& typer, const Ring& ring, int atom, PlanarAtoms& planar)
{
    const TypeProps& props = typer.propsOf(atom);
    if (props.mltb == 2 && !sharesDoubleBond(typer, ring, atom, planar))
        --census.contin;
    else if (props.mltb >= 2 || props.arom || props.val == valenceThreeOrFour)
        ++census.nPiEs;
    // An aromatic atom has already counted once above, so one with a pi lone pair and a nonzero
    // `mltb` brings two electrons in all.
    census.nPiEs += props.pilp && props.mltb && props.arom;
    // This can cancel the decrement above: a three-bonded atom of valence 4 whose double bond
    // leaves the ring nets -1 + 1 = 0, and without this line's share it nets -1.
    census.contin += typer.atoms[atom].bondCount < props.val || props.arom || props.pilp;
}

// The two carbon types are tested first, so they set the flag and add nothing to `fcharg`.
// Computed charges enter as halves: two positive ones make +1.
void countCharge(RingCensus& census, int type, const TypeProps& props)
{
    if (isOneOf(type, ImidazoliumC, AmidiniumC))
        census.cation = true;
    else if (props.hasComputedCharge())
        census.fcharg += type == AzolideN ? -0.5 : 0.5;
    else
        census.fcharg += props.chrg;
    census.bridgingAtoms += props.chgMark == ChargeMark::Bridging;
}

void countLonePair(RingCensus& census, const AtomSignature& atom, const TypeProps& props, int position)
{
    const bool chalcogen = isOneOf(props.anum, O, S);
    const bool amine = props.anum == N && props.crd == 3 && atom.singles().size() == 3;
    if (amine || (props.crd == 2 && (chalcogen || atom.type() == AnionicN))) {
        ++census.nLps;
        // The last chalcogen wins, while a nitrogen is taken only if no atom is chosen yet. With N
        // at position 0 and O at 2 the choice ends at 2, and a further N at 3 leaves it there.
        // Position 0 counts as chosen, since the optional is tested for presence.
        if (chalcogen || !census.lonePairAtom)
            census.lonePairAtom = position;
    } else if (props.chgMark == ChargeMark::Plus || atom.type() == CarbanionC) {
        // A positively charged atom takes the position over without adding a lone pair; only the
        // carbanion adds one.
        census.nLps += atom.type() == CarbanionC;
        census.lonePairAtom = position;
    }
}

void countCoordination(RingCensus& census, const AtomSignature& atom, const TypeProps& props, int position)
{
    if (props.anum == C && props.crd == 3) {
        ++census.nc3;
        census.amidiniumCarbons += atom.name() == "CNN+";
    } else if (props.anum == N && props.crd == 2) {
        ++census.nn2;
    } else if (props.anum == N && props.crd == 3) {
        if (props.chgMark == ChargeMark::None && atom.type() != ImineOxideN) {
            ++census.nn3;
            census.lastN3 = position;
        }
        // Stands outside the neutral test, so charged nitrogens can set it too.
        census.usedN3 |= props.arom && (atom.singles().size() == 3 || atom.aromatics().size() == 2);
    }
}

bool hasAromaticRingBonds(const AtomSignature& atom, const Ring& ring)
{
    const NeighbourList& partners = atom.aromatics();
    // An atom where rings fuse may have three aromatic partners with any two in this ring, so all
    // three are looked at.
    const int looked = partners.size() == 3 ? 3 : std::min(partners.size(), 2);
    return std::count_if(partners.begin(), partners.begin() + looked,
                         [&](int other) { return ring.contains(other); }) >= 2;
}

} // namespace

bool armsInPlane(const std::array<Vec3, 3>& arms, double tolerance, double cosineOfTolerance)
{
    const auto [a, b, c] = arms;
    const auto bySumOfAngles = [&] {
        const double sum = toDegrees(angleBetween(a, b) + angleBetween(a, c) + angleBetween(b, c));
        return std::abs(sum - 360) <= tolerance;
    };
    // Each angle lies between 0 and 180 degrees, so a tolerance of a full turn takes any arms of finite
    // coordinates.
    constexpr double fullTurn = 360;
    const auto isFinite = [](Vec3 v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (tolerance >= fullTurn && isFinite(a) && isFinite(b) && isFinite(c))
        return true;
    // While each angle is at least 60 degrees the sum lies between 180 and 540 degrees, where it is within
    // `tolerance` of 360 exactly when its cosine is at least that of `tolerance`. That cosine follows from
    // the angles' cosines and sines without arctangents, to within 1e-6 (the sine of an angle near 180
    // degrees keeps only half its digits); the sum is found in full only where the two are closer.
    constexpr double tiny = degenerateLength * degenerateLength;
    constexpr double undecided = 1e-6, leastCosine = 0.5, largestTolerance = 90;
    const double aa = normSquared(a), bb = normSquared(b), cc = normSquared(c);
    // A cosine is the same for a tolerance and its negative, so only a positive one may take the
    // short way. The negated comparisons also send NaN to the full sum.
    if (!(tolerance > 0 && tolerance < largestTolerance) || aa < tiny || bb < tiny || cc < tiny)
        return bySumOfAngles();
    const double ab = dot(a, b) / std::sqrt(aa * bb), ac = dot(a, c) / std::sqrt(aa * cc),
                 bc = dot(b, c) / std::sqrt(bb * cc);
    if (!(ab <= leastCosine && ac <= leastCosine && bc <= leastCosine))
        return bySumOfAngles();
    // Rounding can push a cosine slightly past -1, and the clamp keeps the root from turning into
    // NaN.
    const auto sine = [](double cosine) { return std::sqrt(std::max(0.0, 1 - cosine * cosine)); };
    const double sab = sine(ab), sac = sine(ac), sbc = sine(bc);
    // The cosine of a sum of three angles, expanded. Three angles of 120 degrees give -0.125 + 3 *
    // 0.375 = 1, the cosine of 360; tetrahedral arms give 23/27, about 0.852, which a tolerance of
    // 10 degrees (cosine about 0.985) turns away.
    const double cosineOfSum = ab * ac * bc - ab * sac * sbc - sab * ac * sbc - sab * sac * bc;
    if (cosineOfSum > cosineOfTolerance + undecided)
        return true;
    if (cosineOfSum < cosineOfTolerance - undecided)
        return false;
    return bySumOfAngles();
}

bool PlanarAtoms::operator()(const Typer& typer, int atom)
{
    signed char& known = known_[static_cast<std::size_t>(atom)];
    if (known == unknown) {
        // The initial pair, 0 and 1, already agrees, so the cosine is computed only when the
        // option differs from the last one used.
        if (const double tolerance = typer.options.planarityTolerance; tolerance != tolerance_) {
            tolerance_ = tolerance;
            cosineOfTolerance_ = std::cos(toRadians(tolerance));
        }
        known = hasPlanarBonds(typer, atom, cosineOfTolerance_) ? 1 : 0;
    }
    return known == 1;
}

RingCensus takeRingCensus(const Typer& typer, const Ring& ring, PlanarAtoms& planar)
{
    RingCensus census{.size = ring.size()};
    int ligandPoint = -1;
    for (int position = 0; position < ring.size(); ++position) {
        const int index = ring.atoms[position];
        const AtomSignature& atom = typer.atoms[index];
        if (!atom.matched) {
            ZQ_printf("DEBUG: ring atom %d '%s' has empty pattern\n", index + 1, typer.label(index));
            continue;
        }
        if (!atom.ligands.empty()) {
            // Atoms on ligand points 7, 7, 7 give 3, and a following 9 starts again at 1.
            census.ligandRun = atom.ligands[0] == ligandPoint ? census.ligandRun + 1 : 1;
            ligandPoint = atom.ligands[0];
        }
        const TypeProps& props = typer.propsOf(index);
        countCharge(census, atom.type(), props);
        countPiElectrons(census, typer, ring, index, planar);
        countLonePair(census, atom, props, position);
        countCoordination(census, atom, props, position);
        census.delocA += hasAromaticRingBonds(atom, ring);
    }

    if (!census.lonePairAtom && census.nn3 == 1)
        census.lonePairAtom = census.lastN3;
    // With a cation and several neutral nitrogens no single atom is named as the giver, even if
    // the walk chose one.
    if (census.cation && census.nn3 >= 2)
        census.lonePairAtom.reset();
    return census;
}

void printRingCensus(const RingCensus& census, int number, const Ring& ring, const TypingInput& input)
{
    ZQ_printf("Ring %3d: rsize = %d\n", number, census.size);
    ZQ_printf("          contin= %d\n", census.contin);
    ZQ_printf("          delocA= %d\n", census.delocA);
    ZQ_printf("          nc3   = %d\n", census.nc3);
    ZQ_printf("          nn2   = %d\n", census.nn2);
    ZQ_printf("          nn3   = %d\n", census.nn3);
    ZQ_printf("          nLps  = %d\n", census.nLps);
    ZQ_printf("          nPiEs = %d\n", census.nPiEs);
    ZQ_printf("          fcharg= %f\n", census.fcharg);
    ZQ_printf("    carbocation?= %d\n", census.cation);
    // The census holds a position, so `ring` must be the one it was taken from.
    if (census.lonePairAtom)
        ZQ_printf("          LPatom= %4s\n", input.label(ring.atoms[*census.lonePairAtom]));
    if (census.usedN3)
        ZQ_printf("          usedN3\n");
}

} // namespace zq::mmff
