/* Units of reported energies, and binary data written with the other byte order. */
#ifndef ZQMIN_RUNTIME_CONVERSIONS_H
#define ZQMIN_RUNTIME_CONVERSIONS_H

#include <zqmin/export.h>

/* The factors from kcal/mol, kcal/mol per Angstrom and Angstrom to the units that bits 28 and 29 of a
 * molecule's second run-flag word select: 0 kcal/mol, 1 kJ/mol, 2 atomic units, 3 kJ/mol and centimetres.
 * Every output may be NULL; `label` needs 9 bytes. */
ZQ_API void getUnitCnv(unsigned runFlags2, double* energy, double* gradient, double* length, char* label);

/* All of these reverse the bytes, whatever the order of this machine. */
ZQ_API void swapCharToInt(const char* bytes, int* value);
ZQ_API void swapCharToFloat(const char* bytes, float* value);
ZQ_API void swapCharToDouble(const char* bytes, double* value);
ZQ_API void swapIntToChar(int value, char* bytes);
ZQ_API void swapFloatToChar(char* bytes, float value);
ZQ_API void swapDoubleToChar(char* bytes, double value);
ZQ_API void swapShort(short* value);
ZQ_API void swapUShort(unsigned short* value);
ZQ_API void swapInt(int* value);
ZQ_API void swapUInt(unsigned* value);
ZQ_API void swapFloat(float* value);
ZQ_API void swapDouble(double* value);
ZQ_API void swapEightChars(char* bytes);

#endif
