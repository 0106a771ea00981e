/* Named results, and the text file ("PROPARC") that carries them from job to job.
 *
 * A dictionary is a PropDict pointer that starts as NULL, which means empty. Functions that change one take
 * the pointer's address, and deletePropDict releases it. A NULL address, or a NULL dictionary in a lookup,
 * stands for the process-wide dictionary. The pointer may also be one that the library lent out, such as a
 * molecule's; that dictionary is changed in place and never released, and a lookup in it answers only from
 * it, even while it is empty. One thread at a time may use each.
 *
 * Names have at most 79 characters, end at a blank and are compared without regard to case. Suffix words may
 * follow, each after a colon: BYATOM, TAGGED, ATOMPAIR (or BYBOND, SPARSE_ATOMPAIR), STATIC and VIB; any
 * other is kept as the property's attribute.
 *
 * Classes: 1 scalar, 2 per-atom values, 3 atom pairs, 4 array, 5 a text that is archived as a number, 6 text,
 * 7 per-atom texts, 8 text array, 9 atom-pair texts, 10 tagged values, 11 tagged texts, 20 legacy block,
 * 21 vibrations.
 *
 * The functions whose names end in an underscore take their numbers by address: if one of those addresses is
 * NULL, an adder changes nothing and a lookup finds nothing. */
#ifndef ZQMIN_PROPERTIES_H
#define ZQMIN_PROPERTIES_H

#include <zqmin/export.h>

#include <stdio.h>

typedef struct PropDict PropDict;
typedef struct PropEntry PropEntry;

/* NULL while it is empty. */
ZQ_API PropDict* globalPropDict(void);

/* ---- Adding
 *
 * These copy rows x cols numbers, row by row, and replace a property of the same name in place. A refusal is
 * printed and changes nothing. `strings` is the text itself for classes 5 and 6, and an array of rows x cols
 * pointers for 7, 8 and 11; texts are cut to 255 characters. Classes 77 and 78 are 7 and 8 given as one block
 * of `rows` texts, each `cols` wide. The rows of class 3 are two atoms (from 1, ascending) and their values.
 */
ZQ_API void addToPropArc(PropDict** dict, const char* name, int rows, int cols, int propClass,
                         const double* data, const void* strings);
ZQ_API void addToPropArc_sp(PropDict** dict, const char* name, int rows, int cols, int propClass,
                            const float* data, const void* strings);
ZQ_API void add2propCg(const char* name, int rows, int cols, int propClass, const double* data,
                       const void* strings, PropDict** dict);
ZQ_API void add2propC(const char* name, int rows, int cols, int propClass, const double* data,
                      const void* strings);

/* With a positive `stringLength`, `strings` is one block of texts of that width. */
ZQ_API void add2proparc_(PropDict** dict, const char* name, const int* rows, const int* cols,
                         const int* propClass, const double* data, const void* strings, int nameLength,
                         int stringLength);
ZQ_API void add2prop_(const char* name, const int* rows, const int* cols, const int* propClass,
                      const double* data, const void* strings, int nameLength, int stringLength);

/* Appends a number to the array in `dict` if that has the name, else to the process-wide one. */
ZQ_API void appendPropArray(const char* name, double value, PropDict* dict);
/* Appends a row. Answers 1, and changes nothing, if the name holds another class or width. */
ZQ_API int appendVec2PropArray(const char* name, int length, const double* vector, PropDict** dict);
ZQ_API int appendVec2PropArray_sp(const char* name, int length, const float* vector, PropDict** dict);

/* Keeps the elements of the upper triangle of an n x n matrix whose magnitude exceeds `cutoff`; if there are
 * none, nothing changes. `format` must be 1. The names here and in addvibs2prop_ take no suffixes. */
ZQ_API void addPairsToPropArc(PropDict** dict, const char* name, const double* matrix, int n, int format,
                              int nameLength, double cutoff);
ZQ_API void addpairs2prop_(const char* name, const double* matrix, const int* n, const double* cutoff,
                           const int* format, int nameLength);

/* `modes` holds one vector after another, `labels` one text of `labelLength` for each mode. Without that
 * length the labels are *vectorLength wide, and *vectorLength is set to 1. */
ZQ_API void addvibs2prop_(const char* name, const int* modeCount, int* vectorLength, const double* modes,
                          const double* frequencies, const char* labels, int nameLength, int labelLength);

/* Applies suffix words to an entry. `kind` is 1 for numbers, 2 for texts, 0 for the entry's own. */
ZQ_API void addAttribute(PropEntry* entry, const char* suffixText, int kind);

/* ---- Listing. An entry stays where it is until it, or its dictionary, is deleted. */

/* The number of entries, in the order they were stored. */
ZQ_API int propDictEntryCount(const PropDict* dict);
/* Entry `index`, from 0, or NULL beyond the last. */
ZQ_API PropEntry* propDictEntry(PropDict* dict, int index);
/* The entry's name, cut to fit `nameSize` bytes with its terminator, its class, rows and columns. Any output
 * may be NULL. Answers 0, or 1 without an entry. */
ZQ_API int propEntryInfo(const PropEntry* entry, char* name, int nameSize, int* propClass, int* rows,
                         int* cols);

/* ---- Deleting. What is not in the given dictionary is left alone. */
ZQ_API void deleteProp(PropEntry* entry, PropDict** dict);
ZQ_API void deleteDprop(const char* name, PropDict** dict);
ZQ_API void deletePropDict(PropDict** dict);
ZQ_API void deletePropDictSansSTATIC(PropDict** dict);

/* ---- Looking up
 *
 * Rows and columns count from 1, and a single row or column answers to either order of the two. For atom
 * pairs, k >= 1 asks for value k of the atoms `row` and `col`, and k = 0 reads a table whose rows are two
 * atoms and their values. For tagged values k = 1 asks for the row's tag. Unless a property has that name,
 * "ORIGINAL_ATOM_COUNT" is the atom count of the archives read. Outputs may be NULL. */

/* The row count, or 0 if absent. `kind` becomes 0 for numbers, 1 for texts, 2 for atom pairs. */
ZQ_API int propGetCount(const char* name, int* kind, int* cols, int* propClass, const PropDict* dict);
/* The address of a double or of a text, or NULL. A property's numbers lie one after another, and stay until
 * it is changed; atom numbers and the atom count last until the thread asks for the next. */
ZQ_API void* propDGetValue(const char* name, int* isText, int row, int col, int k, const PropDict* dict);
/* 0 if absent or a text. */
ZQ_API double propDGetDouble(const char* name, int row, int col, int k, const PropDict* dict);
/* Answers 1 if a row has this tag, with its item `column` as a number and as a text of up to 256 bytes. */
ZQ_API int propDGetTaggedVal(const char* name, const char* tag, int column, double* value, char* text,
                             const PropDict* dict);
ZQ_API double propdgetreal8_(const char* name, const int* row, const int* col, const int* k, int nameLength);
/* A text is padded with blanks and sets *outLength to outSize. A number is written as by "%f" and leaves
 * *outLength alone. An absent value sets it to 0. */
ZQ_API void propdgetname_(const char* name, const int* row, const int* col, const int* k, char* out,
                          int* outLength, int nameLength, int outSize);

/* ---- The archive. `count` may always be NULL. */

/* Without a stream the "PROPARC" file is replaced; without a dictionary only the header is written.
 * *count becomes the number of properties, or -2 if they could not be written. */
ZQ_API void writePropArc(const PropDict* dict, FILE* stream, int* count);
/* Writes the process-wide dictionary to "PROPARC", if it holds anything and any adder was ever called. */
ZQ_API void finishprop_(int* count);

/* Reads to the end, or through a line that begins with `terminator`, and adds the number of properties read
 * to *count. They go in front of the old ones. Answers 0, 1 after a warning, or 8 if memory ran out. */
ZQ_API int parsePropArc(FILE* stream, PropDict** dict, int* count, const char* terminator);
/* The same after emptying `dict`, if one is given, and setting *count to -2. The stream may be NULL. */
ZQ_API int initPropArc(FILE* stream, PropDict** dict, int* count, const char* terminator);
/* Reads "PROPARC" into the process-wide dictionary; if that is not empty it only sets *count to -1. */
ZQ_API void initproparc_(int* count);

/* Cuts the next quoted text or bare word out in place and points *position at it. Answers what follows. */
ZQ_API char* getQuotedStr(char** position);
/* Counts the numbers up to the next line that is blank or begins with a letter. The stream does not move. */
ZQ_API int guessAtByAtomCnt(FILE* stream);

#endif
