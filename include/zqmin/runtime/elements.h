/* Element symbols and default van der Waals radii. Atomic number 0 is the dummy atom "Du". */
#ifndef ZQMIN_RUNTIME_ELEMENTS_H
#define ZQMIN_RUNTIME_ELEMENTS_H

#include <zqmin/export.h>

/* The atomic number of a symbol in either case, or 0. */
ZQ_API int atomName2Num(const char* symbol);
/* The symbol of atomic number 0 to 112 in `buffer` (4 bytes), which is empty for any other number.
 * Without a buffer: the library's own text, or NULL. */
ZQ_API const char* getAtomLabel(int atomicNumber, char* buffer);
/* The radii of atomic numbers 0 to count - 1, at most 104 of them. */
ZQ_API void readradii_(double* radii, const int* count);
/* Prints the symbol look-up tables as C source on standard output. */
ZQ_API void make2x2table(void);

#endif
