/* Records that a job's builders and searches keep, for a host: the conformer list of a search and the dump
 * of a block Hessian given as the host's own arrays. A NULL handle or array, a count out of range or a
 * number that is not finite is refused before any work, with a message.
 */
#ifndef ZQMIN_BUILDER_STEPS_H
#define ZQMIN_BUILDER_STEPS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/types.h>

/* ---- Conformer lists */

/* The conformers a search keeps: an energy (kcal/mol, 0 for a free slot) and coordinates for each slot. */
typedef struct MmConformerList MmConformerList;
ZQ_API MmConformerList* mallocConformerList(void);
ZQ_API void releaseConformerList(MmConformerList* list);
/* Appends a slot of `atomCount` atoms (three numbers each) with the energy. Answers 0, or 1 when refused. */
ZQ_API int conformerListAppend(MmConformerList* list, double energy, const double* xyz, int atomCount);
/* The number of slots, free ones too; -1 without a list. */
ZQ_API int conformerListCount(const MmConformerList* list);
/* The list's lowest, highest and mean energy and its partition correction, as statMolList last left them.
 * Answers 0, or 1 when refused. */
ZQ_API int conformerListEnergies(const MmConformerList* list, double energies[4]);
/* Recomputes the lowest, highest and mean energy over the occupied slots and clears the partition
 * correction; the molecule is not read and may be NULL. Answers 1, or 0 without a list. */
ZQ_API int statMolList(const MmMolecule* m, MmConformerList* list);

/* ---- The block Hessian */

/* Prints the block Hessian of `atomCount` atoms, atom by atom. `hessRowStart` (atomCount + 1 entries) holds
 * the place in `hessNbrs` of each atom's own entry, which is followed by its partners, higher atoms in
 * ascending order; the last entry is the entry count. `sparseHessian` holds for each atom in turn the x row
 * (xx, xy, xz and three numbers per partner), the y row (yy, yz, three per partner) and the z row (zz,
 * three per partner). Answers the atom count, or -1 when refused. */
ZQ_API int printSparse(int atomCount, const double* sparseHessian, const int* hessRowStart,
                       const int* hessNbrs);

/* ---- The final geometry table */

/* Prints the table of a run's atoms, nothing when the message level of `runFlags` is 0: for each atom its
 * label (trailing blanks dropped, squeezed with a "~" to `labelWidth` and to 9 or 12), element, type name
 * (`typeNames`, may be NULL), type number, coordinates, and, where given (else NULL), the formal charge, the
 * partial charge (with the net charge after the table), the size of the induced dipole (three numbers an
 * atom), the charge group of atoms sharing one (from 0) and the host's number of the atom (from 0).
 * `movable` marks the frozen atoms (0) and rigid groups (2 and up) when the frozen bit is set. Answers 0,
 * or 1 when refused. */
ZQ_API int p_geomMerck(int atomCount, const char* const* labels, int labelWidth, const int* types,
                       const int* atomicNumbers, const double* xyz, unsigned runFlags, const int* movable,
                       const char* const* typeNames, const double* formalCharges,
                       const double* partialCharges, const double* inducedDipoles, const int* chargeGroups,
                       const int* atomRemap);

/* ---- The AMBER and CHARMM typers */

/* Types the record's atoms anew for AMBER (an X type for an atom that no rule fits) or CHARMM (which gives
 * up there), over the installation's parameter files, read on first use. As in the record's fill, the
 * record's own molecule gives the atomic numbers, bonds, run flags, coordinates and hints: `parameterFile`,
 * `elements`, `bondTable`, `runFlags`, `xyz`, `extra`, `hints`, `extraFlag` and `typeTable` are not read and
 * may be NULL or 0. `atomCount`, when given, must be the record's atom count. `types` (may be NULL)
 * receives the type numbers, `labels` (may be NULL) the type names in 8 characters an atom (padded with
 * NULs), `charges` (may be NULL) zeros. Answers 0, 6 when an atom cannot be typed or the files cannot be
 * read, or 1 when refused; xtoAmber_ answers minus the number of atoms that no rule fitted, when some took
 * an X type. */
ZQ_API int xtoAmber_(const void* parameterFile, const int* atomCount, const int* elements,
                     const MmBondTable* bondTable, const int* runFlags, const double* xyz, double extra,
                     int* types, char* labels, double* charges, const MmHintTable* hints, MmForceField* ff,
                     int extraFlag);
ZQ_API int xtocharmm_(const void* parameterFile, const int* atomCount, const int* elements,
                      const MmBondTable* bondTable, const int* runFlags, const double* xyz, int* types,
                      char* labels, double* charges, const MmHintTable* hints, MmForceField* ff,
                      const void* typeTable);

/* ---- The steps of the minimum-degree ordering */

/* The graph of a sparse symmetric matrix while its rows are eliminated one by one. Vertices count from 1. */
typedef struct MmQuotientGraph MmQuotientGraph;
ZQ_API MmQuotientGraph* mallocQuotientGraph(void);
ZQ_API void releaseQuotientGraph(MmQuotientGraph* graph);
/* Sets up the graph of the order-n matrix whose upper triangle `IA` (n + 1 row starts) and `JA` (columns)
 * hold, from 1, each row ascending; the diagonal may stand and is not read. */
ZQ_API int mdi_(MmQuotientGraph* graph, int n, const int* IA, const int* JA);
/* Eliminates `pivot`, merging its neighbours and elements into one new element (mdm_), purges what that
 * element covers and eliminates the members left with nothing else (mdp_), and updates the members'
 * degrees (mdu_). Each answers 0, or 1 when the pivot is not ready for that step: mdm_ takes a vertex not
 * yet eliminated after mdi_ or mdu_, mdp_ the pivot of the mdm_ before it, mdu_ that of the mdp_. */
ZQ_API int mdm_(MmQuotientGraph* graph, int pivot);
ZQ_API int mdp_(MmQuotientGraph* graph, int pivot);
ZQ_API int mdu_(MmQuotientGraph* graph, int pivot);
/* The vertex of least degree to eliminate next, 0 when none is left, or -1 without a graph or in the midst
 * of a pivot's steps. */
ZQ_API int mdNextPivot(MmQuotientGraph* graph);
/* Writes the vertices eliminated so far, in order, as far as `room` allows, and answers their number; -1
 * without a graph. */
ZQ_API int mdOrder(const MmQuotientGraph* graph, int* P, int room);

#endif
