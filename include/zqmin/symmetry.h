/* Point groups: finding them, and making a geometry symmetric. docs/symmetry.md tells what the method can do.
 *
 *   - A group is a code of three blank-padded capitals without a terminator (C1, CS, CI, CN, S2N, CNV, CNH,
 *     DN, DND, DNH, TD, TH, O, OH, IH, CIV, DIH) and the order n of its main axis. `groupLength` is 3.
 *   - Matrices are nine doubles, column by column. An operation M carries the position r to transpose(M) r.
 *   - `image` has MM_MAX_SYMMETRY_OPERATIONS entries for each atom: where each operation takes that atom.
 *   - `elements` are atomic numbers; only atoms with equal ones can be images of each other.
 *   - `work` and `table` are not touched and may be null. Any thread may call these functions at any time.
 */
#ifndef ZQMIN_SYMMETRY_H
#define ZQMIN_SYMMETRY_H

#include <zqmin/export.h>

#define MM_MAX_SYMMETRY_OPERATIONS 48

/* Names the point group. xyzOut is xyzIn, centred and turned by `trans` so that the main axis is z.
 * `tol` is raised if the main axis needs it. When useSymmetry and symSwitch are both 0 the molecule is not
 * examined: it is C1 and stays where it is. */
ZQ_API void symaxs_(const int* nAtoms, const int* elements, const double* xyzIn, double* xyzOut,
                    double* trans, char* group, int* order, double* tol, const int* useSymmetry,
                    const int* symSwitch, int groupLength);

/* The same with the operations, of which the first is the identity; `ops` needs room for 48. Those that the
 * geometry lacks are removed, with a message. The caller's orientation is kept where it serves as well as
 * the standard one, and `trans` is then the identity. */
ZQ_API void symtry_(const int* nAtoms, const int* elements, const double* xyzIn, char* group, int* order,
                    double* xyzOut, double* trans, int* nOps, int* image, double* ops, const double* tol,
                    const int* useSymmetry, const int* symSwitch, int groupLength);

/* A quick test for flat drawings: CS when the atoms lie within `tol` of the plane x = 0 or z = 0, else C1.
 * Nothing is moved, every atom is unique and its own image, and `elements` is not read. */
ZQ_API void flatCsSymtry(const int* nAtoms, const int* elements, const double* xyzIn, char* group, int* order,
                         double* xyzOut, const double* tol, double* trans, int* nOps, int* dof, int* nUnique,
                         int* unique, int* image, double* ops);

/* symtry_ without messages, always in the standard orientation. `status` receives the number of operations
 * removed, else -1 if the group gave way to S2N, and is otherwise left alone. */
ZQ_API void symtryq_(const int* nAtoms, const int* elements, const double* xyzIn, char* group, int* order,
                     double* xyzOut, double* trans, int* nOps, int* image, double* ops, const double* tol,
                     const int* useSymmetry, const int* symSwitch, int* status, int groupLength);

/* Describes the symmetry at a tolerance of 1e-4, and answers 1 if more turns up by 1.2e-3. Only then are the
 * second description, the symmetrised xyzNew (in the frame of xyz) and the root-mean-square and largest
 * movement written; else nOps2 is 0. The groups come in display form, terminated, in four characters. */
ZQ_API int symsearch_(int nAtoms, const int* elements, const double* xyz, char* group1, int* nOps1,
                      int* nUnique1, int* dof1, double* xyzNew, char* group2, int* nOps2, int* nUnique2,
                      int* dof2, double* avgMove, double* maxMove);

/* Lists one atom of each set of equivalent atoms and estimates the degrees of freedom that keep the symmetry.
 * `status` is 0, 15 for an atom without images or 16 for a group not handled; `dof` is written only with 0.
 */
ZQ_API void mmnumdof_(const int* nAtoms, const int* nOps, const char* group, const int* order, int* dof,
                      int* nUnique, int* unique, const int* image, int* table, int* status, int groupLength);

/* Zeroes coordinates below tol/2, equalises nearly equal ones and rebuilds every atom from its unique atom.
 * Entries of `unique` may be exchanged for equivalent atoms. */
ZQ_API void tidysym_(const int* nAtoms, const int* nUnique, int* unique, const int* nOps, const int* image,
                     const double* ops, int* work, double* xyz, const double* tol);

/* The rebuilding alone. */
ZQ_API void forcesym_(const int* nAtoms, const int* nUnique, const int* unique, const int* nOps,
                      const int* image, const double* ops, int* work, double* xyz);

/* mmnumdof_ and tidysym_; then atoms and operations are turned back by the inverse of `trans`. */
ZQ_API void fixcoords_(const int* nAtoms, double* xyz, const double* trans, const int* nOps, double* ops,
                       const char* group, const int* order, int* nUnique, int* dof, const double* tol,
                       const int* image, int* unique, int* work, int* table);

/* Moves the unweighted centroid to the origin and tells where it was. */
ZQ_API void center_(const int* nAtoms, const void* unused, double* xyz, double* centroid);

/* Turns a code into its display form in place: "CNV" with 2 becomes "C2v". The first needs four characters
 * and terminates them; the second writes three, and does nothing unless `length` is 3 or 0. A NULL is
 * ignored. */
ZQ_API void prettygroup_(char* code, int n);
ZQ_API void prettygroupf_(char* code, const int* n, int length);

/* The axis, angle (radians) and scale of an operation; the scale is negative for a rotation-reflection. */
ZQ_API void rm2vec_(const double* matrix, double* axis, double* angle, double* scale);

/* The same for the 3 x 3 part of a 4 x 4 matrix, which is negated if it is read as a rotation-reflection.
 * Pass 0 for `depth`. */
ZQ_API void convertMatrixAxisAngle(double* transform, double* ax, double* ay, double* az, double* angle,
                                   double* scale, int depth);

#endif
