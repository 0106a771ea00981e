/*
 * Moves parts of a molecule as rigid bodies, with the part given in one of two ways. Callers of
 * rotateGeom and rotateVec mark it in AtomFlags, made by initAtomFlags with its barriers and then
 * spread along the bonds by buildAtomFlags. The other moves take a list of atoms, which
 * testConOrder picks as the lighter side free of frozen atoms and which rotateBond keeps in the
 * bond. The coordinates are changed in place. Two further routines disturb a structure slightly,
 * one to break its symmetry and one to twist flat bonds.
 */
#include "mechanics3/conformer/geometry_moves.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "property/auxil/symmetry_operations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

using namespace zq;

namespace zq {
namespace {

/// The unit vector, rid of components that are only noise; none for a vector too short to point anywhere.
std::optional<Vec3> cleanAxis(Vec3 along)
{
    // The limit is on the square, so it turns away vectors shorter than 1e-5, whose direction
    // would be mostly rounding error.
    if (normSquared(along) < 1e-10)
        return std::nullopt;
    Vec3 axis = normalized(along);
    // Drops components below 1e-6 in size: (1, 1e-7, 0) becomes (1, 0, 0). The second
    // normalization makes up for the length lost.
    for (int k = 0; k < 3; ++k)
        if (square(axis[k]) < 1e-12)
            axis[k] = 0;
    return normalized(axis);
}

void turnAtoms(std::span<Vec3> xyz, std::span<const int> atoms, Vec3 pivot, Vec3 along, double angle)
{
    const std::optional<Vec3> axis = cleanAxis(along);
    if (!axis)
        return;
    const Mat3 rotation = rotationAbout(*axis, angle);
    for (int atom : atoms)
        xyz[atom] = rotatedAround(xyz[atom], pivot, rotation);
}

// Any point of the axis would serve as pivot. The two bond atoms lie on the axis, so they stay in
// place even if the list holds them.
void turnAboutBond(std::span<Vec3> xyz, std::span<const int> atoms, int from, int to, double angle)
{
    turnAtoms(xyz, atoms, (xyz[from] + xyz[to]) / 2, xyz[to] - xyz[from], angle);
}

/// The far side of the coordinate; empty if it is joined to the near side or holds a frozen atom.
std::vector<int> movableSide(const MmMolecule& m, ConstraintKind kind, const std::array<int, 4>& atoms)
{
    std::vector<int> side = movingAtoms(m, kind, atoms).atoms;
    const auto isFrozen = [&](int atom) { return m.movable[atom] == frozenAtom; };
    if (m.runFlags.has(RunFlag::Frozen) && std::ranges::any_of(side, isFrozen))
        side.clear();
    return side;
}

/// Whether `side` is the one to move rather than `other`; an empty side cannot.
bool isLighter(const std::vector<int>& side, const std::vector<int>& other)
{
    // Equal sizes answer false, so callers keep the side they already have.
    return !side.empty() && (other.empty() || side.size() < other.size());
}

/// Takes the centre through the plane of its substituents.
void pushCentreThrough(std::span<Vec3> xyz, const PyramidalFlip& flip, double torsion)
{
    const auto [a, b, centre, d] = flip.atoms;
    const Vec3 normal = directionOf(cross(xyz[d] - xyz[a], xyz[b] - xyz[a]));
    const Vec3 middle = (xyz[a] + xyz[b]) / 2;
    // The centre's distance from the line through `middle` and d, a line within the plane of a, b
    // and d. Moving by twice this height mirrors the centre: from 0.4 above to 0.4 below. The sign
    // of the torsion tells on which side of the normal it starts.
    const double height = distance(middle, xyz[centre]) * std::sin(bondAngle(xyz[d], middle, xyz[centre]));
    xyz[centre] -= 2 * (torsion >= 0 ? height : -height) * normal;
}

/// The two other neighbours of a trigonal atom.
std::array<int, 2> wingsOf(const BondTable& table, int atom, int partner)
{
    const std::span<const Neighbour> row = table.neighbours(atom);
    // Wherever the partner stands among the first two places, the third neighbour takes its place:
    // a row {partner, x, y} gives y and x. The atom must have exactly three neighbours, which
    // breakFlatBonds has checked.
    const auto wing = [&](int place) { return row[row[place].atom == partner ? 2 : place].atom; };
    return {wing(0), wing(1)};
}

bool twistIfFlat(const Structure& structure, std::span<Vec3> xyz, int a, int b)
{
    constexpr double flatLimit = toRadians(0.5), nudge = toRadians(1);
    constexpr std::size_t tooManyToMove = 30;
    const std::array wingsA = wingsOf(structure.bondTable, a, b), wingsB = wingsOf(structure.bondTable, b, a);
    for (int first : wingsA)
        for (int last : wingsB)
            if (twistOf(dihedralAngle(xyz[first], xyz[a], xyz[b], xyz[last])) >= flatLimit)
                return false;

    std::vector side = movingAtoms(structure, ConstraintKind::Dihedral, {wingsA[0], a, b, wingsB[0]}).atoms;
    std::vector other = movingAtoms(structure, ConstraintKind::Dihedral, {wingsB[0], b, a, wingsA[0]}).atoms;
    if (isLighter(other, side))
        std::swap(side, other);
    // The side to turn must be strictly smaller than the other and below 30 atoms. Sides of 12 and
    // 25 turn the 12; two sides of 12 leave the bond flat, as do two empty ones.
    if (!isLighter(side, other) || side.size() >= tooManyToMove)
        return false;
    turnAboutBond(xyz, side, b, a, nudge);
    return true;
}

} // namespace

AtomFlags initAtomFlags(const Structure& structure, std::initializer_list<int> barriers)
{
    AtomFlags flags(structure.natoms(), AtomFlag::Fixed);
    for (int atom : barriers)
        flags[atom] = AtomFlag::Barrier;
    return flags;
}

// The starting atom may itself be a barrier: it keeps that flag, yet the walk still leaves from
// it. Atoms are flagged when they are put on the stack, so each goes there once and rings cannot
// keep the loop going.
void buildAtomFlags(const Structure& structure, int atom, AtomFlags& flags)
{
    if (flags[atom] == AtomFlag::Fixed)
        flags[atom] = AtomFlag::Moves;
    for (std::vector<int> pending{atom}; !pending.empty();) {
        const int from = pending.back();
        pending.pop_back();
        for (int bond : structure.bondLists[from])
            if (const int next = structure.bonds[bond].otherAtom(from); flags[next] == AtomFlag::Fixed) {
                flags[next] = AtomFlag::Moves;
                pending.push_back(next);
            }
    }
}

bool validAtomFlags(const AtomFlags& flags)
{
    return std::ranges::count(flags, AtomFlag::Fixed) > 0 && std::ranges::count(flags, AtomFlag::Moves) > 0;
}

int fragMol(const Structure& structure, std::span<int> fragments)
{
    AtomFlags flags = initAtomFlags(structure);
    int count = 0;
    for (int first = 0; first < structure.natoms(); ++first) {
        if (flags[first] != AtomFlag::Fixed)
            continue;
        buildAtomFlags(structure, first, flags);
        // Atoms below `first` already belong to earlier fragments, so the scan can begin here.
        // Turning Moves into Barrier sets this fragment apart from the next one. With atoms 0 and
        // 1 bonded and 2 alone, the fragments are {0, 0, 1} and the count is 2.
        for (int atom = first; atom < structure.natoms(); ++atom)
            if (flags[atom] == AtomFlag::Moves) {
                flags[atom] = AtomFlag::Barrier;
                if (atom < std::ssize(fragments))
                    fragments[atom] = count;
            }
        ++count;
    }
    return count;
}

bool rotateGeom(double angle, Structure& structure, int a, int b, const AtomFlags& flags)
{
    return rotateVec(angle, structure, structure.xyz[a], structure.xyz[b], flags);
}

// The answer tells of a notable shift, not of success: after a small turn it is false although
// atoms have moved. The end points come by value, so the pivot holds still even when its atom is
// among those turned.
bool rotateVec(double angle, Structure& structure, Vec3 from, Vec3 to, const AtomFlags& flags)
{
    constexpr double notableShift = 0.2;
    const Vec3 axis = directionOf(to - from);
    if (axis == Vec3{})
        return false;
    // The sign makes the sense opposite to that of rotateBond for the same axis.
    const Mat3 rotation = rotationAbout(axis, -angle);
    bool shifted = false;
    for (int atom = 0; atom < structure.natoms(); ++atom)
        if (flags[atom] == AtomFlag::Moves) {
            const Vec3 turned = rotatedAround(structure.xyz[atom], from, rotation);
            shifted = shifted || distance(turned, structure.xyz[atom]) > notableShift;
            structure.xyz[atom] = turned;
        }
    return shifted;
}

void rotateBond(double angle, MmMolecule& m, MmBond& bond)
{
    // The side is looked for once and then reused, so it must be cleared if bonds or frozen atoms
    // change. An empty answer is not remembered; each call then searches again and turns nothing.
    if (bond.movingSide.empty())
        bond.movingSide = sideOfRotor(m, bond);
    turnAboutBond(m.xyz, bond.movingSide, bond.atom1, bond.atom2, angle);
}

// Only the two middle atoms are known, which is enough to divide the molecule at the bond.
// testConOrder may reverse the record, but that is local and lost here, so rotateBond keeps its
// axis from first to second atom whichever side moves.
std::vector<int> sideOfRotor(const MmMolecule& m, const MmBond& bond)
{
    MmConstraint record;
    record.atoms = {noAtom, bond.atom1, bond.atom2, noAtom};
    return testConOrder(record, ConstraintKind::Dihedral, m);
}

void flipTrigonal(Structure& structure, const PyramidalFlip& flip)
{
    const auto [a, b, centre, d] = flip.atoms;
    double torsion = torsionOf(structure, a, b, centre, d);
    // A centre that moves alone lies on the axis from b to itself, so a turn would leave it where
    // it is; it is pushed through the plane instead.
    if (flip.side.size() == 1 && flip.side.front() == centre)
        return pushCentreThrough(structure.xyz, flip, torsion);
    // A nearly flat centre is treated as if bent by 10 degrees, or mirroring would hardly move it.
    // A torsion of 2 gets the turn for 10, which is 340, and ends at -18 rather than -2.
    if (std::abs(torsion) < toRadians(5))
        torsion = toRadians(torsion > 0 ? 10 : -10);
    turnAboutBond(structure.xyz, flip.side, b, centre, mirroringTurn(torsion));
}

double mirroringTurn(double torsion)
{
    // A torsion of 60 degrees turns by 2 * (180 - 60) = 240 and arrives at 300, which is -60. Zero
    // gives a full circle and so no change.
    return torsion > 0 ? 2 * (pi - torsion) : -2 * (pi + torsion);
}

std::vector<int> testConOrder(MmConstraint& record, ConstraintKind kind, const MmMolecule& m)
{
    const int atomCount = kind == ConstraintKind::Distance ? 2 : kind == ConstraintKind::Angle ? 3 : 4;
    if (atomCount == 4)
        kind = ConstraintKind::Dihedral;
    std::array reversed = record.atoms;
    // Reverses only the atoms in use: an angle {5, 6, 7, -1} becomes {7, 6, 5, -1}, with the
    // unused place still last.
    std::reverse(reversed.begin(), reversed.begin() + atomCount);

    std::vector<int> farSide = movableSide(m, kind, record.atoms), nearSide = movableSide(m, kind, reversed);
    // On a tie, or when neither side can move, the record keeps its order.
    if (!isLighter(nearSide, farSide))
        return farSide;
    record.atoms = reversed;
    return nearSide;
}

// The side must lie at the record's far end, as testConOrder arranges; then a positive amount
// lengthens a distance and opens an angle. Coinciding atoms, or an angle of three atoms in line,
// give no axis: nothing moves and the answer is still Ok.
Status moveRigidCons(double amount, Structure& structure, const MmConstraint& record, ConstraintKind kind,
                     std::span<const int> side)
{
    const std::span<Vec3> xyz = structure.xyz;
    const auto [a, b, c, d] = record.atoms;
    switch (kind) {
    case ConstraintKind::Distance:
        if (const std::optional<Vec3> axis = cleanAxis(xyz[b] - xyz[a]))
            for (int atom : side)
                xyz[atom] += amount * *axis;
        return Status::Ok;
    case ConstraintKind::Angle:
        turnAtoms(xyz, side, xyz[b], cross(xyz[a] - xyz[b], xyz[c] - xyz[b]), toRadians(amount));
        return Status::Ok;
    case ConstraintKind::Dihedral:
        turnAboutBond(xyz, side, b, c, toRadians(amount));
        return Status::Ok;
    default:
        return Status::Failed;
    }
}

// Negative entries tell the kind: no third atom means a distance, no fourth an angle. Angles come
// back in radians while moveRigidCons takes degrees, so a step worked out from this value needs
// converting.
double measureCurCons(const MmMolecule& m, const MmConstraint& record)
{
    const auto [a, b, c, d] = record.atoms;
    if (c < 0)
        return distance(m.xyz[a], m.xyz[b]);
    return d < 0 ? bondAngle(m.xyz[a], m.xyz[b], m.xyz[c]) : torsionOf(m, a, b, c, d);
}

} // namespace zq

int breakSymmetry(double* xyz, const int* elements, int atomCount, double tolerance)
{
    static constexpr std::array nudges{11.0, -9.0, 6.0, -3.0}; // in tolerances
    if (!xyz || !elements || atomCount < 3)
        return 0;
    return guardedOr(0, [&] {
        const std::span<Vec3> points = asPoints(xyz, atomCount);
        int changed = 0;
        // More than one operation means more than the identity. A coordinate counts as near zero
        // below about 0.316 tolerances; with a tolerance of 0.01, the first four under 0.00316
        // shift by 0.11, -0.09, 0.06 and -0.03. The unequal steps keep coordinates that were alike
        // from staying alike.
        if (detectSymmetry({elements, points.size()}, points, tolerance).symmetry.nSymOps() > 1)
            for (double& value : flat(points))
                if (changed < std::ssize(nudges) && square(value) < 0.1 * square(tolerance))
                    value += nudges[changed++] * tolerance;
        return changed;
    });
}

namespace zq {

int breakFlatBonds(const Structure& structure, std::span<Vec3> xyz)
{
    const BondTable& table = structure.bondTable;
    int twisted = 0;
    // The bonds share one set of coordinates, so each flatness test sees the twists made before
    // it.
    for (const MmBond& bond : structure.bonds)
        if (table.type(bond.atom1, bond.atom2) == BondType::Single && table.degree(bond.atom1) == 3 &&
            table.degree(bond.atom2) == 3)
            twisted += twistIfFlat(structure, xyz, bond.atom1, bond.atom2);
    return twisted;
}

} // namespace zq
