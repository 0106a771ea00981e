// The handedness of four-coordinate centres, which a search must keep, and the three-coordinate centres
// that it may invert or must watch.
#pragma once

#include "mechanics3/conformer/move_lists.hpp"

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <optional>

namespace zq {

enum class RsMode {
    Ranked = 2,    ///< only centres with four different substituents, taken in order of rank
    BondOrder = 4, ///< every centre with at most one hydrogen, its substituents in the order of its bonds
};

RsCode getRS(const Structure& structure, int atom, RsMode mode);

/// Records the code of every atom in the molecule's `rsCodes`.
void createRS(MmMolecule& m, RsMode mode);

/// A mode without a name acts like Any.
enum class OopMode {
    Strict = 0, ///< pyramidal, no hydrogen, no small-ring bridgehead; in a ring or with unlike substituents
    Any = 1,    ///< every atom with three neighbours
    CentreAlone = 2, ///< the same, and only the centre moves
    OneHydrogen = 9, ///< like Strict, but one substituent may be a hydrogen
};

/// How to invert the atom, if the mode accepts it as a centre.
std::optional<PyramidalFlip> isOopPossib(const Structure& structure, int atom, OopMode mode);

/// The record that stands for the centre in `oopRS`.
MmConstraint oopRecord(const PyramidalFlip& flip, double goal = 0);

/// Rebuilds the molecule's `oopRS` from the atoms that the mode accepts. Answers 0, or missingStructure.
int createOopRS(MmMolecule& m, OopMode mode);

/// The sign of (p4 - centre) . ((p2 - p1) x (p3 - p1)).
int calcChirality(const Vec3& centre, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);

} // namespace zq
