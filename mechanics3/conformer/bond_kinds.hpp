// What kind of bond or ring is this? The questions that the selection rules ask, answered 1 or 0.
#pragma once

#include "mechanics3/conformer/conformer_rings.hpp"

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// False also for atoms that are not bonded.
bool isSingleBond(const Structure& structure, int a, int b);

/// Fewer than six atoms.
int isRingSmall(const MmMolecule& m, const ConformerRing& ring);
/// The first atom is a dummy.
int isRingLigand(const MmMolecule& m, const ConformerRing& ring);
/// 0 if the first atom can flip; 1 if one of its ring bonds is multiple; else one more than the number of
/// multiple bonds next to those, unless it is the flap of an envelope.
int isRingRigid(const MmMolecule& m, const ConformerRing& ring);
/// The first atom is bonded to another ring.
int isRingMulti(const MmMolecule& m, const ConformerRing& ring);

/// One end is a dummy.
int isBondLigand(const MmMolecule& m, const MmBond& bond);
/// One end has no other bond.
int isBondTerminal(const MmMolecule& m, const MmBond& bond);
/// Not single.
int isBondRigid(const MmMolecule& m, const MmBond& bond);
/// The C-N bond of an amide or thioamide whose nitrogen bears only hydrogen and carbon.
int isBondAmide(const MmMolecule& m, const MmBond& bond);
/// The C-O bond of O=C-O-R. `torsion`, if given, receives the size of that dihedral in degrees.
int isBondEster(const MmMolecule& m, const MmBond& bond, double* torsion);
/// One end bears nothing but hydrogens.
int isBondxHn(const MmMolecule& m, const MmBond& bond);
int isBondNitro(const MmMolecule& m, const MmBond& bond);
int isBondMethyl(const MmMolecule& m, const MmBond& bond);

/// One end is a linear centre with two bonds.
bool isBondLinear(const Structure& structure, const MmBond& bond);

} // namespace zq
