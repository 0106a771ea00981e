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
