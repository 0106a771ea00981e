/* The job input file, molecule directories and atomic masses. docs/file-formats.md describes the files. */
#ifndef ZQMIN_JOB_FILES_H
#define ZQMIN_JOB_FILES_H

#include <zqmin/export.h>
#include <zqmin/types.h>

#include <stdio.h>

/* ---- The job input file ----
 * The readers start at the stream's position and need a stream that can seek. `title`, if given, has room
 * for 80 bytes. With `appendKeywords` 0 the file's keywords are applied; otherwise they are only added to
 * the molecule's keyword log. */

/* Makes a molecule that fits the file. `keywords` are applied before the file's own; NULL stands for
 * " DO_PROPARC PRINTLEV=1 ". Answers NULL, after a message, with the reason in `status`. */
ZQ_API MmMolecule* loadFFfromFile(FILE* stream, const char* keywords, char* title, int appendKeywords,
                                  int* status);

/* Replaces the structure of `m` by that of the file, which may have `atomLimit` atoms, ligand points
 * included. After a failure `m` holds what was read. `spare` is not read. */
ZQ_API int mmReadFile(FILE* stream, MmMolecule* m, char* title, int atomLimit, int spare, int appendKeywords);

/* Writes the molecule as a job input file; 1 if the stream reports an error. `title`, `keywordLine` and
 * `xyz`, which replaces the molecule's coordinates, may be NULL. If `useKeepMap` is 1, `keepMap` gives each
 * atom's index in the file, or a negative number to leave it out. */
ZQ_API int mmWriteFile(FILE* stream, const MmMolecule* m, const char* title, const char* keywordLine,
                       const int* keepMap, const double* xyz, int useKeepMap);

/* ---- Molecule directories. Note that three of these answer 1 for success. ---- */

/* Makes a new directory with its marker file. Answers 1, or 0 if it cannot be made or exists. */
ZQ_API int CreateMolDir(const char* directory);

/* Answers 0, or -10 if the directory cannot be removed. */
ZQ_API int RemoveMolDir(const char* directory);

/* Replaces `directory` by one with the marker, the job input file and the archive of the molecule. `xyz`,
 * `keywordLine` and `hessian` may be NULL. A `number` from 1 on gives the title "Molecule<number>".
 * Answers 1, or -10; coordinates that are not finite are refused so, and the directory is left as it was. A
 * directory that cannot be made is tried again seven times over 12.8 s. */
ZQ_API int writeMol(const MmMolecule* m, const char* directory, const double* xyz, const char* keywordLine,
                    const double* hessian, int number);

/* Writes only the job input file, into a directory that exists. Answers 1, or -10 (also for coordinates
 * that are not finite). */
ZQ_API int writeMolInputFile(const MmMolecule* m, const char* directory, const double* xyz,
                             const char* keywordLine, int number);

/* ---- Masses ---- */

/* The mass of each atom in g/mol, 0.01 for a dummy. An isotope code is 0 for the standard atomic weight, -1
 * for the commonest isotope, or a mass number; NULL stands for all 0. Answers 1 for more than four mass
 * numbers of one element, and 6 if the mass file is missing, damaged or lacks a mass that is asked for. */
ZQ_API int getMasses(int natoms, const int* atomicNumbers, const int* isotopes, double* masses);

#endif
