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

/* The X rules by address, for terms that no force field's table holds. Atoms count from 1, `xyz` holds three
 * doubles an atom, classes are X coordination classes (7 a ligand point, 50 a centre of no known shape), and
 * the outputs may be NULL. Lengths are Angstrom, angles degrees; the constants are kcal/mol per square
 * Angstrom for stretches and out-of-plane heights, per square degree for bends, and the torsion barrier is
 * kcal/mol. Coordinates or angles that are not finite numbers leave the outputs as they are.
 *
 * init_x_tble_ fills the 86 x 86 single-bond lengths of elements 0 to 85 that getxbond_ reads, at
 * [b * 86 + a] for elements a and b; getxbond_ uses its own table when `xTable` is NULL. Bit 6 of `runFlags`
 * (MAINTAIND0) keeps angles at centres of no known shape; the other rules read no run flags. */
ZQ_API void init_x_tble_(double* xTable);
ZQ_API void getxbond_(const int* i, const int* j, const int* atomicNumbers, const int* xClassI,
                      const int* xClassJ, const int* bondType, const double* xyz, double* r0, double* k,
                      const double* xTable);
ZQ_API void getxbend_(const int* elementI, const int* elementJ, const int* elementK, const int* xClassI,
                      const int* xClassJ, const int* xClassK, const double* degrees, double* theta0,
                      double* k, const int* runFlags);
ZQ_API void getxoop_(const int* elementI, const int* centre, const int* elementK, const int* elementL,
                     const int* centreClass, double* k, const int* runFlags);
ZQ_API void getxtor_(const int* xClassI, const int* xClassJ, const int* xClassK, const int* xClassL,
                     const double* degreesIJK, const double* degreesJKL, const int* bondType,
                     int* periodicity, double* barrier, const int* runFlags);

/* Prepares a molecule for an MM4 program. `labels` gets 8 characters for each atom, empty except in
 * carboxylate ("C+", "O-", "O") and nitro groups ("N+", "O-", "O"). A `*count` that is not 0 is replaced by
 * the number of bonds about which the carbon rings can flex. 6 if the molecule cannot be typed. */
ZQ_API int xtoMM4pre(const MmMolecule* molecule, char* labels, int* count);

/* The length in Angstrom that the 2-D sketch force field gives a single bond between two elements, given by
 * their atomic numbers in either order. Never below 1. */
ZQ_API double default2DbondLength(int elementA, int elementB);

#endif
