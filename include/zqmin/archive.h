/* The archive: the compact result file of a molecule. */
#ifndef ZQMIN_ARCHIVE_H
#define ZQMIN_ARCHIVE_H

#include <zqmin/export.h>

/* Writes an archive to `path`, or to the job's own when that is null or empty. The Hessian and the texts may
 * be null; mode 0 adds the coordinates in higher precision. Answers 1 when the file cannot be opened. */
ZQ_API int write_arc(const char* path, int natoms, const int* atomicNumbers, const double* xyz,
                     unsigned runFlags, int level, double energy, const double* hessian, const char* header,
                     const char* title, const char* pointGroup, const char* forceFieldName, int mode);

#endif
