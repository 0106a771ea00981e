/* The steps that a job takes on a molecule and its force-field record, callable on their own: measuring its
 * geometry, building its terms force field by force field, its typing hints, its contact lists, the property
 * step, the summaries of dynamics and the conformer search's comparisons. Records are held by handle
 * (zqmin/internals.h); coordinates hold three numbers for each atom, in the record's order for a routine
 * that takes a record, else in the molecule's. Atoms count from 0. A NULL handle or array, an atom or count
 * outside the record, or coordinates that are not finite are refused before any work, with a message: a
 * routine then answers 1 (a status), -1 (a count or an index) or NaN (a measure).
 */
#ifndef ZQMIN_ENGINE_STEPS_H
#define ZQMIN_ENGINE_STEPS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/types.h>

#include <stdio.h>

/* ---- Geometry */

/* The coordinate that a constraint of `kind` holds over atoms a to d of `xyz` (`atomCount` atoms): kinds 1
 * and 6 the distance a-b (Angstrom), 2 the angle a-b-c (degrees), 3, 8 and 10 the dihedral a-b-c-d (degrees,
 * -180 to 180), 9 that dihedral folded below 90 degrees (negative values stay), other kinds 0. */
ZQ_API double measureCurStruct(const double* xyz, int atomCount, int a, int b, int c, int d, int kind);
/* The same of the molecule's present geometry for a constraint's atoms, in radians: the distance of the
 * first two when the third is negative, the angle when only the fourth is, else the dihedral. */
ZQ_API double measureCurCons(const MmMolecule* m, const int atoms[4]);

/* How far the record's geometry has moved: `change` receives the largest and the root-mean-square change
 * of bonds (Angstrom), angles and torsions (degrees), six numbers. getinternalpars_ measures from its last
 * call (its first call remembers the start and leaves `change` alone), compare2originalPars from the start.
 * Each answers 0. */
ZQ_API int getinternalpars_(const double* xyz, double change[6], MmForceField* ff);
ZQ_API int compare2originalPars(const double* xyz, double change[6], const MmForceField* ff);
/* The internal coordinates that getinternalpars2_ measures, kept by the caller. */
typedef struct MmInternalCoordinates MmInternalCoordinates;
ZQ_API MmInternalCoordinates* mallocInternalCoordinates(void);
ZQ_API void releaseInternalCoordinates(MmInternalCoordinates* coordinates);
/* Measures `current` and, with `previous` (which may be NULL), the change since it. */
ZQ_API int getinternalpars2_(const double* xyz, double change[6], MmInternalCoordinates* current,
                             const MmInternalCoordinates* previous, const MmForceField* ff);

/* 1 when an element of two 3 x 3 blocks (row by row) of atoms a and b differs by over half a per cent, or by
 * 0.005 for elements below 1, else 0; with `print` it is reported. `largest` (may be NULL) receives the
 * greatest difference. A refused call answers -1, since 1 is an answer here. */
ZQ_API int cmpDiffH(const MmForceField* ff, const double* xyz, int blockCode, int a, int b,
                    const double numerical[9], const double analytic[9], int print, double* largest);

/* The row of (min(a, b), max(a, b)) among `count` rows of two ints sorted by their first value, or -1.
 * `firstRow` is not read: the rows are searched. */
ZQ_API int bondRow(int a, int b, const int* pairs, int count, const int* firstRow);

/* The 36 regular solid harmonics of a unit charge at (x, y, z), to the seventh order, as 72 numbers: real
 * and imaginary part of R(l, m) for l from 0 to 7 and m from 0 to l. */
ZQ_API int fillM(double harmonics[72], double x, double y, double z);

/* ---- The fill of a force-field record, one force field at a time */

/* Types the record's atoms for the force field and builds its terms anew, as the record's set-up does: the
 * MMFF94 family, AMBER, CHARMM, MM4 (which this library lacks: 1 after a message), SYBYL, the X rules and
 * the 2-D sketch. The record's own atomic numbers, bond table, run flags and settings are used: `elements`,
 * `bondTable`, `xBondTable`, `runFlags` and `aromOopSum` are not read and may be NULL or 0. `nAtoms` or
 * `atomCount`, when given, must be the record's atom count; `types` (may be NULL) receives the atom types,
 * `nonStandard` (may be NULL) 1 when parameters from outside the force field's own set were used. The
 * molecule's override rules are not applied (fillFF applies them). Answers 0, 6 when the atoms cannot be
 * typed, 12 when memory runs out, or another status of the fill. */
ZQ_API int fillMerck(const int* nAtoms, const int* elements, int* types, const MmBondTable* bondTable,
                     const double* xyz, const int* runFlags, double aromOopSum, int* nonStandard,
                     MmForceField* ff);
ZQ_API int fillAmber(const int* nAtoms, const int* elements, int* types, const MmBondTable* bondTable,
                     const double* xyz, const int* runFlags, double aromOopSum, int* nonStandard,
                     MmForceField* ff);
ZQ_API int fillCharmm(const int* nAtoms, const int* elements, int* types, const MmBondTable* bondTable,
                      const double* xyz, const int* runFlags, int* nonStandard, MmForceField* ff);
ZQ_API int fillMM4ext(const int* nAtoms, const int* elements, int* types, const MmBondTable* bondTable,
                      const double* xyz, const int* runFlags, int* nonStandard, MmForceField* ff);
ZQ_API int fillSybyl(const double* xBondTable, const int* runFlags, const double* xyz, int* nonStandard,
                     MmForceField* ff);
ZQ_API int fillX(const double* xBondTable, const int* runFlags, const double* xyz, MmForceField* ff);
ZQ_API int fill2DFF(const int* atomCount, const int* elements, int* types, const MmBondTable* bondTable,
                    const double* xyz, MmForceField* ff);

/* ---- Parameter rows for given atom types */

/* The rows of the installation's MMFF94 tables, read on first use: a bond's kb (md/A) and r0 (A); an angle's
 * ka (md A/rad^2) and theta0 (degrees, negative for the cosine form); a stretch-bend's two constants (md/rad,
 * for the bonds to its first and last atom); a torsion's V1 to V3 (kcal/mol) for MMFF94 (variant 0) or
 * MMFF94s (1); a linear torsion's four values. Types come in either direction, as a builder's search takes
 * them; a stretch-bend's one-sided types follow the ends. Each answers 1 and writes the row's values, 0 when
 * the tables have no such row, -1 without `values` or tables. */
ZQ_API int bondMatch(int bondType, int t1, int t2, double values[2]);
ZQ_API int angMatch(int angleType, int t1, int centre, int t3, double values[2]);
ZQ_API int sAngMatch(int sbType, int t1, int centre, int t3, double values[2]);
ZQ_API int torMatch(int torsionType, int ti, int tj, int tk, int tl, int variant, double values[3]);
ZQ_API int lTorMatch(int t1, int t2, int t3, int t4, int t5, double values[4]);
/* The same of the AMBER tables: an angle's k (kcal/mol/rad^2) and theta0 (degrees) for the central type and
 * the end types in either order (the first argument is not read); an improper's V2 (kcal/mol) for the
 * central type and the outer types in any order. */
ZQ_API int angMatchA(int ignored, int a, int centralType, int b, double values[2]);
ZQ_API int matchOopA(int a, int b, int centralType, int c, double* value);

/* ---- Override rules and constraints */

/* One FFOVERRIDE rule, "term,type,...~value,...", with X for any type or for a value that stays; and a list
 * of them, such as the molecule's, which its record's fill applies. */
typedef struct MmFFoverride MmFFoverride;
typedef struct MmFFoverrideList MmFFoverrideList;
ZQ_API MmFFoverride* mallocFFoverride(void);
ZQ_API void releaseFFoverride(MmFFoverride* rule);
ZQ_API MmFFoverrideList* getMmFFoverrides(MmMolecule* m);
/* The number of rules, and the number of terms that rule `index` has changed; -1 for a list or rule it does
 * not have. */
ZQ_API int ffOverrideCount(const MmFFoverrideList* list);
ZQ_API int ffOverrideUses(const MmFFoverrideList* list, int index);
/* Reads a rule. Answers 0, or 1 with "malformed override template" or "malformed override values" in
 * `errorText` (may be NULL; cut to `errorSize` bytes and always ended). */
ZQ_API int parseFFoverride(const char* text, MmFFoverride* rule, char* errorText, int errorSize);
/* Appends a copy of the rule; 1 without a list. */
ZQ_API int addFFoverride(MmFFoverrideList* list, const MmFFoverride* rule);
/* Applies the rules that are still unused to the record's terms: those of `termName` ("BOND", "ANG" or
 * "TOR", case counts) or, for NULL or "", all of them. Answers 0; 1 when a rule names no known term; 2 when
 * rules stayed unused (without a term name only). NULL rules answer 0. */
ZQ_API int applyFFoverrides(MmForceField* ff, MmFFoverrideList* rules, const char* termName);
/* Sets up the record for a run under the first `consCount` of its molecule's constraints, with its frozen
 * atoms and pins, as far as its run flags ask; the pairs must have been sorted. Answers 0 or a status. */
ZQ_API int fixCons(MmForceField* ff, int consCount);

/* ---- Typing hints and contact lists of a molecule */

/* Gives the atom the hint (a type number, a fraction such as "1/3", or a text); atom -1 only stores the
 * text, as "label~~hint" does for cleanHints, which applies each such text once. Each answers 0. */
ZQ_API int addHint(int atom, const char* text, MmMolecule* m);
ZQ_API int cleanHints(MmMolecule* m);
/* The stored hint text at an index, or behind a hint code from -2999 to -2001; NULL if there is none. */
ZQ_API const char* getHintStr(int index, const MmMolecule* m);
ZQ_API const char* getIaxHintStr(int code, const MmMolecule* m);

/* A list of monitored atom pairs: the molecule's close contacts (which 0) or hydrogen bonds (1), which the
 * non-bonded evaluation fills, or one of the caller's own. */
typedef struct MmContactList MmContactList;
ZQ_API MmContactList* getMmContactList(MmMolecule* m, int which);
ZQ_API MmContactList* mallocContactList(void);
ZQ_API void releaseContactList(MmContactList* list);
/* The number of pairs, or -1 without a list. */
ZQ_API int contactListSize(const MmContactList* list);
/* Pair `index` (0 the newest): its groups and atoms in `ids`, its image directions (-1, 0 or 1 along x,
 * y, z) in `directions` (may be NULL), and its weight; answers 0, or 1 for a pair it does not have. */
ZQ_API int getContact(const MmContactList* list, int index, int ids[4], int directions[3], double* weight);
/* Notes a pair; a direction of +1 or -1 says that the image of the second group one edge further, or one
 * edge back, was taken along that axis. Free_Array empties the list. Each answers 0. */
ZQ_API int Add_Array(MmContactList* list, int groupA, int groupB, int atomA, int atomB, int directionX,
                     double pairWeight, int directionY, int directionZ);
ZQ_API int Free_Array(MmContactList* list);

/* ---- The job on a molecule */

/* Stores the properties of the geometry (the record's coordinates) in the molecule's dictionary; a
 * fingerprint of the start (one code for each atom, may be NULL) is stored as MM_CHIRAL_FINGERPRINT.
 * `flag` is not read. Answers 0. */
ZQ_API int doProps(MmForceField* ff, const double* xyz, const int* chiralCodes, int flag);

/* The number of positions through which the molecule's conformer rules turn its bond `bond` (in the order
 * the bonds were set), or -1. */
ZQ_API int bondFold(MmMolecule* m, int bond);
/* The first ring through atom a whose second or last atom is b: its atoms in ring order go to `ringAtoms`,
 * which has room for `capacity`, and its size is answered; 0 when there is none, -1 when refused or when
 * `capacity` is too small. */
ZQ_API int findBondRing_OLD(const MmMolecule* m, int a, int b, int* ringAtoms, int capacity);
/* The largest difference (radians) of a rotatable bond's dihedral between geometries a and b, where each
 * atom of b may stand in for one of its equivalents: `counts[atom]` of them in `lists[atom]` (either array
 * may be NULL for none). */
ZQ_API double getDynconDegSym(MmMolecule* m, const double* a, const double* b, const int* counts,
                              const int* const* lists);

/* The neighbour lists of dynamics, in the record's order and counted from 0: `start` (the rows plus one
 * entries) receives where each row begins in `neighbours`, which receives the entries when all fit in
 * `capacity`. Each answers the number of entries, or -1 when refused. verletlist: for each of the molecule's
 * molecules itself, then the later ones whose centres (three numbers each, or NULL for those of the
 * molecule's own geometry) are in range; verletlist1: for each atom the later atoms in range that are not
 * its short-range partners; verletlist1_new: for each atom the later atoms of every molecule of which one
 * such atom lies within the outer van der Waals distance. */
ZQ_API int verletlist(MmForceField* ff, const double* centres, int* start, int* neighbours, int capacity);
ZQ_API int verletlist1(const MmForceField* ff, const double* xyz, int* start, int* neighbours, int capacity);
ZQ_API int verletlist1_new(const MmForceField* ff, const double* xyz, int* start, int* neighbours,
                           int capacity);

/* The molecule's dynamics at this moment: kinetic energy (kcal/mol), temperature (K) and its variance, each
 * for eight kinds of motion (all of it; translation, rotation and vibration of the molecules; translation and
 * rotation of the whole system, then of the groups), the potential energy (kcal/mol; with the pressure-volume
 * work of a barostat) and its split, and the motion of the system's centre (Angstrom, Angstrom/ps, rad/ps).
 * Answers 0, 1 without a dynamics set-up. */
typedef struct MmDynamicsSummary {
    double kinetic[8], temperature[8], variance[8];
    double potential, potentialTotal, bonded, nonbonded, external;
    double centre[3], velocity[3], spin[3];
} MmDynamicsSummary;
ZQ_API int summarizeEs2(MmMolecule* m, MmDynamicsSummary* summary);

/* Replaces the molecule's structure and constraints by the atom block and sections of a job file, read
 * from its first atom line; with an `order` (`atomLimit` entries) the file's k-th atom becomes atom
 * order[k]. Answers 0, a negative value for an incomplete atom block, or a status. */
ZQ_API int load_atom_info(FILE* stream, int atomLimit, const int* order, MmMolecule* m);
/* Appends a ligand point at the centre of every pi system that a metal is drawn bonded to, atom by atom, up
 * to `atomLimit` atoms. Answers 0, or 1 with the molecule as it was. */
ZQ_API int addFakeLigandPts(int atomLimit, MmMolecule* m);

#endif
