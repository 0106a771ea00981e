/*
 * Finds the handedness of atoms with four neighbours and the centres with three that can be
 * inverted, from bond lists and coordinates. getRS reduces an atom to the sign of a volume, and
 * createRS stores that for each atom in the molecule's move lists. isOopPossib rejects centres not
 * worth inverting, chooses the arm that swings and returns the four atoms with the centre third.
 * createOopRS gathers these as constraint records, keeping the atoms but not the moving side.
 */
#include "mechanics3/conformer/stereo.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/substituent_ranks.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <zqmin/engine.h>

namespace zq {
namespace {

/// The neighbours of an atom that has exactly `count`.
template <std::size_t count>
std::optional<std::array<int, count>> substituentsOf(const Structure& structure, int atom)
{
    if (structure.bondLists[atom].size() != count)
        return std::nullopt;
    std::array<int, count> atoms{};
    // The neighbours come in bond list order, and the arms built from them keep it.
    std::ranges::transform(structure.bondLists[atom], atoms.begin(),
                           [&](int bond) { return structure.bonds[bond].otherAtom(atom); });
    return atoms;
}

bool isPlanarCentre(const Structure& structure, int centre, const std::array<int, 3>& atoms)
{
    const auto angle = [&](int i, int j) {
        return bondAngle(structure.xyz[atoms[i]], structure.xyz[centre], structure.xyz[atoms[j]]);
    };
    // Three angles in a plane add up to 360 degrees. Three of 118 make 354, which is within 7 and
    // counts as planar; three tetrahedral ones make about 328 and do not.
    return std::abs(angle(0, 1) + angle(0, 2) + angle(1, 2) - twoPi) < toRadians(7);
}

/// One of the three bonds of a centre.
struct Arm {
    std::vector<int> side; ///< empty in a ring
    int ringSize = 0;      ///< of the smallest along it; 0 for none

    bool inRing() const { return ringSize > 0; }
};
using Arms = std::array<Arm, 3>;

Arms armsOf(const Structure& structure, int centre, const std::array<int, 3>& atoms)
{
    Arms arms;
    // Arm i belongs to neighbour i; isOopPossib relies on this when it uses an arm's index to swap
    // atoms.
    std::ranges::transform(atoms, arms.begin(), [&](int atom) {
        const std::optional<ConformerRing> ring = findBondRing(structure, centre, atom);
        return Arm{movingAtoms(structure, ConstraintKind::Distance, {centre, atom, noAtom, noAtom}).atoms,
                   ring ? ring->size() : 0};
    });
    return arms;
}

/// Whether an inversion is both possible and leads to another conformer.
bool isWorthInverting(const Structure& structure, int centre, std::array<int, 3> atoms, const Arms& arms,
                      int allowedHydrogens)
{
    constexpr int smallestPliableBridge = 7;
    const auto isHydrogen = [&](const Arm& arm) {
        // The side includes the neighbour itself, so a lone hydrogen has size 1, while a ring arm
        // is empty and cannot match.
        return arm.side.size() == 1 && structure.atomicNumbers[arm.side.front()] == element::H;
    };
    const auto inSmallRing = [](const Arm& arm) {
        return arm.inRing() && arm.ringSize < smallestPliableBridge;
    };
    // A centre with all three arms in rings below seven is held rigid by them. Ring sizes 6, 6 and
    // 6 are refused, 6, 6 and 8 are not.
    if (std::ranges::count_if(arms, isHydrogen) > allowedHydrogens || std::ranges::all_of(arms, inSmallRing))
        return false;
    // A ring gives the two sides a meaning of their own, so there the substituents need not
    // differ. An open centre needs the answer 3 from cmpAtoms, just as getRS needs 4.
    return std::ranges::any_of(arms, &Arm::inRing) || cmpAtoms(structure, atoms, {}, centre) == 3;
}

/// The one arm outside the rings, else the smallest.
std::size_t swingingArm(const Arms& arms)
{
    if (std::ranges::count_if(arms, &Arm::inRing) == 2)
        return std::ranges::find_if_not(arms, &Arm::inRing) - arms.begin();
    // Ring arms have empty sides and would win here, so the caller deals with centres wholly in
    // rings first. On a tie the first arm is taken.
    return std::ranges::min_element(arms, {}, [](const Arm& arm) { return arm.side.size(); }) - arms.begin();
}

} // namespace

int calcChirality(const Vec3& centre, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4)
{
    // The sign tells on which side of the plane p1, p2, p3 the direction from the centre to p4
    // points. With the centre at the origin, p1 (1,0,0), p2 (0,1,0), p3 (-1,-1,0) and p4 (0,0,1)
    // the volume is 3, so the answer is 1; swapping p2 and p3 gives -1.
    const double volume = dot(p4 - centre, cross(p2 - p1, p3 - p1));
    return (volume > 0) - (volume < 0);
}

RsCode getRS(const Structure& structure, int atom, RsMode mode)
{
    if (!hasBondLists(structure))
        return RsCode::Unknown;
    std::optional atoms = substituentsOf<4>(structure, atom);
    const auto elementOf = [&](int other) { return structure.atomicNumbers[other]; };
    // Two hydrogens are interchangeable, so no handedness is possible in either mode.
    if (!atoms || std::ranges::count(*atoms, element::H, elementOf) > 1)
        return RsCode::None;
    if (mode == RsMode::Ranked && cmpAtoms(structure, *atoms, {}, atom) != 4)
        return RsCode::None;

    const std::vector<Vec3>& xyz = structure.xyz;
    const auto [a, b, c, d] = *atoms;
    const int sign = calcChirality(xyz[atom], xyz[a], xyz[b], xyz[c], xyz[d]);
    // None also stands for a volume of exactly zero, while Unknown is kept for missing bond lists.
    return sign > 0 ? RsCode::Positive : sign < 0 ? RsCode::Negative : RsCode::None;
}

void createRS(MmMolecule& m, RsMode mode)
{
    std::vector<RsCode>& codes = moveListsOf(m).rsCodes;
    codes.resize(m.natoms());
    for (int atom = 0; atom < m.natoms(); ++atom)
        codes[atom] = getRS(m, atom, mode);
}

std::optional<PyramidalFlip> isOopPossib(const Structure& structure, int atom, OopMode mode)
{
    // The other modes skip both the planarity test and the test of worth, so there any atom with
    // three neighbours gets a flip.
    const bool strict = mode == OopMode::Strict || mode == OopMode::OneHydrogen;
    const std::optional substituents = substituentsOf<3>(structure, atom);
    if (!substituents || (strict && isPlanarCentre(structure, atom, *substituents)))
        return std::nullopt;
    const Arms arms = armsOf(structure, atom, *substituents);
    if (strict &&
        !isWorthInverting(structure, atom, *substituents, arms, mode == OopMode::OneHydrogen ? 1 : 0))
        return std::nullopt;

    std::array<int, 3> order = *substituents;
    // With all arms in rings no side can be carried along, so the centre itself is what moves.
    if (mode == OopMode::CentreAlone || std::ranges::all_of(arms, &Arm::inRing))
        return PyramidalFlip{{order[0], order[1], atom, order[2]}, {atom}};
    const std::size_t swinging = swingingArm(arms);
    // The swinging atom goes last and the centre third: with neighbours a, b, c and a swinging,
    // the flip reads c, b, centre, a.
    std::swap(order[swinging], order.back());
    return PyramidalFlip{{order[0], order[1], atom, order[2]}, arms[swinging].side};
}

MmConstraint oopRecord(const PyramidalFlip& flip, double goal)
{
    MmConstraint record;
    record.kind = ConstraintKind::SignedOutOfPlane;
    record.atoms = flip.atoms;
    record.goal = goal;
    return record;
}

int createOopRS(MmMolecule& m, OopMode mode)
{
    // On this early return the old records stay as they were; otherwise the list is rebuilt from
    // empty, and 0 means success, not a count.
    if (!hasBondLists(m))
        return missingStructure;
    std::vector<MmConstraint>& records = moveListsOf(m).oopRS;
    records.clear();
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (const std::optional<PyramidalFlip> flip = isOopPossib(m, atom, mode))
            records.push_back(oopRecord(*flip));
    return 0;
}

} // namespace zq

int calcChirality(const double* centre, const double* p1, const double* p2, const double* p3,
                  const double* p4)
{
    // Each pointer must lead to three doubles. The 0 given here looks the same as that of a flat
    // arrangement.
    if (!zq::allGiven(centre, p1, p2, p3, p4))
        return 0;
    const auto at = [](const double* p) { return zq::Vec3{p[0], p[1], p[2]}; };
    return zq::calcChirality(at(centre), at(p1), at(p2), at(p3), at(p4));
}
