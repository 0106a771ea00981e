// Reduces a molecule to a few centres: its heteroatoms, its small rings, and pieces of its carbon skeleton.
// They are tied to atoms, so one list serves every conformer.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

enum class CentreMode { Elements = 0, Features = 1, FeaturesAndDirections = 2 };

/// The centres have no positions yet.
CfdHolder generateMolCFD(const MmMolecule& m, CentreMode mode, bool print = false);

/// Places the centres that have atoms. Answers how many it could not place, for an unknown kind or atom.
int generateCfdXyz(const MmMolecule& m, CfdHolder& holder, std::span<const Vec3> xyz);

void printAlignmentCenters(const MmMolecule& m, const CfdHolder& holder);

/// For each atom the smallest ring of four to six atoms through it; empty when there is none.
std::vector<std::vector<int>> smallRingsByAtom(const MmMolecule& m);

} // namespace zq
