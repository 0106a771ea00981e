/* The package job planner, and the classifiers of the words of a package keyword line.
 *
 * Nothing here keeps state, so any number of threads may call at once. Unless a function says otherwise, a
 * null text is read as an empty one, a null output is skipped, and an output text is always terminated.
 */
#ifndef ZQMIN_PLANNER_H
#define ZQMIN_PLANNER_H

#include <zqmin/export.h>

/* ---- Planning a job ---- */

/* Decides what a molecule's job has to compute, writes the step script for the package's driver, and answers
 * the job state: -1 error, 0 completed, 1 retry, 2 rerun, 3 pending, 4 pending with archive, 5 property
 * pending, 6 graphics pending. Nothing is run. Texts may have any length.
 *
 * oldKeywords     The line that the previous script gave to RunInitializeJob.
 * graphicsStatus  Items ending in "pending" or "completed", separated by line breaks or ";". Null asks for
 * the graphics whatever their state. hessian, waveFunction  Not empty when the previous job left one.
 * elementCounts   The number of atoms of each atomic number, read at the indices 1 to 102.
 * previousStatus  0 when the previous run ended well or there was none; -88 when the molecule carries results
 *                 that count as computed unless the keywords changed; anything else for a failed run.
 * restartRequest  A restart code in the high byte, the restart count below it. resumeStep counts from 1.
 * oldMultiplicity 0 or less when unknown.
 * graphicsMode    1 only update the graphics, 2 unpack them before and pack them after, else a plain step.
 * accepted, message  Set to 1 and emptied: no job is refused.
 * script          One that does not fit with 4 bytes to spare is cut after a whole line and ends in the line
 *                 "#$Overflow$", if there is room for that. The state does not depend on the capacity.
 */
ZQ_API int CmdList7(const char* newKeywords, const char* oldKeywords, const char* newProperties,
                    const char* oldProperties, int graphicsRequested, const char* graphicsStatus,
                    const char* graphicsOptions, const char* hessian, const char* waveFunction,
                    const int* elementCounts, int newCharge, int newMultiplicity, int previousStatus,
                    int restartRequest, int resumeStep, int oldCharge, int oldMultiplicity, int graphicsMode,
                    int reserved, int* accepted, char* message, int messageLength, char* script,
                    int scriptCapacity);

/* Numbers of atoms by atomic number. */
typedef struct AtomRowCounts {
    int row1;      /* 1 to 2 */
    int row2;      /* 3 to 10 */
    int row3;      /* 11 to 18 */
    int laterRows; /* 19 and above */
    int reserved;
    int heavy;       /* 37 and above */
    int lanthanides; /* 57 to 71 */
} AtomRowCounts;

/* The bytes that each text output of getTasksU, and the one of get_subp, must have. Longer texts are cut. */
enum { ZQ_TASK_LIST_SIZE = 2048, ZQ_SUB_JOB_LINE_SIZE = 512 };

/* Lists the engine steps of a job in the order they run in, and answers a status.
 *
 * rerun           Nonzero when the calculation itself is to be done.
 * propertyOnlyDifference  1 when the lines differ from the previous job's only by NMR, 2 by UVVIS, 3 by both.
 * unusualElements The atoms other than H, C, N, O, F, S, Cl, Br and I.
 * openShell       Has no bearing on the steps.
 * backEnd         As for get_subp, except that anything below 1 is the default choice.
 * listing         A summary of one line.
 * jobList         A line for each step: a label such as "<  mech>", a blank and the step's keywords.
 * stepNames       The names in the labels, each followed by a blank.
 * chainCount      The main job and its sub-jobs; archiveCount adds the later steps that write an archive.
 */
ZQ_API int getTasksU(const char* const* lines, int lineCount, const char* method, const char* newProperties,
                     const char* oldProperties, int rerun, double molecularWeight, int propertyStep,
                     int propertyOnlyDifference, int hessianAvailable, int waveFunctionUsable,
                     int graphicsStep, const AtomRowCounts* rowCounts, int unusualElements, int openShell,
                     int backEnd, char* listing, char* jobList, char* stepNames, int* stepCount,
                     int* chainCount, int* archiveCount, int* saveFiles);

/* Chooses the engine of one job and writes the keyword line of the sub-job that must run before it. Answers
 * 0 for no sub-job (always, if subJobLine is null), 1 for a prestep or Hessian, 2 for an initial guess.
 *
 * printLevel  Raised to the job's.
 * taskKind    Set to 1 for an optimization and 2 for a transition state, else left alone. A prestep looks for
 *             a transition state when it is then 2.
 * mode        0 any sub-job, 1 no initial guess, 2 none.
 * backEnd     The default for quantum jobs, changed when the lines select another: 0 the package's own
 *             engines, 2 G9x, 3 PSGVB, 4 QCHEM, 5 the default choice.
 * engineId    1 semi-empirical, 2 mechanics, 3 ZUZ, 4 ab initio, 5 conformer list or profile, 6 G9x, 10 DFT,
 *             15 PSGVB, 16 alignment, 20 QCHEM, 51 single conformer.
 */
ZQ_API int get_subp(const char* const* lines, int lineCount, int* printLevel, int* taskKind, int mode,
                    int hessianAvailable, int waveFunctionUsable, const AtomRowCounts* rowCounts,
                    int openShell, int* backEnd, char* subJobLine, int* engineId);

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
