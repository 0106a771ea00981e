/* Harmonic frequencies, ideal-gas thermochemistry, and the symmetric eigen-solver under them.
 *
 *   - Masses are amu. Frequencies are cm-1, negative for imaginary modes. Matrices are stored by columns.
 *   - Coordinates are in BOHR, except those of vib_freqc_.
 *   - `group` is a three-character point-group code in stored or display form ("CNV", "C2v"), with the order
 *     of its main axis; see symmetry.h. Under "C1 " a collinear molecule is still treated as linear.
 *   - The lengths of character arguments come last. Arguments named `spare` are not read.
 */
#ifndef ZQMIN_VIBRATIONS_H
#define ZQMIN_VIBRATIONS_H

#include <zqmin/export.h>

/* The entries of a thermochemistry `result`, and of the property MM_THERMS.
 * Energies are kcal/mol, entropies kcal/(mol K), heat capacities cal/(mol K). */
enum {
    MM_THERMO_ZPE,
    MM_THERMO_FREE_ENERGY, /* H - TS */
    MM_THERMO_H_TRANSLATION,
    MM_THERMO_H_ROTATION,
    MM_THERMO_H_VIBRATION, /* without the zero-point energy */
    MM_THERMO_S_TRANSLATION,
    MM_THERMO_S_ROTATION,
    MM_THERMO_S_VIBRATION,
    MM_THERMO_CV_TRANSLATION,
    MM_THERMO_CV_ROTATION,
    MM_THERMO_CV_VIBRATION,
    MM_THERMO_TOTAL_H, /* with the zero-point energy and RT */
    MM_THERMO_TOTAL_S,
    MM_THERMO_TOTAL_CV,
    MM_THERMO_UNUSED,        /* never written */
    MM_THERMO_LIMITED_MODES, /* written by vib_freqc_ alone */
    MM_THERMO_COUNT
};

/* The entries of `intOptions` and `realOptions` that are read, counted from 0. */
enum {
    MM_THERMO_INT_UNIT = 12,       /* of what is printed: kJ, unless one of the two below */
    MM_THERMO_INT_MODE_TABLE = 55, /* 1 makes normoutwrite_ print displacements */
    MM_THERMO_INT_USE_CUT = 91,
    MM_THERMO_REAL_SCALE = 54, /* of the frequencies */
    MM_THERMO_REAL_CUT = 91,
    MM_THERMO_REAL_LIMIT = 92 /* thermoc's limitH */
};
enum { MM_THERMO_UNIT_KCAL = 1, MM_THERMO_UNIT_AU = 2 };

/* ---- Thermochemistry
 * vib_freqc_, thermo2_ and thermorange_ also print an MM4 enthalpy of formation and store it as MM4_ENTH and
 * MM4_HOF, if the process-wide dictionary holds MM4_HOFTERM1. */

/* From a Hessian in kcal/(mol A^2) and coordinates in Angstrom to the result at 298.15 K and 1 atm, with
 * limitH = 0.5. Atoms of mass 0 are left out. The result is NaN if the input is not finite. */
ZQ_API void vib_freqc_(const int* nAtoms, const double* xyz, const int* spare, const double* hessian,
                       const double* masses, const char* group, const int* order, double* result,
                       int groupLength);

/* From frequencies and ascending moments of inertia (amu A^2), at a temperature (K) and pressure (atm).
 * A mode contributes at most limitH RT, limitS R and limitCv R (0: no limit; limitH alone stands for limitH,
 * 2 limitH, limitH), and one at or below `cut` takes those values. Entropies are cal/(mol K) here. Any output
 * may be null. `table` has nvib + 4 rows of five: translation, rotation, the modes, their sum and the total,
 * each as ZPE (RT in the first row), H, S, Cv and, for a mode, the fraction in the ground state. */
ZQ_API int thermoc(const char* group, int order, int nvib, const double* frequencies, const double* moments,
                   double* entropy, double mass, double cut, double limitH, double limitS, double limitCv,
                   double temperature, double pressure, double scale, double* enthalpy, double* freeEnergy,
                   double* heatCapacity, int* limitedModes, double* table);

/* From frequencies and a geometry. printLevel 1 prints a heading, 2 the table, 3 also each mode with its
 * label and infrared intensity; -1 the free energy, -2 one row of totals, -3 that row under column heads.
 * `labels`, `intensities` and `limitedModes` may be null. */
ZQ_API int thermo2_(const int* nAtoms, const char* group, const int* order, const void* spare,
                    const double* xyz, const double* temperature, const double* pressure, const int* nvib,
                    const double* frequencies, const int* intOptions, const double* realOptions,
                    const double* masses, const int* printLevel, double* result, const char* labels,
                    const double* intensities, int* limitedModes, int groupLength, int labelLength);

/* The same from the `first` to the `last` temperature; a step of 0 or less gives the first alone. Stores
 * THERMO_RANGE_TEMPS, _GIBBS, _H (kJ/mol), _S (kJ/(mol K)) and _CV (J/(mol K)) in the process-wide
 * dictionary. `result` is that of the last temperature. */
ZQ_API int thermorange_(const int* nAtoms, const char* group, const int* order, const void* spare,
                        const double* xyz, const double* first, const double* last, const double* step,
                        const double* pressure, const int* nvib, const double* frequencies,
                        const int* intOptions, const double* realOptions, const double* masses,
                        const int* print, double* result, int groupLength);

/* The total mass and the principal moments of inertia, ascending, in amu A^2. */
ZQ_API void moment_(const int* nAtoms, const double* xyz, double* mass, double* moments,
                    const double* masses);

/* -1 if the atoms lie on a line, else 0 (also without coordinates). */
ZQ_API int is_linear_(const int* nAtoms, const double* xyz);

/* ---- The steps of a vibrational analysis. What these print goes to standard output. */

/* Divides each element of the Hessian by the roots of the masses of its two atoms; nothing without both. */
ZQ_API void masswt_(const int* nAtoms, const int* ld, double* hessian, const double* masses);

/* Removes translations and rotations from a mass-weighted Hessian. Also gives those six `vectors` (the fourth
 * is zero for a linear molecule) and the 3N x 3N projector, and prints all three from printLevel 4. */
ZQ_API void projectm_(const int* nAtoms, const int* nCoordinates, const int* printLevel, const double* xyz,
                      double* projector, double* vectors, double* hessian, const double* masses);

/* The six vectors for a given centre and three axes, the columns of `axes`. */
ZQ_API void formtrm_(const int* nAtoms, const int* nCoordinates, const double* xyz, const double* centre,
                     const double* axes, double* vectors, const double* masses);

/* product = left matrix right, all n x n with leading dimension ld; `product` may be `matrix`. */
ZQ_API void onetr_(const int* n, const int* ld, const double* left, const double* right, double* work,
                   const double* matrix, double* product);

ZQ_API void prnthess_(const int* n, const double* matrix);

/* Drops the five or six modes of least frequency and closes up the other nvib, with their vectors and
 * three-character labels. */
ZQ_API void normout_(const int* nAtoms, const int* nCoordinates, const void* spare, double* vectors,
                     double* frequencies, char* labels, int* nvib, const void* spare2, const void* spare3,
                     const void* spare4, const char* group, const double* xyz, int spareLength,
                     int labelLength, int groupLength);

/* The k least magnitudes among m values, ascending, and where they stand; 123456.78 marks a free slot. */
ZQ_API void check_value_(const int* k, int* positions, double* magnitudes, const int* m, const double* list);

/* Enters a value and its position at `slot` of such a list; the last entry drops out. */
ZQ_API void insert_value_(const int* position, const int* slot, const double* value, const int* k,
                          int* positions, double* magnitudes);

/* Prints the scaled frequencies or the table of modes. There are three axis letters, three characters to a
 * mode's label and eight to an atom's. */
ZQ_API void normoutwrite_(const int* nAtoms, const int* ld, const int* nModes, const char* axisLetters,
                          const double* vectors, const double* frequencies, const char* labels,
                          const int* intOptions, const double* realOptions, const char* atomLabels,
                          int letterLength, int labelLength, int atomLabelLength);

/* ---- Symmetric matrices */

/* Reads the lower triangle of the n x n matrix `a` (by columns) and replaces it by the unit eigenvectors, one
 * a column; `w` receives the eigenvalues in ascending order, or NaN if the matrix is not finite or the
 * iteration fails. Householder reduction and shifted QR; an off-diagonal element counts as converged once its
 * square is 1e-18 or less, whatever the scale of the matrix. The work space is a process-wide block that
 * grows as needed: one call at a time. */
ZQ_API void ssqeig_ab_(const int* n, double* a, double* w);

/* Sets the process-wide block to serve order n, even when it was larger. */
ZQ_API void ssqeig_ab0_(const int* n);

/* The same decomposition in the caller's work space: 5n + 16 doubles, or four arrays of n doubles (e, d, e2,
 * u) and three of n ints. These touch nothing else. */
ZQ_API void ssqeig_ab1_(const int* n, double* a, double* w, double* work);
ZQ_API void ssqeig_ab2_(const int* n, double* a, double* w, double* e, double* d, double* e2, int* p1,
                        int* p2, int* p3, double* u);

/* The same result from LAPACK dsyev, in the process-wide block; its status is not looked at. */
ZQ_API void ssqeig2_(const int* n, double* a, double* w);

/* a = 0; b = s a; the dot product, NaN without both arrays. */
ZQ_API void aclear_(const int* n, double* a);
ZQ_API void ascale_(const int* n, const double* s, const double* a, double* b);
ZQ_API double sprod_(const int* n, const double* a, const double* b);

#endif
