/* The force fields' parameter tables, which are read on first use and kept for the process. */
#ifndef ZQMIN_FORCE_FIELDS_H
#define ZQMIN_FORCE_FIELDS_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* The highest MMFF type number met so far, generic X types included; 0 until the parameter file is read. */
ZQ_API int lastMerckType(void);

/* The highest type number of the MMFF94 parameter file; 0 until it has been read to its end.
 * Higher numbers are X types, which each molecule numbers for itself. */
ZQ_API int lastMerckTypeInFile(void);

/* Lets go of the MMFF94 tables, so that the next job reads the file again. Running jobs are not disturbed. */
ZQ_API void freeFmercks(void);

/* Writes 8 characters for each atom, padded with NULs: the name of its SYBYL type (1 to 31) if it is a real
 * atom, else the X label, such as "Fe.6_", that takes the type's magnitude for the coordination class. */
ZQ_API void labelSybyl(int atomCount, const int* types, const int* elements, char* labels);

/* The coordination class and the atomic number of a SYBYL type (0 to 31); a negative value -c stands for
 * class c (up to 50) and element c. Any other value answers class 0 and carbon. NULL answers 0. */
ZQ_API int isyb2x_(const int* type);
ZQ_API int isyb2an_(const int* type);

/* Gives each atom whose hint code is 0 a default: its element's usual SYBYL type in mode 1, or the class of a
 * terminal X atom (-1) in mode 0. Answers the atom count. */
ZQ_API int check_free_standing(int mode, int atomCount, int* hintCodes, const int* elements);

/* The X rules' van der Waals distance R* (Angstrom) and well depth (kcal/mol) of two elements of the given
 * classes; class 7 marks a ligand point, which nothing attracts. Outputs may be NULL. */
ZQ_API void getxvdw_(const int* elementA, const int* elementB, const int* xClassA, const int* xClassB,
                     double* rStar, double* wellDepth);

/* Prepares a molecule for an MM4 program. `labels` gets 8 characters for each atom, empty except in
 * carboxylate ("C+", "O-", "O") and nitro groups ("N+", "O-", "O"). A `*count` that is not 0 is replaced by
 * the number of bonds about which the carbon rings can flex. 6 if the molecule cannot be typed. */
ZQ_API int xtoMM4pre(const MmMolecule* molecule, char* labels, int* count);

/* The length in Angstrom that the 2-D sketch force field gives a single bond between two elements, given by
 * their atomic numbers in either order. Never below 1. */
ZQ_API double default2DbondLength(int elementA, int elementB);

#endif
