// What a point group leaves free: which atom stands for each orbit, how far each of those can move, and
// how many of the remaining motions are those of the rigid molecule.
#pragma once

#include <zqmin/records/molecule.hpp>
#include <zqmin/records/variable_map.hpp>

namespace zq {

/// Reorders `symUnique`, hydrogens last, and exchanges atoms for their images so that each is bonded to
/// as many of the earlier ones as possible. The variables then form one connected piece.
void connectUniqueAtoms(MmMolecule& m);

/// Coordinates of the atom's `position` below `tolerance` count as zero.
SymmetrySite siteOf(const Symmetry& symmetry, int atom, Vec3 position, double tolerance);

int degreesOfFreedom(SiteType site);

/// The translations and rotations that keep the symmetry.
int rigidBodyMotions(GroupCode group);

} // namespace zq
