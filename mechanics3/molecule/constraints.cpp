/*
 * Builds constraints from atoms, a kind and a goal, and appends them to a molecule. makeConstraint
 * settles the kind and decodes dihedral goals that carry a code, but checks no atoms. That is left
 * to the add functions, so a constraint with missing atoms is refused only when it is added.
 * Constraints, unlike driven coordinates, are also turned away when a run with frozen atoms holds
 * all of theirs.
 */
#include "mechanics3/molecule/constraints.hpp"

#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

constexpr double defaultOutOfPlane = 35, smallestBound = 5, boundCodeEnd = 900;
constexpr double cisTransLowerLimit = 30, cisTransUpperLimit = 150;

/// Values within 0.005 degrees of 0 or 180 are taken for those.
double principalAngle(double degrees)
{
    // fmod leaves a value between -360 and 360, and the shifts fold it once more: 270 becomes -90,
    // -190 becomes 170 and -180 becomes 180.
    degrees = std::fmod(degrees, 360.0);
    if (degrees <= -179.9999)
        degrees += 360;
    if (degrees >= 180.005)
        degrees -= 360;
    if (degrees > 179.995)
        return 180;
    return std::abs(degrees) < 0.005 ? 0 : degrees;
}

void decodeDihedral(MmConstraint& c)
{
    // The codes have to be read before principalAngle, which would fold 720 to 0.
    const double size = std::abs(c.goal);
    if (size >= outOfPlaneCode && size < boundCode) {
        c.kind = ConstraintKind::SignedOutOfPlane;
        // 720 alone gives 35, 730 gives 10 and -745 gives -25.
        c.goal = std::copysign(size == outOfPlaneCode ? defaultOutOfPlane : size - outOfPlaneCode, c.goal);
    } else if (size >= boundCode && size < boundCodeEnd) {
        c.kind = ConstraintKind::DihedralBound;
        // 830 gives a bound of 30, -860 one of -60, and 802 is raised from 2 to 5.
        c.goal = std::copysign(std::max(smallestBound, size - boundCode), c.goal);
    } else if (size == cisCode) {
        c.kind = ConstraintKind::AngleLimit;
        // Both signs share the limits 30 and 150; only the goal differs, 0 for 4000 and 180 for
        // -4000.
        c.goal = c.goal > 0 ? 0 : 180;
        c.limit1 = cisTransLowerLimit;
        c.limit2 = cisTransUpperLimit;
    }
    c.goal = principalAngle(c.goal);
}

ConstraintKind kindByAtoms(const ConstraintAtoms& atoms)
{
    if (atoms[3] != noAtom)
        return ConstraintKind::Dihedral;
    return atoms[2] != noAtom ? ConstraintKind::Angle : ConstraintKind::Distance;
}

bool hasItsAtoms(const Atoms& atoms, const MmConstraint& c)
{
    // noAtom passes only in places that the kind can do without. Any other index must exist, even
    // in a place that the kind does not need.
    for (int place = 0; place < std::ssize(c.atoms); ++place)
        if (!atoms.hasAtom(c.atoms[place]) && (c.atoms[place] != noAtom || place < atomsNeeded(c.kind)))
            return false;
    return true;
}

bool allFrozen(const Atoms& atoms, const MmConstraint& c)
{
    // Indexes movable unchecked, so hasItsAtoms must have passed before. Empty places count as
    // frozen.
    return std::ranges::all_of(c.atoms,
                               [&](int atom) { return atom == noAtom || atoms.movable[atom] == frozenAtom; });
}

} // namespace

MmConstraint makeConstraint(const ConstraintAtoms& atoms, ConstraintKind kind, double goal)
{
    MmConstraint constraint;
    constraint.kind = kind <= ConstraintKind::Unused ? kindByAtoms(atoms) : kind;
    constraint.atoms = atoms;
    constraint.goal = goal;
    // The other kinds keep their goal as given, with no decoding or folding.
    if (constraint.kind == ConstraintKind::Dihedral)
        decodeDihedral(constraint);
    return constraint;
}

int atomsNeeded(ConstraintKind kind)
{
    switch (kind) {
    case ConstraintKind::Angle:
    case ConstraintKind::AngleLimit:
        return 3;
    case ConstraintKind::Dihedral:
    case ConstraintKind::Planar:
    case ConstraintKind::SignedOutOfPlane:
    case ConstraintKind::UnsignedOutOfPlane:
    case ConstraintKind::DihedralBound:
        return 4;
    default:
        return 2;
    }
}

Status addConstraint(MmMolecule& m, const MmConstraint& constraint)
{
    if (!hasItsAtoms(m, constraint))
        return Status::Failed;
    // From 0 the capacity grows to 10, then 25, then 55.
    if (m.consCount() >= m.consCapacity)
        m.consCapacity = m.consCapacity > 0 ? 2 * m.consCapacity + 5 : 10;
    if (m.runFlags.has(RunFlag::Frozen) && allFrozen(m, constraint)) {
        if (m.printLevel > 0)
            ZQ_printf("Constraint consists of all frozen so so ignoring [%s-%s-..]\n",
                      m.labels[constraint.atoms[0]].c_str(), m.labels[constraint.atoms[1]].c_str());
        return constraintOnFrozenAtoms;
    }
    m.cons.push_back(constraint);
    return Status::Ok;
}

Status addDrivenCoordinate(MmMolecule& m, const MmConstraint& coordinate)
{
    if (!hasItsAtoms(m, coordinate))
        return Status::Failed;
    m.dyncons.push_back(coordinate);
    return Status::Ok;
}

Status truncateConstraints(MmMolecule& m, int count)
{
    // The upper check keeps resize from adding blank constraints.
    if (count < 0 || count > m.consCount())
        return Status::Failed;
    m.cons.resize(count);
    m.jobOpts.thawSteps = 0;
    m.runThawSteps = 0;
    return Status::Ok;
}

} // namespace zq
