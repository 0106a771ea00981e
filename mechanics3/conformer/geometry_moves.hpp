// Rigid moves of a part of a molecule: about a bond, through a pyramidal centre, or along a driven
// coordinate. Atoms count from 0 and angles are radians unless stated.
#pragma once

#include "mechanics3/conformer/move_lists.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <initializer_list>
#include <span>
#include <vector>

namespace zq {

enum class AtomFlag { Fixed = 0, Moves = 1, Barrier = -1 };
using AtomFlags = std::vector<AtomFlag>;

/// Every atom Fixed, but for the barriers.
AtomFlags initAtomFlags(const Structure& structure, std::initializer_list<int> barriers = {});

/// Flags as moving the atom and all that can be reached from it without entering a barrier.
void buildAtomFlags(const Structure& structure, int atom, AtomFlags& flags);

/// Whether there is both a fixed and a moving part.
bool validAtomFlags(const AtomFlags& flags);

/// Answers the number of connected fragments, and gives each atom that of its own if `fragments` has room.
int fragMol(const Structure& structure, std::span<int> fragments = {});

/// Turns the moving atoms by MINUS the angle about the axis from a to b. True if one went over 0.2 Angstrom.
bool rotateGeom(double angle, Structure& structure, int a, int b, const AtomFlags& flags);
bool rotateVec(double angle, Structure& structure, Vec3 from, Vec3 to, const AtomFlags& flags);

/// Turns the smaller side without frozen atoms by the angle, right-handed about the axis from the bond's
/// first atom to its second. The side is kept in the bond's `movingSide`.
void rotateBond(double angle, MmMolecule& m, MmBond& bond);

/// The atoms that `rotateBond` would move; none if the sides are joined or both hold a frozen atom.
std::vector<int> sideOfRotor(const MmMolecule& m, const MmBond& bond);

/// The turn, by way of 180 degrees, that changes the sign of a torsion.
double mirroringTurn(double torsion);

void flipTrigonal(Structure& structure, const PyramidalFlip& flip);

/// The atoms to move for a Distance, an Angle or (any other kind) a dihedral over the record's atoms: the
/// smaller side without frozen atoms, or none. The record is reversed if need be, so that the side lies at
/// its far end.
std::vector<int> testConOrder(MmConstraint& record, ConstraintKind kind, const MmMolecule& m);

/// Adds `amount` (Angstrom or DEGREES) to the record's coordinate. Fails for any kind but Distance, Angle and
/// Dihedral.
Status moveRigidCons(double amount, Structure& structure, const MmConstraint& record, ConstraintKind kind,
                     std::span<const int> side);

/// The distance, angle or dihedral of the record's two, three or four atoms.
double measureCurCons(const MmMolecule& m, const MmConstraint& record);

/// Moves up to four near-zero coordinates of a symmetric structure, and answers how many.
using ::breakSymmetry;

/// Twists the flat single bonds between trigonal atoms by one degree, and answers how many.
int breakFlatBonds(const Structure& structure, std::span<Vec3> xyz);

} // namespace zq
