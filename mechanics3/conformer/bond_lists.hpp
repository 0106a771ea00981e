// Walks over the bond records as the host gave them. An atom's bonds come newest first, and the choices
// that a search makes among equals follow that order.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <vector>

namespace zq {

inline int bondCountOf(const Structure& structure, int atom)
{
    return static_cast<int>(structure.bondLists[atom].size());
}

/// The far ends of the atom's bonds, but for `except`.
std::vector<Neighbour> bondedTo(const Structure& structure, int atom, int except = noAtom);

/// Whether `test(end, partner)` holds for the bond's first atom, or else for its second.
template <class Test>
bool eitherWay(const MmBond& bond, Test test)
{
    return test(bond.atom1, bond.atom2) || test(bond.atom2, bond.atom1);
}

constexpr int noBondNumber = -10;

/// The index of the first record of a-b, or noBondNumber.
int getBondNumber(const Structure& structure, int a, int b);

/// The newest record of a-b, or null.
const MmBond* getBond(const Structure& structure, int a, int b);

/// The heaviest neighbour of `atom` apart from its partner in the bond, or noAtom.
int getBondAdjAtom(const Structure& structure, const MmBond& bond, int atom);

/// The dihedral angle of four atoms as they stand, in radians.
double torsionOf(const Structure& structure, int a, int b, int c, int d);

/// How far a torsion is from 0 or 180 degrees, whichever is nearer; in radians.
double twistOf(double torsion);

} // namespace zq
