/* The engine's own routines that take only plain numbers, texts and the molecule handle. A job calls them
 * in their place; a host may call them to drive one piece itself, with arrays as long as the counts that it
 * passes. Functions whose names end in "_" take their numbers by address, as everywhere.
 */
#ifndef ZQMIN_ENGINE_H
#define ZQMIN_ENGINE_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* ---- Random numbers and the search's small helpers */

ZQ_API double Drand(void);
ZQ_API double DrandFF(MmMolecule* m);
/* The handedness of five points of three doubles: the sign, 1, -1 or 0, of (p4 - centre) . ((p2 - p1) x
 * (p3 - p1)); 0 also for a missing point or one that is not finite. */
ZQ_API int calcChirality(const double* centre, const double* p1, const double* p2, const double* p3,
                         const double* p4);
ZQ_API int breakSymmetry(double* xyz, const int* elements, int atomCount, double tolerance);
ZQ_API void fixSomeAroms(void);

/* ---- Force-field tables: the MMFF, AMBER and CHARMM parameters are read once per process; these release
 * them or read a table */

ZQ_API int PTrow(int z);
ZQ_API int TranRow(int z);
ZQ_API void freeAmbaerb4(void);
ZQ_API void freeAmber2(void);
ZQ_API void freeAmberb0(void);
ZQ_API void freeAmberb2(void);
ZQ_API void freeAmberb3(void);
ZQ_API void freeAmberb4(void);
ZQ_API void freeCharmm2(void);
ZQ_API void freeCharmms(void);
ZQ_API void freeFambers(void);
ZQ_API int freeFmerckb2(void);
ZQ_API void freeFmerckb3(void);
ZQ_API void freeFmerckb4(void);
ZQ_API void freeamber3(void);
ZQ_API double getU(int z);
ZQ_API double* initTorZer(int count);
ZQ_API int lastAmberType(void);

/* ---- The minimizers' building blocks: the sparse solver, the line search, rigid motions and their reports
 */

ZQ_API void bdiaginv(void);
ZQ_API void centatsSP(const int* atomCount, float* xyz, float* shift);
ZQ_API void centats_(const int* atomCount, double* xyz, double* shift);
ZQ_API void correcthd_(const int* n, double* Hd, const double* d, const int* m, const double* U,
                       const double* V);
ZQ_API void md_(const int* n, const int* IA, const int* JA, const int* MAX, int* V, int* L, int* HEAD, int* P,
                int* IP, int* MARK, int* FLAG);
ZQ_API void moveAtomsByGroups(const void* unused, double* x, const double* x0, const double* d, int flag,
                              MmMolecule* const* molecule, double step);
ZQ_API void moveatomsgrp_(const void* unused, double* x, const double* x0, const double* step,
                          const double* d, const int* flag, MmMolecule* const* molecule);
ZQ_API void multbdiag(void);
ZQ_API void newstp_(double* ax, double* fx, double* dx, double* ay, double* fy, double* dy, double* a,
                    const double* fa, const double* da, int* bracketed, const double* amin,
                    const double* amax, int* stepKind);
ZQ_API void odrv_(const int* n, int* IA, int* JA, double* A, int* P, int* IP, const int* NSP, int* ISP,
                  const int* PATH, int* FLAG);
ZQ_API void passfail_(char* result, int resultLength, const int* flag);
ZQ_API void project6_(const int* n, const double* x, double* v, double* centre, int* state, const int* mode);
ZQ_API void reporttests_(const int* printLevel, const double* v1a, const double* l1a, const double* v1b,
                         const double* l1b, const double* v1c, const double* l1c, const double* v2a,
                         const double* l2a, const double* v2b, const double* l2b, const double* v3a,
                         const double* l3a, const double* v3b, const double* l3b, const unsigned* runFlags2);
ZQ_API void sdrvmd_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    const double* B, double* Z, const int* NSP, int* ISP, double* RSP, int* ESP,
                    const int* PATH, int* FLAG);
ZQ_API void snf2_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                  double* D, const int* IJU, const int* JU, const int* IU, double* U, const int* UMAX,
                  int* IL, int* JL, int* FLAG);
ZQ_API void snfmod_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    double* D, const int* IJU, const int* JU, const int* IU, double* U, const int* UMAX,
                    int* IL, int* JL, int* FLAG);
ZQ_API void sns2_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
                  const double* U, double* Z, const double* B, double* TMP);
ZQ_API void sns_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
                 const double* U, double* Z, const double* B, double* TMP);
ZQ_API int solv_sym(int n, const double* A, double* x, const double* b, double* work, int* pivots);
ZQ_API void spmv_(const int* n, const int* IA, const int* JA, const double* A, const double* X, double* Y);
ZQ_API void sro_(const int* n, const int* IP, int* IA, int* JA, double* A, int* Q, int* R, const int* DFLAG);
ZQ_API void ssf_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, int* IJU, int* JU,
                 int* IU, const int* JUMAX, int* Q, int* MARK, int* JL, int* FLAG);
ZQ_API double tnprstep_(const int* kind, const int* printLevel, const int* cycle, const double* energy,
                        const double* largestGradient, const double* rmsGradient, const double* largestMove,
                        const double* unused, const double* maxBond, const double* rmsBond,
                        const double* rmsAngle, const double* rmsTorsion, const double* maxTorsion,
                        const double* maxAngle, const int* innerIterations, const int* nestedIterations,
                        const int* innerCode, const double* relativeResidual, const double* step,
                        const int* evaluations, const int* lineCode, const int* test1, const int* test2,
                        const int* test3, const int* test4, const int* test5, const int* test6,
                        const int* score, const int* letter, const unsigned* runFlags2);

/* ---- Alignment's line search */

ZQ_API void chklisal_(const int* n, int* intOptions, double* realOptions, int* info);
ZQ_API int divwrkal_(const int* n, const int* m, const int* realLength, const int* intLength, int* info);
ZQ_API int newstpal_(double* ax, double* fx, double* dx, double* ay, double* fy, double* dy, double* a,
                     const double* fa, const double* da, int* bracketed, const double* amin,
                     const double* amax);
ZQ_API void setlisal_(const int* n, int* intOptions, double* realOptions, int* info);
ZQ_API double tnmach_(const int* which);

/* ---- Pharmacophore scoring of a molecule */
/* The number of matches, 0 for none, or a negative value for an error: -1 without a molecule or template. */
ZQ_API int testPharmacaphore(MmMolecule* m, double* bestScore, int setupOnly, int printLevel, int store,
                             double radiusFactor);

/* ---- Non-bonded switching and the oct-tree's tables */

ZQ_API double fswitching(int a, int b);
ZQ_API void setupFMA(void);
ZQ_API void testNearAlpha(double cellWidth, double alpha);
ZQ_API void testNearRange(double cellWidth);

/* ---- Development switches and variable matching */

ZQ_API int fMatch3(double a, double b, double tolerance);
ZQ_API int idevflagft_(const int* mask);
/* 1 if a bit of `mask` is set in the DEVFLAG= switches, else 0. */
ZQ_API int ifDevFlag(int mask);

/* ---- Typing and labels */

ZQ_API int cmpSstr(const char* a, const char* b);
ZQ_API int getAtomLPcount(const MmMolecule* m, int atom, double* count);
ZQ_API int get_label(const char** cursor, char* label, int width);
ZQ_API void load_old_fashion_labels(char* labels, int width, int atomCount, const int* atomicNumbers);

/* ---- Force-field set-up of a stage and the logP model */

ZQ_API int doFF_(MmMolecule* mol, double* xyz, double* grad, const int* consCount, const int* maxCycles,
                 const int* stageFrom, const int* stageTo, const int* stageWord, const int* stepCopy,
                 const int* extraCycles, int* stepCount, double* energy, double* gradNorm,
                 int* formalChargeSum, int* status, int* runResult);
ZQ_API int runExtClogP(const MmMolecule* m, const char* modelPath, const void* unused, int print,
                       double* result);

/* ---- Charges */

ZQ_API void getDipole(int atomCount, const double* xyz, const double* charges, double* netCharge,
                      double* dipole);

#endif
