/* What a conformer search would move, and how long it would take, without running one.
 *
 * Build a molecule, select, and perhaps edit the codes and select again with a negative rule set. Atoms
 * count from 0 here; the handle also serves every function of <zqmin/molecule.h>.
 *
 * A bond's code is the number of positions through which it turns; below 2 it stays. An atom's code is
 *     0  nothing             2  ring flip           3  the same in a ring of nine or more atoms
 *     4  chair flip, together with the opposite atom          9  flip of one atom of a six-ring
 * with 100 added where the atom is a pyramidal centre that inverts.
 */
#ifndef ZQMIN_BOND_ROTATION_H
#define ZQMIN_BOND_ROTATION_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* NULL when out of memory. */
ZQ_API MmMolecule* BR_createMolecule(int atomCount, int bondCount);
ZQ_API void BR_freeMolecule(MmMolecule* m);

/* `freeze`: 0 leaves the atom free, 1 freezes it, and 2 and above name its rigid group. A NULL label gives
 * the default one. */
ZQ_API int BR_setAtom(MmMolecule* m, int atom, int element, int freeze, const char* label, double x, double y,
                      double z);
ZQ_API int BR_setBond(MmMolecule* m, int atomA, int atomB, int type);

/* A dihedral constraint, with the special goals of setMmCons. Always answers 0. */
ZQ_API int BR_setConstraint(MmMolecule* m, int a, int b, int c, int d, double degrees);

/* Writes a code for every bond and atom under the rule set: 0 for the default, 1 to 6 as in
 * CONF_SELECTION_RULE=, or negative to keep the codes given. Selecting by rules makes simple benzene rings
 * aromatic. If `method` is given, the codes become the molecule's selection and it receives the search to
 * prefer: 2 systematic, 3 Monte Carlo. Answers 1 for SUCCESS and 0 for failure. */
ZQ_API int BR_selectBR2(MmMolecule* m, int* bondCodes, int* atomCodes, int* method, int ruleSet);

/* The same under the default rules. */
ZQ_API int BR_selectBR(MmMolecule* m, int* bondCodes, int* atomCodes, int* method);

/* How many conformers a search of the selection examines: 2 systematic, 3 Monte Carlo (the limit that a
 * keyword set, else an estimate), 0 or 1 the lesser of the count and the estimate. */
ZQ_API double BR_getCycles(const MmMolecule* m, int kind);

/* The codes that a user may give a ring atom, its present one among them. Answers how many there are.
 * `bondCodes` is not read. */
ZQ_API int BR_getRingFlipOptions(MmMolecule* m, const int* bondCodes, const int* atomCodes, int ruleSet,
                                 int atom, int options[9]);

/* Gives type 5 to the bonds of each six-ring of alternating single and double bonds that touches no other. */
ZQ_API int aromatizeSimpleRings(MmMolecule* m);

#endif
