/* What a conformer search does with each of its candidates. */
#ifndef ZQMIN_CONFORMERS_H
#define ZQMIN_CONFORMERS_H

#include <zqmin/export.h>
#include <zqmin/types.h>

struct XtraMolInfo;

/* Runs one mechanics job on the molecule as it stands and answers its status. Mode 1 adds frequencies and
 * properties. `info` may be NULL. */
ZQ_API int doMech(MmMolecule* m, int mode, struct XtraMolInfo* info);

/* Answers 0 for an acceptable geometry, else a negative code. Mode 0 records the bond lengths and stereo
 * centres, 1 tests the bonds and accepts the centres as they are, and 2 or more tests both. */
ZQ_API int checkGeom(MmMolecule* m, int mode);

/* Two geometries of the molecule, three numbers an atom in the host's order. getSim answers the largest
 * difference of a torsion over all bonds (radians), or NaN when refused; rigidAlignDegenDup whether and how
 * the superposition of the two scores below `limit`: 0, 2 or 3, or -1 when refused. */
ZQ_API double getSim(const MmMolecule* m, const double* a, const double* b);
ZQ_API double rigidAlignDegenDup(MmMolecule* m, const double* a, const double* b, int debug, double limit);

#endif
