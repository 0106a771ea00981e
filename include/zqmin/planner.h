/* The package job planner, and the classifiers of the words of a package keyword line.
 *
 * Nothing here keeps state, so any number of threads may call at once. Unless a function says otherwise, a
 * null text is read as an empty one, a null output is skipped, and an output text is always terminated.
 */
#ifndef ZQMIN_PLANNER_H
#define ZQMIN_PLANNER_H

#include <zqmin/export.h>

/* ---- Method words ----
 * The method class is 0 no method, 1 mechanics, 2 semi-empirical, 3 Hartree-Fock, 4 density functional,
 * 5 MP2 family, 6 higher correlated, 7 perturbatively corrected, 8 thermochemical recipe, 51 single
 * excitations or the PBP family. Outputs need room for: className 23 bytes, spin 3, base 48, suffix 129.
 */
ZQ_API int IsWordMethod(const char* word);
ZQ_API int IsMethod(const char* word, char* className);
/* spin is "RO", "R" or "U"; suffix is D3 for B3LYP(D3). Both are empty for a word known as it stands. */
ZQ_API int IsMethod3(const char* word, char* className, char* spin, char* suffix);
/* base is the bare method word in capitals: B3LYP for UB3LYP. */
ZQ_API int IsMethod4(const char* word, char* className, char* spin, char* base, char* suffix);

/* ---- What a method offers: 1 or 0 ---- */
ZQ_API int IsMethodLocalizable(int isOptimization, const char* word);
ZQ_API int IsNMRAvailable(const char* word);
ZQ_API int IsRamanAvailable(const char* word);
ZQ_API int IsUVAvailable(const char* word);
ZQ_API int IsQSAR2Available(const char* word);
/* 0 the density needs no step of its own, 1 it can be had on request, 2 the method offers none. */
ZQ_API int IsDensityBad(int isOptimization, const char* word);

/* ---- Basis words ---- */
/* 0 no basis, 1 all-electron, 2 to 5 families with effective core potentials, 6 mixed 6-31 sets. */
ZQ_API int IsBasis(const char* word);
/* 1 when an effective core potential may be added to the basis. */
ZQ_API int IsPseudoAvailable(const char* word);

/* ---- Task, prestep, property and graphics words ---- */
/* 0 no task, 1 SOPT, 2 OPT, 3 TSOPT, 4 SCONFANAL or SLCONFANAL, 5 CONFANAL, 6 DYNCON, 7 SDYNCON, 8 ALIGN,
 * 9 DYNAMICS. taskName needs room for 26 bytes. */
ZQ_API int IsWordTask(const char* word);
ZQ_API int IsTask(const char* word, char* taskName);
/* 1 for OPT and TSOPT. */
ZQ_API int IsOpt(const char* word);
/* 0 no prestep, 1 PREOPT=, 2 FINDBEST=, 3 FINDTS=, each with a value. prestepValue needs room for the text
 * after the "=" and its terminator, and for at least 17 bytes. */
ZQ_API int IsWordPrestep(const char* word);
ZQ_API int IsPrestep(const char* word, char* prestepValue);
ZQ_API int IsProp(const char* word);
/* The property keywords from index 0 on, then one empty text; null for any other index. Not to be freed. */
ZQ_API const char* ListProp(int index);
ZQ_API int IsWordGraph(const char* word);

/* ---- Levels of theory ----
 * Each text has a length, passed last. 0 or less means a terminated text; a positive length means a field of
 * that size, which as an output is padded with blanks and not terminated.
 */
/* Splits a level's method word. Terminated outputs need room for: spin 3 bytes, methodPart and suffix 32.
 * kind is a sum of 1 not mechanics, 2 correlated, 4 semi-empirical, 8 mechanics or semi-empirical,
 * 0x10 semi-empirical or LAV basis, 0x20 LACV or non-standard core potential, 0x100 DN basis. */
ZQ_API void parselevel_(const char* level, const char* basis, char* spin, char* methodPart, char* suffix,
                        int* kind, int levelLen, int basisLen, int spinLen, int methodLen, int suffixLen);
/* The display text of a level, such as B3LYP/6-31G*. A terminated text needs room for 64 bytes. */
ZQ_API void prettyprintmethod_(const char* method, const char* basis, char* text, int methodLen, int basisLen,
                               int textLen);

#endif
