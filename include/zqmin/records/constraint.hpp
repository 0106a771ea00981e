// What holds a geometry in place: constraints on internal coordinates, and pins on single atoms.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <array>
#include <vector>

namespace zq {

/// Stands where an atom index is absent.
constexpr int noAtom = -1;

/// A host may give other numbers; they are stored as given.
enum class ConstraintKind {
    Unused = 0,
    Distance = 1,
    Angle = 2,
    Dihedral = 3,
    Planar = 4,
    Shake = 5,
    Noe = 6, ///< an upper bound on a distance
    Noe2 = 7,
    SignedOutOfPlane = 8, ///< keeps a centre's handedness
    UnsignedOutOfPlane = 9,
    DihedralBound = 10, ///< cis or trans, to within the goal
    AngleLimit = 11,    ///< with four atoms: cis (goal 0) or trans (180) between the two limits
};

constexpr bool isNoe(ConstraintKind kind)
{
    return kind == ConstraintKind::Noe || kind == ConstraintKind::Noe2;
}

/// Also a driven coordinate of an energy profile. Values are Angstrom or degrees.
struct MmConstraint {
    ConstraintKind kind = ConstraintKind::Unused;
    std::array<int, 4> atoms{noAtom, noAtom, noAtom, noAtom}; ///< from 0
    double goal = 0;
    double current = 0; ///< as last measured
    double sigma = 0;   ///< the weight; 0 for the default
    double limit1 = 0;  ///< the lower limit, or where a profile starts
    double limit2 = 0;  ///< the upper limit, or where a profile ends
    int steps = 0;
    std::array<std::vector<int>, 2> noeGroups; ///< the other atoms equivalent to each end of an NOE
};

/// Holds an atom near a point.
struct Pin {
    int atom = noAtom;
    Vec3 anchor;
    double radius = 0; ///< the atom moves freely within it
    double forceConstant = 0;
    double weight = 0; ///< 0 for the default
};

} // namespace zq
