/* The engine's own routines that work on its records: the force-field record of a molecule, its bond table,
 * its pair lists and its typing tables. A host holds these records by handle only and gets them from the
 * routines that make them; the minimizer's routines here take the force-field record that a job builds.
 * Arrays are as long as the counts passed beside them, and a NULL record or array does nothing, or answers
 * the failure the routine names.
 */
#ifndef ZQMIN_INTERNALS_H
#define ZQMIN_INTERNALS_H

#include <zqmin/export.h>
#include <zqmin/minimizers.h>
#include <zqmin/properties.h>
#include <zqmin/types.h>

#include <stdio.h>

#ifdef __cplusplus
struct _MMFFprops;
namespace zq {
class BondTable;
class PairList;
struct AtomTreeNode;
struct HintTable;
struct MmJobOpts;
struct RangeTable;
struct RunFlags;
struct RunFlags2;
struct RingDS;
struct TypeDict;
} // namespace zq
typedef struct _MMFFprops MmForceField;
typedef zq::BondTable MmBondTable;
typedef zq::PairList MmPairList;
typedef zq::AtomTreeNode MmAtomTreeNode;
typedef zq::HintTable MmHintTable;
typedef zq::MmJobOpts MmJobSettings;
typedef zq::RangeTable MmRangeTable;
typedef zq::RunFlags MmRunFlags;
typedef zq::RunFlags2 MmRunFlags2;
typedef zq::RingDS MmRingData;
typedef zq::TypeDict MmTypeDict;
#else
/* The force-field record of a molecule: its typing, terms, pair classes and variable map. */
typedef struct _MMFFprops MmForceField;
/* Who is bonded to whom, and by what bond type. */
typedef struct MmBondTable MmBondTable;
/* A sorted set of atom pairs. */
typedef struct MmPairList MmPairList;
/* A node of a spanning tree of atoms: 13 ints, the atom (from 1), three unused, the child count and up to
 * eight child nodes, a negative one closing a ring to the node of that magnitude. */
typedef struct MmAtomTreeNode MmAtomTreeNode;
/* The settings that keywords fill in a molecule. */
typedef struct MmHintTable MmHintTable;
typedef struct MmJobSettings MmJobSettings;
typedef struct MmRangeTable MmRangeTable;
typedef struct MmRunFlags MmRunFlags;
typedef struct MmRunFlags2 MmRunFlags2;
/* The small rings of a typed molecule, each named by its index. */
typedef struct MmRingData MmRingData;
/* The names of a force field's atom types. */
typedef struct MmTypeDict MmTypeDict;
#endif

/* The calling form of the energy function that the Hessian-product routines take: that of calceg_, with the
 * caller's context in place of the record. */
typedef void (*MmEnergyRoutine)(const int* n, const double* x, double* E, double* grad, double* A,
                                const int* IA, const int* JA, const int* calcMode, int* calcStatus,
                                void* context);
/* Hv = H v at x, with the gradient g there. */
typedef void (*MmProductRoutine)(const int* n, const double* v, double* Hv, const double* x, const double* g,
                                 void* context);

/* ---- The energy of a force-field record */

/* The by-reference form: `x` holds variables when the record has a variable map, else coordinates. `E`
 * receives the 30 components, and `A` (may be NULL) the Hessian in the 1-based pattern `IA`, `JA`. */
ZQ_API void calceg_(const int* nvar, const double* x, double* E, double* grad, double* A, const int* IA,
                    const int* JA, const int* calcMode, int* calcStatus, MmForceField* ff);

/* hd = H d with the Hessian of the last evaluation; `x` and `g` are not read. */
ZQ_API void calcHD(const int* n, const double* d, double* hd, const double* x, const double* g,
                   MmForceField* ff);

/* hd from the gradient at `xt`, a small step from `x` along `d`. A base step `h` that is not positive is
 * chosen and stored. */
ZQ_API void numerhdp_(int n, const double* d, double* hd, const double* x, const double* g, double* xt,
                      double* h, MmForceField* ff);

/* ---- The preconditioner's scalar matrix */

/* Writes the pattern into the caller's arrays, using at most the entries that the record's estimate allows.
 * Answers 1 when blocks had to be left out for that. */
ZQ_API int calcPat(const int* n, const double* x, double* A, int* IA, int* JA, MmForceField* ff);

/* Fill the caller's pattern, which may have been reordered since, from the last Hessian. Under
 * DEVFLAG=NEW_ORDER the first leaves out the symmetry folding. */
ZQ_API void copy2a(const int* IA, const int* JA, double* A, MmForceField* ff);
ZQ_API void copy2aOLD(const int* IA, const int* JA, double* A, MmForceField* ff);
/* The same for the columns last given to calcPat, and without the symmetry folding. */
ZQ_API void copy2aNEW(const int* IA, const double* x, double* A, MmForceField* ff);
ZQ_API void copy2aNEW2(const int* IA, const double* x, double* A, MmForceField* ff);

/* ---- Moves of the minimizer's variables */

/* x = x0 + step p, for `n` numbers; moveatoms2_ swings with the neighbour, and calgdp_ is the slope along
 * the move of moveatoms_. */
ZQ_API void moveatoms_(const int* n, double* x, const double* x0, const double* step, const double* p,
                       const MmForceField* ff);
ZQ_API void moveatoms2_(const int* n, double* x, const double* x0, const double* step, const double* p,
                        const MmForceField* ff);
ZQ_API double calgdp_(const int* n, const double* g, const double* p, const double* x0, const double* x,
                      const MmForceField* ff);
/* Keeps atoms on their symmetry elements. */
ZQ_API void tidysymint_(const int* n, double* v, const MmForceField* ff);
/* The length of `a`, the longest of its triples and their root mean square; then the same of `b`. The
 * record is not read. */
ZQ_API void calc_gnxn_(const int* n, const double* a, const double* b, double* aNorm, double* aMax,
                       double* aRms, double* bNorm, double* bMax, double* bRms, const MmForceField* ff);

/* ---- The truncated-Newton minimizer and its inner loops */

/* Minimizes the record's energy from `x`. `energy` is not written when the run is cut short by a
 * termination request, by lack of memory or by a pattern that the solver refuses. A storage bound `nzmax`
 * that the preconditioner's pattern does not fit is raised to it. */
ZQ_API void outer2_(int n, double* x, double* energy, double* grad, int* status, int nzmax, double TOLE,
                    double TOLG, double TOLB, int method, int innerStopMode, int hessRefresh, int* cycleCount,
                    int printSummary, int maxCycles, MmMolecule* molecule, MmForceField* ff);

/* The search direction of one cycle. Of the work arrays only `r` is written: it receives the residual. */
ZQ_API void inner1_(int n, int* stopCode, int maxInner, int* iterations, int* nestedIterations, int method,
                    double forcing, double dE, int workSize, const double* x, const double* g, double* d,
                    double* dsq, double* dmax2, double* r, double* relativeResidual, double* Q, const int* P,
                    const int* IP, const int* IA, const int* JA, const double* A, int* ISP, double* RSP,
                    double* work4, double* directions, double* products, double* z, double* krylovMatrix,
                    double* krylovScale, int* negativeCurvatures, int stopMode, int symMode, int printLevel,
                    MmForceField* ff);

/* The nested solve that inner1_ may use as its preconditioner, with a factor already made. */
ZQ_API void inner2_(int n, int* stopCode, int maxIterations, int* iterations, int mode, int workSize,
                    double tolerance, const double* x, const double* b, double* z, double* zsq, double* zmax2,
                    double* w3, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    int* ISP, double* RSP, double* w0, double* w1, double* w2, int stopMode,
                    MmForceField* ff);

/* Solves H z = -g roughly. mode: below 0 no iteration; 0 the product routine; 1 to 3 that at first and
 * differences later; from 4 differences only. status: 0 converged, 1 or 2 negative curvature, 3 out of
 * iterations or killed, 4 diverging, 5 the correction outweighs the Hessian. testKind: 1 and 2 go by the
 * model, the others by the residual. */
ZQ_API void inner_(const int* n, int* status, const int* maxIterations, const int* forcingDivisor,
                   int* iterations, const int* preconditioned, const void* unused7, const int* NSP,
                   const void* unused9, const void* unused10, const double* x, const double* g, double* z,
                   double* r, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                   int* ISP, double* RSP, double* p, double* Hp, double* w, const double* accuracy,
                   const int* useTensor, const double* E1, const double* E2, const double* previousStep,
                   const double* previousGradient, double* tensorWork, const int* m, double* unitZ,
                   double* unitHz, const double* U, const double* V, const int* mode, const int* factored,
                   const int* testKind, const int* projectionMode, void* context, MmEnergyRoutine energy,
                   MmProductRoutine product);

/* hd from the gradient at `xt`, a small step along `d`. The base step is chosen while `notFirst` is 0. */
ZQ_API void ourhdp_(const int* n, const double* d, double* hd, const double* x, const double* g, double* xt,
                    const int* notFirst, const double* xnorm, void* context, MmEnergyRoutine energy);

/* The inner loop's process-wide settings, all zero until a host writes them; one caller at a time may use
 * them. `selector` chooses the direction returned after a failure; 10 to 12 take turns. */
typedef struct MmInnerLoopTolerances {
    double curvature, residual, model;
    int selector;
} MmInnerLoopTolerances;
/* The difference step of ourhdp_ is base (1 + perNorm |x|). */
typedef struct MmDifferenceSteps {
    double unused1, base, perNorm, unused2;
} MmDifferenceSteps;
ZQ_API MmInnerLoopTolerances _tn002_;
ZQ_API MmDifferenceSteps _tn006_;

/* A line search along p from x, with the caller's evaluator. */
ZQ_API void linesearchg_(const int* n, double* x, double* f, double* g, double* p, double* step,
                         const double* minStep, const double* maxStep, const double* widthTol,
                         const double* decreaseTol, const double* curvatureTol, const double* lsSettings,
                         const int* maxEvals, int* lsStatus, double* x0, int* evalCount,
                         const int* printLevel, void* context, egEvaluator evaluator);

/* A line search along the curved path of the record's moves. Unless `gradientOnly` is set, the far class
 * comes from its saved expansion. */
ZQ_API void linesearcht_(const int* n, double* x, double* f, double* g, double* p, const double* decreaseTol,
                         const double* curvatureTol, const int* maxEvals, double* step, double* maxStep,
                         int* lsStatus, double* x0, int* evalCount, const int* printLevel,
                         const int* gradientOnly, const int* relaxedNoise, MmForceField* ff);

/* ---- The force-field record */

/* Empties the record, which may be NULL, and keeps its link to the molecule. */
ZQ_API void freeMerckPars(MmForceField* ff);

/* Writes K and C0 to C3 for a minimum at `theta0` degrees. From 200 to 400 asks for two minima, at
 * `theta0` - 200 and its supplement; a negative angle, in radians, for minima near `-theta0` and at 180. For
 * an angle that it cannot serve it says so and writes K alone. `debugLevel` 1 prints the values at `theta0`,
 * 2 also the extremes of the curve, 3 all of it. */
ZQ_API void setUFFangPars(double coef[5], int debugLevel, double theta0, double k);

/* ---- The parts of a force-field record. Coordinates and gradients hold three numbers for each atom of the
 * record; the minimizer's variables three for each variable, or for each atom when the record has no map.
 * Coordinates that are not finite are refused, as is a NULL record or array: the routine then does nothing,
 * or answers 1 (a status), -1 (a count or an index) or the value named. */

/* The record that the molecule's last job built and still holds, or NULL. It belongs to the molecule. */
ZQ_API MmForceField* getMmForceField(MmMolecule* m);

/* The block Hessian's layout: the atoms that move, the map of its blocks and the blocks of the grid's
 * pairs. Each answers a status; freePatMstuff lets the layout go, and estimateNZmax bounds the entries that
 * the preconditioner's pattern needs. */
ZQ_API int getMatoms(MmForceField* ff);
ZQ_API int formHessMap(MmForceField* ff);
ZQ_API int initOffDiagGridVars(MmForceField* ff);
ZQ_API void freePatMstuff(MmForceField* ff);
ZQ_API int estimateNZmax(const MmForceField* ff);
/* The map from the preconditioner's entries back to the blocks; the 3 x 3 block between its rows a and b
 * (from 0) as last filled, row by row, answering 1, or 0 and zeros when it has none; the places of those nine
 * numbers in the caller's matrix A, answering 3, or 0 and -1 in every place. Both answer -1 when refused. */
ZQ_API void generateSparseReverseMap(MmForceField* ff);
ZQ_API int get3x3MHess(int a, int b, double out[9], const MmForceField* ff);
ZQ_API int get3x3MHessIndx(int a, int b, int idx[9], const MmForceField* ff);

/* Printed reports: the preconditioner's atom pairs, a pair list under a name, the caller's sparse matrix in
 * the 1-based pattern IA, JA, the type statistics, the MMFF print of the record, the term counts, the
 * geometry listings that the flag bits select (1 bonds, 2 angles) and the geometry summary. merckpre_
 * answers the energy that it prints (kcal/mol). */
ZQ_API void DumpPCGatomPairs(const MmForceField* ff);
ZQ_API void dumpPairList(const char* name, const MmPairList* list);
ZQ_API void printSparseHessian(const int* IA, const int* JA, const double* A, const MmForceField* ff);
ZQ_API void analyzeMMtypes(const MmForceField* ff);
ZQ_API double merckpre_(const MmForceField* ff);
ZQ_API void print_numOterms(const MmForceField* ff);
ZQ_API void p_geomG(const MmForceField* ff, const double* xyz);
ZQ_API void printGeomInfo(int flags, const double* xyz, const MmForceField* ff);

/* Makes room for `extra` more UFF-form bends; answers 0, or 12 when memory runs out. */
ZQ_API int getUFFangSpace(int extra, MmForceField* ff);

/* The non-bonded energies in the record's energy slots and gradient slices, by calcMode of calceg_: over the
 * pair lists, on the oct-tree grid, on the cut-off grid (which answers a status); moveNBpairs moves the pairs
 * that the last call found across a class bound. The routines of the cut-off grid refuse a record whose job
 * laid out no such grid (calcEGnbGridCut with 1, the resorts with -1). */
ZQ_API void calcEGnbPairs(const double* xyz, int calcMode, MmForceField* ff);
ZQ_API void moveNBpairs(MmForceField* ff);
ZQ_API void calcEGnbGrid(const double* xyz, int calcMode, MmForceField* ff);
ZQ_API int calcEGnbGridCut(const double* xyz, int calcMode, MmForceField* ff);
/* Moves the charge groups that have left their cells of the cut-off grid and answers how many; in a periodic
 * box a group that is a whole molecule is carried back inside, which changes `xyz`. Then the near and touch
 * classes made again from the present cells, answering the number of their atom pairs; `changed` (may be
 * NULL) receives whether they changed. */
ZQ_API int resortCutGrid2(MmForceField* ff, double* xyz);
ZQ_API int resortGrid2TouchNear(MmForceField* ff, const double* xyz, int doHessian, int* changed);
/* The polarisation energy (kcal/mol), its gradient added to `gradient`; NaN when refused. */
ZQ_API double calcPol(const double* xyz, double* gradient, MmForceField* ff);
/* The switching polynomials between the inner and outer distances (Angstrom): of the MMFF family, and of
 * the plain 6-12 form. */
ZQ_API void seteqsm_(MmForceField* ff, double inner, double outer);
ZQ_API void seteqsm_ub(MmForceField* ff, double inner, double outer);
/* Sorts every pair into its class for the geometry; a status. */
ZQ_API int sortNonBonded(MmForceField* ff, const double* xyz);

/* The minimizer's variables: builds the map for the geometry and answers the degrees of freedom; the
 * coordinates from the variables (frozen atoms stay); the variables from the coordinates. */
ZQ_API int calcCoord(MmForceField* ff, const double* xyz);
ZQ_API void intcrd2catm(const double* variables, double* xyz, const MmForceField* ff);
ZQ_API void catm2intcrd(const MmForceField* ff, const double* xyz, double* variables);

/* Lets go of the temporary constraints, after `thawCount` thaws; a status. */
ZQ_API int unsetCons(MmForceField* ff, const double* xyz, int thawCount);
/* If `atom` (from 0) is a ligand point, switches its spring on and answers the force constant it had; else
 * answers `otherwise`. */
ZQ_API double useLig(MmForceField* ff, int atom, double otherwise);
/* Switches off the bonds between `metal` and the members of a ligand point (atoms from 0). */
ZQ_API void negateEtaBonds(int ligandPoint, int metal, MmForceField* ff);

/* Repairs the 3N x 3N Hessian of `atomCount` atoms in place; with `leaveSaddle` only examines it, and an
 * imaginary mode moves `xyz`. Answers 0, 999 when the atoms were moved off a saddle, or 1. Print level -2
 * is silent. */
ZQ_API int fixHessian(double* hessian, double* xyz, int atomCount, int leaveSaddle, int printLevel);
/* The text that ends a dihedral's line of the constraint report, for a thaw label from -5 to 1; "" for
 * others. */
ZQ_API const char* k2string(int label);
/* The rotation by `angle` radians about the unit `axis`, row by row, for row vectors: p turns into p R. */
ZQ_API void rotmat_rx(double matrix[9], const double* angle, const double axis[3]);

/* The steps of a job on a molecule and its own record; a record of another molecule is refused. */

/* Types the atoms, builds every term and applies the override rules (fillFF_ leaves out the closing pass
 * over them). Answers 0; 2 when override rules stayed unused; or the failing builder's status. `nonStandard`
 * (may be NULL) receives 1 when parameters from outside the force field's own set were used. */
ZQ_API int fillFF(MmMolecule* mol, MmForceField* ff, const double* xyz, int* nonStandard);
ZQ_API int fillFF_(MmMolecule* mol, MmForceField* ff, const double* xyz, int* nonStandard);
/* Takes over the molecule's non-bonded ranges, and renews the smoothing, the classes and the Verlet list. */
ZQ_API int reset_nb_ranges(const double* xyz, MmMolecule* m, MmForceField* ff);
/* The 3N x 3N Hessian at the molecule's coordinates by central differences of the gradient; the rows of
 * atoms that are no variables are zero. `checks`: 1 compares the gradient, 2 the Hessian, 4 estimates the
 * third and fourth derivatives. */
ZQ_API int calcNumHessian(MmMolecule* m, MmForceField* ff, int checks, double* hessian);
/* Moves each atom to `newPosition[atom]` (a permutation of the molecule's atoms, from 0) with all that refers
 * to it; refused once the molecule holds a force-field record. */
ZQ_API int reorderFF(MmMolecule* m, const int* newPosition);
/* Adds the penalties of a 2-D sketch, and a measure of crowding, to the final energy and to the record's
 * slots; answers what was added (kcal/mol), or NaN when refused. */
ZQ_API double modSP2dEnergy(const double* xyz, MmMolecule* m, MmForceField* ff);
/* Publishes a minimizer's step: the record's variables (or coordinates without a map or a record), and the
 * energy, second value and step when given. copyToShared lets NaN through and calls no step callback;
 * copyToSharedProt is for a caller that holds the lock of the published fields. */
ZQ_API void update_shared_(const double* variables, const double* energy, const double* value2,
                           const int* step, const MmForceField* ff);
ZQ_API void copyToShared(const double* variables, const double* energy, const double* value2, const int* step,
                         MmMolecule* m, const MmForceField* ff);
ZQ_API void copyToSharedProt(const double* variables, const double* energy, const double* value2,
                             const int* step, MmMolecule* m, const MmForceField* ff);
/* Stores the non-bonded descriptors of the geometry in a dictionary that exists, such as a molecule's. */
ZQ_API void tabulateNbCorr2(const MmForceField* ff, const double* xyz, PropDict* dict);

/* ---- Bond tables and graphs */

/* Answers NULL after a message. Release the table with freeBondTable. */
ZQ_API MmBondTable* mallocBondTable(int maxAtoms, int width, float factor);
ZQ_API void freeBondTable(MmBondTable* table);
/* A copy, or NULL. */
ZQ_API MmBondTable* dupBondTable(const MmBondTable* table);
ZQ_API void clearBondTable(MmBondTable* table);

/* Enter the bond i-j of a bond type (0 to 6, negative for a link to a ligand point) in the rows of both
 * atoms, or of i alone (add1Bond_); an existing bond takes the new type. Names ending in "_" count atoms from
 * 1 and take them by address, add_bondTypeC counts from 0. They answer 0, 12 when an atom lies outside the
 * table or its row is full, or 1 without a table or an address. */
ZQ_API int add_bondType_(MmBondTable* table, const int* i, const int* j, const int* type);
ZQ_API int add_bondTypeC(MmBondTable* table, int a, int b, int type);
ZQ_API int add1Bond_(MmBondTable* table, const int* i, const int* j, const int* type);
/* 1 if anything was removed, else 0. */
ZQ_API int del_bond_(MmBondTable* table, const int* i, const int* j);
/* Writes the number of neighbours of atom i (from 1) and up to 30 of them (from 1), followed by 0 if they are
 * fewer. Answers 0; 12 if there are more or the table has no such atom; 1 without a table or an address. */
ZQ_API int connected_atoms_(const MmBondTable* table, const int* i, int* count, int* list);
/* The bond type of a-b, counted from 0 (isConnc) or from 1 by address (isConn_); 0 when they are not bonded.
 */
ZQ_API int isConnc(const MmBondTable* table, int a, int b);
ZQ_API int isConn_(const MmBondTable* table, const int* i, const int* j);

/* The chirality fingerprint of a structure into `codes`, one for each atom; fingprint_ takes the count by
 * address. */
ZQ_API int fingerPrintIsomer(int atomCount, const MmBondTable* bonds, const int* atomicNumbers,
                             const double* xyz, int* codes);
ZQ_API void fingprint_(const int* atomCount, const MmBondTable* bonds, const int* atomicNumbers,
                       const double* xyz, int* codes);

/* The charge-group order of a bare graph. Every array has room for `atomCount` entries, and all count from
 * 0. */
ZQ_API int orderAtoms4Groups(const MmBondTable* bonds, int atomCount, const int* atomicNumbers, int* order,
                             int* inverse, int* fragmentCount, int* fragmentFirst, int* fragmentLast,
                             int* groupCount, int* groupFirst, int* groupLast, int* groupFragment,
                             int* positionGroup);

/* Print a spanning tree of atoms: nested, an atom and then its children in brackets; or as a chain of all
 * that hangs from `node`, side branches in brackets and then the main chain. */
ZQ_API void printSMIRC(const MmAtomTreeNode* nodes, int node, int depth, const int* elements, int style);
ZQ_API void printSMIRC2(const MmAtomTreeNode* nodes, int node, const int* elements, int style);

/* ---- Pair lists */

/* A list of unordered atom pairs, for atoms from 0 below `keyBase` (32768 when 0 or less, which is also the
 * most). Answers NULL after a message. Release the list with releasePairList. */
ZQ_API MmPairList* mallocPairList(int keyBase, int capacity);
ZQ_API void releasePairList(MmPairList* list);
/* The number of pairs, or -1 without a list. */
ZQ_API int pairListSize(const MmPairList* list);

/* Empties the list and gives it a new key base and room for `capacity` pairs. Answers 1, or 0 on failure or
 * without a list. freePairList empties it and keeps its key base. */
ZQ_API int initPairList(MmPairList* list, int keyBase, int capacity);
ZQ_API int KO_initPairList(MmPairList* list, int keyBase, int capacity);
ZQ_API void freePairList(MmPairList* list);

/* Pairs with an atom outside the list are ignored. A list that cannot grow stays as it was, and the host is
 * asked to stop the job with 12. A NULL list is left alone, and a NULL second list stands for an empty one.
 */
ZQ_API void addPair(MmPairList* list, int i, int j);
ZQ_API void mergePairLists(MmPairList* list, const MmPairList* other);
/* Adds, then removes; a pair that is in both is removed. */
ZQ_API void modifyPairLists(MmPairList* list, const MmPairList* add, const MmPairList* remove);
ZQ_API void delPair(MmPairList* list, int i, int j);
/* Answers the size that the list had, or -1 without a list. */
ZQ_API int delPairs(MmPairList* list, const MmPairList* other);
/* 1 when the list holds i-j, in either order; 0 otherwise or without a list. */
ZQ_API int isPair(const MmPairList* list, int i, int j);
/* -1, 0 or 1: the shorter list comes first, and among equals the one with the first smaller key; a NULL list
 * comes before every other. */
ZQ_API int cmp2PairLists(const MmPairList* list, const MmPairList* other);
/* Writes the partners above `atom` in rising order, and answers their number; -1 without a list or `out`,
 * which must have room for every partner. */
ZQ_API int pairings(const MmPairList* list, int atom, int* out);

/* The same operations by first atom: the keys are grouped that way already, so both families share them. */
ZQ_API void addPair_v2(MmPairList* list, int i, int j);
ZQ_API void mergePairLists_v2(MmPairList* list, const MmPairList* other);
ZQ_API void modifyPairLists_v2(MmPairList* list, const MmPairList* add, const MmPairList* remove);
ZQ_API void delPair_v2(MmPairList* list, int i, int j);
ZQ_API int delPairs_v2(MmPairList* list, const MmPairList* other);
ZQ_API int isPair_v2(const MmPairList* list, int i, int j);
ZQ_API int cmp2PairLists_v2(const MmPairList* list, const MmPairList* other);
ZQ_API int pairings_v2(const MmPairList* list, int atom, int* out);

/* ---- The line notation of a molecule's graph */

/* The typing signatures of the molecule's atoms, from its bonds as the host set them, with the types of its
 * force-field record when it holds one (without, every atom writes "?"). Answers NULL after a message;
 * release them with releaseAtomSignatures. */
typedef struct MmAtomSignatures MmAtomSignatures;
ZQ_API MmAtomSignatures* mallocAtomSignatures(const MmMolecule* m);
ZQ_API void releaseAtomSignatures(MmAtomSignatures* signatures);

/* The text of the fragment seen from `atom` (an index in the host's order) into `text`, cut to `textSize`
 * bytes and always ended: `depth` levels of atoms (0 the whole fragment, 1 the atom alone), in element
 * symbols (mode 1: "C(C)O") or in the names of the matched types (mode 0). getTypeName writes the atom as
 * reached from `parent` by a bond of a kind (1 single, 2 double, 3 triple, 4 quadruple, 5 aromatic);
 * getXTypeDesc the element and bond count, then the neighbours by kind of bond ("C.3{C}{H}2{=O}"). Each
 * answers the length of the whole text, or -1 for a NULL handle or buffer, an atom or mode it does not
 * have. */
ZQ_API int getTypeDesc(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth,
                       int mode);
ZQ_API int getTypeName(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth,
                       int mode, int bondKind, int parent);
ZQ_API int getXTypeDesc(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth,
                        int mode);
/* Gives the atom (an index in the host's order) a new X type, made from its signature and the coordinates
 * (three numbers an atom, in the host's order) and kept with the signatures, which number their X types after
 * the types of the record. `hint` from -299 to -1 is minus the coordination class; 1 or more hands its low
 * four bits to the geometric classifier. When `maxX` X types (at most 190) have been made the atom is left
 * without a type after a warning. Answers the type number given, or the highest in use when none was; `type`
 * and `xCount` (the X types made so far) may be NULL. -1 for a NULL handle or coordinates, an atom it does
 * not have, or coordinates that are not finite. */
ZQ_API int makeXtype(MmAtomSignatures* signatures, int atom, const double* xyz, int* type, int* xCount,
                     int maxX, int hint);

/* ---- Rings and graphs */

/* The rings that the typing of the record found; they belong to the record. NULL without a record. */
ZQ_API const MmRingData* getMmRingData(const MmForceField* ff);
/* The smallest ring that holds all three atoms (from 0), adjacent or not; -1 when none does or an atom lies
 * outside. */
ZQ_API int isring(const MmRingData* rings, int a, int b, int c);
/* Whether ring `ring` has no chord in the bond table: 1 or 0; -1 for a ring or table it does not have. */
ZQ_API int isRingMinimal(const MmRingData* rings, int ring, const MmBondTable* bonds);
/* The rings along the path a-b-c-d of bonded atoms, which ends before its first negative atom: the first of
 * each size from 3 to 6, the smallest of the others (of at most `maxSize` atoms, 0 for any), its size, and
 * the smallest of all with its size. Every output may be NULL, and a ring not found is -1. Answers the number
 * of rings met that hold the path (for a lone atom those through it), or -1 when an atom lies outside. */
ZQ_API int isring456(const MmRingData* rings, int a, int b, int c, int d, int* out3, int* out4, int* out5,
                     int* out6, int* outSize, int* outRing);
ZQ_API int isring456X(const MmRingData* rings, int a, int b, int c, int d, int* out3, int* out4, int* out5,
                      int* out6, int* outOther, int* outOtherSize, int maxSize, int* outSize, int* outRing);
/* Gives `mark` to every atom that unmarked atoms connect to `atom`, in `marks`, one for each atom of the
 * table. Answers -1 if the fill touched an atom marked so, else `mark`; 0 when refused. */
ZQ_API int flagAll(const MmBondTable* table, int atom, int mark, int* marks);

/* ---- Keywords and type names */

/* Reads keyword text into the settings, which are the molecule's own and are written through it. Without
 * `hints`, FFHINT= words are accepted and ignored. getKeys reads only the keyword lines of a job file, where
 * "c" continues a line too. */
ZQ_API int readKeys(const char* text, MmJobSettings* opts, MmRunFlags* runFlags, MmRunFlags2* runFlags2,
                    MmRangeTable* rangeTable, double* initialEnergy, int* cyclesOut, MmHintTable* hints,
                    MmMolecule* m);
ZQ_API int getKeys(FILE* stream, MmJobSettings* opts, MmRunFlags* runFlags, MmRunFlags2* runFlags2,
                   MmRangeTable* rangeTable, double* initialEnergy, int* cyclesOut, MmHintTable* hints,
                   MmMolecule* m);

/* The element or neighbour code of a token: a number stands for itself. With a dictionary a word is a type
 * name; without one it is an element symbol, NONH, METAL, LIGAND or MMFFA, and otherwise 0. */
ZQ_API int getPatNum(const char* token, const MmTypeDict* dictionary);

/* The numbers of up to four AMBER type names, or -999 for a name not known. The first NULL output ends the
 * list; `pos` receives the index after the last character read. */
ZQ_API int parseAmberTypes(const char* text, const MmTypeDict* dict, int* t1, int* t2, int* t3, int* t4,
                           int* pos);

/* ---- The steps of a job on a molecule. Each answers a status (1 without a molecule) */

/* The defaults of every setting, as a new molecule has them. */
ZQ_API void init_FF(MmMolecule* m);
/* The check that a run makes of its settings first; CompareAndCopyRanges is its part on the non-bonded
 * ranges. */
ZQ_API int mmSanityCheck(MmMolecule* m);
ZQ_API int CompareAndCopyRanges(MmMolecule* m);
/* One geometry optimization, without the dispatcher's checks; the minimization of a periodic box in a box
 * mode; the penalties of a 2-D sketch after its minimization. */
ZQ_API int doMinimize(MmMolecule* m);
ZQ_API int doPBCminWrapper(MmMolecule* m, int mode);
ZQ_API int singlePtCorrection(MmMolecule* m);
/* Lets go of the molecule's force-field record. */
ZQ_API int destroy_FF(MmMolecule* m);
/* Orders the atoms into charge groups, when the settings ask for them; sortIntoChargeGroups does it for the
 * first `atomCount` atoms. */
ZQ_API int generateOrderingInfo(MmMolecule* m);
ZQ_API int sortIntoChargeGroups(MmMolecule* m, int atomCount);
/* Reports how well the constraints hold; `variant` stands in place of the run flags' choice, and `unmet`
 * and `failedThaws` may be NULL. Answers the number of constraints of an unknown kind. */
ZQ_API int testConstraints(MmMolecule* m, const MmForceField* ff, int variant, int maxConIter, int stagesDone,
                           int improvements, int consCount, int startCount, int* unmet, int* failedThaws);

/* The atoms, from 0, that move with the far end of a bond (kind 1, a-b), an angle (2, a-b-c) or a dihedral
 * (3, a-b-c-d, d a target atom or -1), ended by -1 in `out`, which holds the atom count plus one. Answers 0;
 * 1 for a bad fixed atom, 2 for a bad start atom, 7 when every branch lies in a ring. */
ZQ_API int findRHSatoms(const MmMolecule* m, int kind, int a, int b, int c, int d, int* out);
/* The other terminal atoms of the same element on the centre of a terminal atom, and their number (0 unless
 * they make a methyl-like group); `values` may be NULL. */
ZQ_API void getIdenticalAts(const MmMolecule* m, int atom, int* values, int* count);

/* ---- Development switches: a host may set them before a job */

ZQ_API int ZQ_MM_dev_flags;

#endif
