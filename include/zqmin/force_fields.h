/* The force fields' parameter tables, which are read on first use and kept for the process. */
#ifndef ZQMIN_FORCE_FIELDS_H
#define ZQMIN_FORCE_FIELDS_H

#include <zqmin/export.h>

/* The highest MMFF type number met so far, generic X types included; 0 until the parameter file is read. */
ZQ_API int lastMerckType(void);

/* The highest type number of the MMFF94 parameter file; 0 until it has been read to its end.
 * Higher numbers are X types, which each molecule numbers for itself. */
ZQ_API int lastMerckTypeInFile(void);

/* Lets go of the MMFF94 tables, so that the next job reads the file again. Running jobs are not disturbed. */
ZQ_API void freeFmercks(void);

#endif
