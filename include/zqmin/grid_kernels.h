/* The non-bonded kernels of the sorted grid of charge groups, its classes of cells and its multipole far
 * field, for a host that walks a record's grid itself. The grid is the one that a force-field record holds:
 * built by a job on the grid path (FARMPM), or by setupSortGrid of term_kernels.h. `grid` names the record
 * whose grid is walked, and where a routine also takes `ff` the two must be the same record. The entries of
 * the grid count from 0; a cell is given by its first entry, its "head" (-1 for an empty cell), and its
 * list runs on from there. The kernels over groups need a grid that sorts the record's own charge groups.
 *
 * Common arguments:
 *   - x: three coordinates (A) for each atom of the record; q: a partial charge (e) for each. The centre and
 *     the charge of each group are taken from them for the call, as the drivers refresh them.
 *   - types: the van der Waals type of each atom, from 0 to m - 1 for the record's m types; rStar (A) and
 *     eps (kcal/mol): m x m tables read at max(s, t) + m min(s, t) for types s and t; tail: the three fitted
 *     coefficients of the van der Waals tail at each such place. With m = 0 (a record without van der Waals
 *     types) none of the four is read, and they may be NULL.
 *   - gradFlag adds the gradient (kcal/mol/A) into g, three numbers an atom. hessFlag, looked at only with
 *     gradFlag, adds second derivatives: with mapFlag the blocks of pairs of groups that are not being
 *     switched go into H, the record's block Hessian as 9 (N + B) numbers laid out as in term_kernels.h
 *     (a pair without a block is left out); the rest go into diag, six numbers an atom (xx, xy, xz, yy, yz,
 *     zz), which the Hessian therefore always needs. groupFlag adds the electrostatic Hessian of the pairs
 *     being switched, as far as it lies within each group: to diag and, unless groupBlocks is NULL, to the
 *     blocks (9 numbers each, row by row) that groupStart places: for group g of n atoms, the n(n-1)/2 atom
 *     pairs k < l, by k and then l, from block groupStart[g] on; -1 places none.
 *   - pairCount receives the number of atom pairs evaluated; Eelec and Evdw the energies (kcal/mol), set
 *     and not added. shares: half the energy of each pair that an atom is in, added: the N electrostatic
 *     shares, then, where the routine has van der Waals terms, the N van der Waals shares.
 * Every routine answers 0, or 1 with a message and nothing touched when it refuses a call: a NULL record or
 * array that the call needs, two records where one is wanted, a record without the grid, tree or Hessian
 * that the call needs, a grid that does not sort the record's charge groups, an entry, type, level or node
 * outside the record, a count below 0, or numbers that are not finite. Those that answer a number say so.
 */
#ifndef ZQMIN_GRID_KERNELS_H
#define ZQMIN_GRID_KERNELS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>

/* ---- Pairs of groups in the same or touching cells, each met once over the whole grid */

/* Coulomb terms switched off between FARELECT and FARELECT2 by the distance of the group centres and shifted
 * by the group charges; van der Waals with its tail, ending at VDW2. Pairs within one group, bonded groups
 * of one molecule and two frozen groups are passed over. */
ZQ_API int EGnb6_12s_e_GridNear(const MmForceField* grid, int* pairCount, const double* x, const double* q,
                                const int* types, const double* rStar, const double* eps, const double* tail,
                                int gradFlag, int hessFlag, int mapFlag, int groupFlag, double* Eelec,
                                double* Evdw, double* g, double* H, double* diag, double* groupBlocks,
                                const int* groupStart, MmForceField* ff);
/* The same with the 6-12 form at every distance. */
ZQ_API int EGnb6_12_e_GridNear(const MmForceField* grid, int* pairCount, const double* x, const double* q,
                               const int* types, const double* rStar, const double* eps, int gradFlag,
                               int hessFlag, int mapFlag, int groupFlag, double* Eelec, double* Evdw,
                               double* g, double* H, double* diag, double* groupBlocks, const int* groupStart,
                               MmForceField* ff);
ZQ_API int EGnb6_12s_e_GridNear_noH(const MmForceField* grid, int* pairCount, const double* x,
                                    const double* q, const int* types, const double* rStar, const double* eps,
                                    const double* tail, int gradFlag, double* Eelec, double* Evdw, double* g,
                                    MmForceField* ff);
/* The same pairs with plain Coulomb and the 6-12 form at every distance. With listFlag they become the
 * record's list of near pairs of groups (its Hessian blocks zeroed), each marked as touching when two of its
 * atoms lie within touchFactor times their R*. */
ZQ_API int EGnb6_12s_e_GridNear_sort(double touchFactor, const MmForceField* grid, int* pairCount,
                                     const double* x, const double* q, const int* types, const double* rStar,
                                     const double* eps, int gradFlag, int listFlag, double* Eelec,
                                     double* Evdw, double* g, MmForceField* ff);

/* ---- The groups of one cell, from ownHead on, with those of nHeads others, from each of heads on */

/* Each ordered pair met is evaluated in whole, with the forms of EGnb6_12s_e_GridNear. An ownHead of -1
 * sets pairCount to 0 and leaves the energies; no other cells set all three to 0. */
ZQ_API int EGnb6_12s_e_GridPair(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                                int* pairCount, const double* x, const double* q, const int* types,
                                const double* rStar, const double* eps, const double* tail, int gradFlag,
                                int hessFlag, int mapFlag, int groupFlag, double* Eelec, double* Evdw,
                                double* g, double* H, double* diag, double* groupBlocks,
                                const int* groupStart, double* shares, MmForceField* ff);
ZQ_API int EGnb6_12s_e_GridPair_noH(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                                    int* pairCount, const double* x, const double* q, const int* types,
                                    const double* rStar, const double* eps, const double* tail, int gradFlag,
                                    double* Eelec, double* Evdw, double* g, MmForceField* ff);
/* Electrostatics alone; shares holds N numbers. */
ZQ_API int EGnb_e_GridPair(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                           int* pairCount, const double* x, const double* q, int gradFlag, int hessFlag,
                           int mapFlag, int groupFlag, double* Eelec, double* g, double* H, double* diag,
                           double* groupBlocks, const int* groupStart, double* shares, MmForceField* ff);
ZQ_API int EGnb_e_GridPair_noH(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                               int* pairCount, const double* x, const double* q, int gradFlag, double* Eelec,
                               double* g, MmForceField* ff);
ZQ_API int EGnb_e_GridPair_noH_partE(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                                     int* pairCount, const double* x, const double* q, int gradFlag,
                                     double* Eelec, double* g, double* shares, MmForceField* ff);

/* ---- The record's list of near pairs of groups, as EGnb6_12s_e_GridNear_sort last made it */

/* selector 1 takes the pairs that do not touch, 2 those that do, any other all. With listFlag (and the
 * Hessian) the blocks between the two groups of each pair are kept in the list itself and H is not read; the
 * diagonal blocks go into diag. */
ZQ_API int EGnb6_12s_e_GridPairList(int selector, int* pairCount, const double* x, const double* q,
                                    const int* types, const double* rStar, const double* eps,
                                    const double* tail, int gradFlag, int hessFlag, int listFlag,
                                    int groupFlag, double* Eelec, double* Evdw, double* g, const double* H,
                                    double* diag, double* groupBlocks, const int* groupStart, double* shares,
                                    MmForceField* ff);
ZQ_API int EGnb6_12s_e_GridPairList_noH(int selector, int* pairCount, const double* x, const double* q,
                                        const int* types, const double* rStar, const double* eps,
                                        const double* tail, int gradFlag, double* Eelec, double* Evdw,
                                        double* g, MmForceField* ff);
/* Shifted Coulomb terms, never switched, and the repulsion of the 6-12 form, eps x (x + x^2/30) for
 * x = (R* / r)^6, at every distance. */
ZQ_API int EGnb12s_e_GridPairList_noH(int selector, int* pairCount, const double* x, const double* q,
                                      const int* types, const double* rStar, const double* eps, int gradFlag,
                                      double* Eelec, double* Evdw, double* g, double* shares,
                                      MmForceField* ff);

/* ---- The multipole far field, over expansions of 72 numbers as M2M and M2L take them */

/* Expands the charges q (NULL: none) below every node of the grid's oct-tree. */
ZQ_API int generateMultipoles(MmForceField* grid, const double* x, const double* q);
/* Adds to *E half the energy of the charged atoms of one cell, from head on, in the potential of the local
 * expansion `local` about `centre` (since each distant pair is met from both of its cells), and with gradFlag
 * their whole gradient into g and, with hessFlag too, their diagonal blocks into diag (six an atom). */
ZQ_API int L2P(const MmForceField* grid, int head, const double* centre, const double* local, const double* x,
               const double* q, int gradFlag, int hessFlag, double* E, double* g, double* diag);
/* Adds to *Eelec and *Evdw half the plain Coulomb and buffered 14-7 energy (with its tail, ending at VDW2)
 * of the atoms of one cell with those of nHeads others, less the pairs in `excluded`, and the derivatives
 * on the own cell's atoms. Answers the number of pairs, or -1 when refused. */
ZQ_API int P2P(const MmForceField* grid, int head, const int* heads, int nHeads, const MmPairList* excluded,
               const double* x, const double* q, const int* types, const double* rStar, const double* eps,
               const double* tail, int gradFlag, int hessFlag, double* Eelec, double* Evdw, double* g,
               double* diag, MmForceField* ff);

/* ---- Classes of cells */

/* Appends to dst, from *count on, the head of every occupied cell below node `node` of tree level `level`
 * (0 the root); finestLevel must be the tree's last. Answers 0, 1 when a head found no room within
 * maxCount, or -1 when refused. */
ZQ_API int allLeafs(int level, int finestLevel, int node, const MmForceField* grid, int* dst, int* count,
                    int maxCount);
/* The offsets (dx, dy, dz) of the cells beyond a cell's neighbours that come within farElect2 (or farElect
 * when farElect2 is not positive) of it, over half of space: 'a' those that come within vdw2, 'b' those
 * wholly within farElect, 'c' the rest. Each list needs room for 3 n^3 ints, n = trunc(farElect2 /
 * cellWidth) + 9; a NULL list is not filled, and without listB nothing is. The counts may be NULL. `level`
 * 1 to 3 prints a summary, a map or a line for each cell. farElect2 may not exceed 60 cell widths. */
ZQ_API int genNearRange(int* countA, int* listA, int* countB, int* listB, int* countC, int* listC,
                        double cellWidth, double vdw2, double farElect, double farElect2, int level);
/* Compares oldNear with the pairs (i, j), i below `count` and j above i, of entries in the same or touching
 * cells that are not short-range pairs of the record: adds to leftNear the pairs of oldNear that are no
 * longer among them and to newNear those that are new. Answers the number of such pairs, or -1. */
ZQ_API int resortGridPairs(int count, const MmPairList* oldNear, MmPairList* leftNear, MmPairList* newNear,
                           const MmForceField* grid, const MmForceField* ff);

#endif
