/* Spreadsheet-style formulas over a molecule's properties and geometry. */
#ifndef ZQMIN_FORMULA_H
#define ZQMIN_FORMULA_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* Evaluates `formula` into `text`, which has room for 17 bytes, and into `value`; either may be NULL.
 * `reserved` is not read. */
ZQ_API int BDformulaParse2(const char* formula, char* text, int reserved, double* value, MmMolecule* m);

#endif
