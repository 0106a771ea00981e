/* Spreadsheet-style formulas over a molecule's properties and geometry; see docs/properties.md. */
#ifndef ZQMIN_FORMULA_H
#define ZQMIN_FORMULA_H

#include <zqmin/export.h>
#include <zqmin/types.h>

enum { MM_FORMULA_TEXT_SIZE = 17 };

/* Evaluates `formula` into `text`, which has room for MM_FORMULA_TEXT_SIZE bytes, and into `value`; either
 * may be NULL. Without a molecule the global properties are read. `reserved` is not read.
 * Answers 0, or one of these, with a word for it in `text`:
 *   1, 2 bad syntax    3 unknown function    4 property not computed    5 unknown label or property
 *   6 empty formula    8 outside a function's domain    9 infinite    10 not a number    11 not numeric */
ZQ_API int BDformulaParse2(const char* formula, char* text, int reserved, double* value, MmMolecule* m);

#endif
