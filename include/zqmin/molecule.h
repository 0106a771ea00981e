/* Building a molecule and reading it back. Call these from one thread, while no job runs on it.
 * An "id" counts atoms from 1 and an "index" from 0, both in the host's own order, whatever order a job keeps
 * the atoms in. A null molecule is refused with 1. */
#ifndef ZQMIN_MOLECULE_H
#define ZQMIN_MOLECULE_H

#include <zqmin/export.h>
#include <zqmin/properties.h>
#include <zqmin/runtime/files.h>
#include <zqmin/types.h>

#include <stddef.h>
#include <stdio.h>

/* ---- Life cycle ---- */

/* Runs when the library is loaded, and starts the clocks. */
ZQ_API void mechDllInit(void);

/* A molecule with room for `maxAtoms` atoms (32768 at most) and the settings of `keywords`, which may be
 * NULL. CONSTRAIN holds only if `maxCons` is above 0. `status`, if given, receives 0, 4 for a bad keyword,
 * or 12, which also answers a negative `maxAtoms` or one above the limit. Unless the answer is NULL the
 * molecule must be freed, whatever the status. */
ZQ_API MmMolecule* createMmMolecule(int maxAtoms, int maxCons, const char* keywords, int* status);

/* The same in the host's memory: sizeofMmMolecule() bytes from malloc or calloc. */
ZQ_API void initMmMolecule(MmMolecule* memory, int maxAtoms, int maxCons, const char* keywords, int* status);
ZQ_API size_t sizeofMmMolecule(void);

/* Stops a job that still runs and releases the molecule, with the memory it stands in. NULL is ignored. */
ZQ_API void freeMmMolecule(MmMolecule* m);

/* Releases what the last job built from the force field; the next job builds it again. */
ZQ_API void destroy_hold(MmMolecule* m);

/* The first call releases the MMFF and AMBER parameter tables. Answers the number of calls so far. */
ZQ_API int freeFFstatics(void);

/* ---- Settings ---- */

/* Reads more keywords; settings that they do not name stay as they are. 4 for a bad keyword or value. */
ZQ_API int setMmKeys(MmMolecule* m, const char* keywords);

/* Checks and completes the settings; 0 means that a job may run. A keyword error at creation is
 * reported by the first call. */
ZQ_API int checkMmSanity(MmMolecule* m);

/* Lends the molecule the names of its job files, or NULL for the defaults. */
ZQ_API int setMmFileNames(MmMolecule* m, const FileNameContext* context);

/* ---- Atoms ---- */

/* Sets atom `id`, which may be a new one. Element 0 is a dummy; one above 118 or below 0, or a coordinate
 * that is not finite, is refused with 1. A NULL label keeps the old one, an empty
 * one gives the default, such as "C12". `hint`, if given, is a force-field type by number or name.
 * `freeze`: 0 changes nothing, 1 freezes the atom, and 2 and above name its rigid group. */
ZQ_API int setMmAtom(MmMolecule* m, int id, int element, const char* label, const char* hint,
                     const double xyz[3], int freeze);

/* Replaces the position and the partial charge, where given, of the atom `offset` places after `id`. Values
 * that are not finite are refused with 1. */
ZQ_API int modMmAtom(MmMolecule* m, int id, int offset, const double xyz[3], const double* charge);

/* Answers `index`, or -1 if there is no such atom. */
ZQ_API int getMmAtom(const MmMolecule* m, int index, double xyz[3]);

enum { MM_ATOM_FORMAL_CHARGE = 1, MM_ATOM_PARTIAL_CHARGE = 2, MM_ATOM_LONE_PAIRS = 3 };
/* Available once a job has set up the force field. */
ZQ_API int getMmAtomProp(const MmMolecule* m, int what, int index, double* value);

/* The index of the first atom with this label, or -1. */
ZQ_API int indexByLabel(const MmMolecule* m, const char* label);

/* Reorders the host's own arrays of `count` atoms as the first bond reorders the molecule: the FREEZE=
 * range goes to the end. Either array may be NULL; `spare` is not read. */
ZQ_API int remapFrozenAts(MmMolecule* m, int count, void* spare, double* xyz, int* values);

/* ---- Bonds ---- */

/* Bonds two atoms that have been set. Types: 1 to 4 by order, 5 aromatic, 6 forming or breaking in a
 * transition state, 0 from a ligand point to one of its atoms, 11 and 12 the wedges of a sketch, -100 from
 * an atom to a lone-pair point. Answers 1 for any other type, 999 for ids that are not two different atoms,
 * and 11 or 12 when there is no room. */
ZQ_API int setMmBond(MmMolecule* m, int idA, int idB, int type);

/* Answers 1 if the bond was there, else 0. */
ZQ_API int delMmBond(MmMolecule* m, int idA, int idB);

/* Changes the type of a bond; -1 if there is none, or for a type that setMmBond refuses. */
ZQ_API int modInputBond(MmMolecule* m, int indexA, int indexB, int type);

/* ---- Constraints ---- */

/* Constrains the atoms with ids a to d, of which the unused are 0, to `goal` in Angstrom or degrees.
 * Kinds: 1 distance, 2 angle, 3 dihedral, or 0 to go by the number of atoms. Some dihedral goals are codes:
 *     +-720, +-(720 + x)   keep this handedness, by 35 or x degrees out of plane
 *     +-(800 + x)          a dihedral bound of +-x degrees
 *     4000, -4000          cis, trans
 * Answers 1 for a bad or missing atom, and 10, adding nothing, when all the atoms are frozen. */
ZQ_API int setMmCons(MmMolecule* m, int a, int b, int c, int d, int kind, double goal);

/* Drops all but the first `count` constraints, and with them a THAW= count. */
ZQ_API int resetMmCons(MmMolecule* m, int count);

/* Adds a coordinate that an energy profile drives from `limit1` to `limit2`. */
ZQ_API int setMmDynCons(MmMolecule* m, int a, int b, int c, int d, int kind, double goal, double limit1,
                        double limit2, int steps);

/* ---- What a conformer search moves ---- */

/* Turns the n-th bond set (from 1) through `fold` positions. */
ZQ_API int setMmBondFold(MmMolecule* m, int bond, int fold);
/* 1 inverts the atom, 2 to 4 flip it within its ring. */
ZQ_API int setMmAtomFold(MmMolecule* m, int id, int fold);
/* Makes the folds given so far the search's selection, in place of its own rules. */
ZQ_API int convertMmFolds(MmMolecule* m);

/* ---- Properties ---- */

/* The molecule's dictionary, which stays its own. */
ZQ_API PropDict* getMMpropDict(MmMolecule* m);

/* Replaces the dictionary by the entries of `dict`, which is used up. */
ZQ_API int setMMpropDict(MmMolecule* m, PropDict* dict);

/* As initPropArc, for the molecule's dictionary or, without a molecule, the process-wide one. A dictionary
 * that stays empty gets a marker entry. */
ZQ_API int initMMpropArc(MmMolecule* m, FILE* file, int* count, const char* endMarker);

/* Adds or replaces one property, as add2propCg does; 1 without a name. */
ZQ_API int setMmProp(MmMolecule* m, const char* name, int rows, int cols, int propClass, const double* values,
                     const void* texts);

/* Evaluates a property formula, as BDformulaParse2 does: without a molecule, over the global properties. */
ZQ_API int getMmProp(MmMolecule* m, const char* formula, char* text, int reserved, double* value);

/* Computes the properties of the present geometry; 1 before a job has set up the force field. */
ZQ_API int doMMprops(MmMolecule* m);

/* Eight entries for each atom: the atoms, from 0, of the smallest ring of four to six through it, then -1. */
ZQ_API int getMmSmallRings(MmMolecule* m, int* rings);

/* The formal charge that these numbers of bonds imply; `text`, if not NULL, receives it as a fraction. A
 * count below 0 or above 64 answers NaN and an empty text. */
ZQ_API double getDefFormalCharge(int element, int singles, int aromatics, int doubles, int twoAndAHalf,
                                 int triples, int quadruples, int others, char* text);

/* The usual symbol of an MMFF atom type. */
ZQ_API int loadMMFFname(int type, char name[8]);

/* Gives a molecule drawn with single bonds and all its hydrogens its double and triple bonds. `bondTypes`, if
 * not NULL, receives the type of each bond, in the order given. Answers 2 when a bond is not single. */
ZQ_API int generateMultiBonds(MmMolecule* m, int* bondTypes);

/* ---- Without a molecule ---- */

/* The molecular formula, such as "C2 H6 O", cut with "..." if `size` bytes are too few. */
ZQ_API void stoich_(const int* atomCount, const int* elements, char* text, int* length, int size);

/* Replaces each 3 x 3 block B of a 3N x 3N Hessian by R^T B R. Both matrices are stored by rows. */
ZQ_API void rothess(const double rotation[9], int atomCount, double* hessian);

#endif
