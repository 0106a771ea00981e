/* The archive: the compact result file of a molecule. It holds the real atoms in bohr, the energy and,
 * after a frequency run, the Hessian. Arguments are in Angstrom and kcal/mol; a Hessian is 3N x 3N over
 * all N atoms, dummies included. */
#ifndef ZQMIN_ARCHIVE_H
#define ZQMIN_ARCHIVE_H

#include <zqmin/export.h>
#include <zqmin/types.h>

#include <stdio.h>

/* Writes an archive to `path`, or to the job's own when that is null or empty. The Hessian and the texts may
 * be null; mode 0 adds the coordinates in higher precision. Answers 1, and leaves an earlier archive as it
 * was, when the file cannot be written. */
ZQ_API int write_arc(const char* path, int natoms, const int* atomicNumbers, const double* xyz,
                     unsigned runFlags, int level, double energy, const double* hessian, const char* header,
                     const char* title, const char* pointGroup, const char* forceFieldName, int mode);

/* The same text into an open stream, whose error state tells how it went. */
ZQ_API void write_mmv2(FILE* stream, int natoms, const int* atomicNumbers, const double* xyz,
                       unsigned runFlags, int level, double energy, const double* hessian, const char* header,
                       const char* title, const char* pointGroup, const char* forceFieldName, int mode);

/* write_arc, in mode 0, of what the last job left in a molecule. */
ZQ_API int writeMmArchive(const MmMolecule* m, const char* path);

/* Reads an archive of the same real atoms; `energy` and `hessian` may be null. Nothing is changed unless the
 * answer is 0. Otherwise: 1 no file, 3 other atoms or a damaged file, 4 no atoms, 11 to 14 the file ends
 * before its first to fourth line. */
ZQ_API int getArchCoords(const char* path, int natoms, double* xyz, const int* atomicNumbers, int verbose,
                         double* energy, double* hessian);

#endif
