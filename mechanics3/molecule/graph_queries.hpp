// Questions about the bond graph: which atoms move with a driven coordinate, and which terminal atoms
// are alike. Atoms count from 0.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <array>
#include <span>
#include <vector>

namespace zq {

constexpr Status badStartAtom{2};
constexpr Status allBranchesInRings{7};

struct MovingAtoms {
    Status status = Status::Ok;  ///< Failed mostly means that the coordinate lies in a ring
    std::vector<int> atoms = {}; ///< in rising order; empty after a failure
};

/// The atoms on the far side of a Distance a-b (with b), an Angle a-b-c (with c) or a Dihedral a-b-c-d
/// (without c, which lies on the axis). About a ring bond a dihedral moves the branch of c that holds d,
/// or, where d is noAtom, all the branches outside the ring.
MovingAtoms movingAtoms(const Structure& structure, ConstraintKind kind, const std::array<int, 4>& atoms);

/// The same into `out`, which has room for natoms + 1 entries; the list ends with -1.
int findRHSatoms(const MmMolecule& m, int kind, int a, int b, int c, int d, int* out);

/// Marks of `flagAll`.
constexpr int unmarked = 0, fixedMark = -1;

/// Gives `mark` to every atom that unmarked atoms connect to `atom`. Answers fixedMark if the fill
/// touched an atom so marked, else `mark`.
int flagAll(const BondTable& table, int atom, int mark, std::span<int> marks);

/// The other terminal atoms of the same element on the same centre, for groups such as CH3 and NH2
/// whose turning exchanges them; otherwise none.
std::vector<int> identicalAtoms(const Structure& structure, int atom);

/// The same into `values`, which has room for three.
void getIdenticalAts(const MmMolecule& m, int atom, int* values, int* count);

/// The number of neighbours that are neither ligand-point links nor eta bonds.
int covalentDegree(const BondTable& table, int atom);

} // namespace zq
