/* Files. The library names each by a descriptor, a word such as "INPUT", "ARCHIVE" or "MMFF94", which
 * resolves to a path in the job directory or in the installation's params directory. */
#ifndef ZQMIN_RUNTIME_FILES_H
#define ZQMIN_RUNTIME_FILES_H

#include <zqmin/export.h>

#include <stdio.h>

/* A host's names for the files of one molecule. Each that is not NULL or empty replaces the process's. */
typedef struct FileNameContext {
    const char* jobDirectory; /* with its final "/" */
    const char* prefix;
    const char* inputName;
    const char* outputName;
} FileNameContext;

/* Resolves a descriptor into `path`. An unknown descriptor gives a warning and an empty path, a result
 * that does not fit gives "-name-to-long-", and "-" means standard output. `context` may be NULL. */
ZQ_API void getfilename3(const char* descriptor, char* path, const FileNameContext* context, int size);
/* If both lengths are above 0 the path is padded with blanks and has no terminator. A path length of 0 or
 * less stands for 2048 bytes. `resultLength` may be NULL. */
ZQ_API void getfilename2_(const char* descriptor, char* path, int* resultLength, int descriptorLength,
                          int pathLength);
ZQ_API void getfilename3_(const char* descriptor, char* path, const FileNameContext* context,
                          int* resultLength, int descriptorLength, int pathLength);
/* Opens the file of a descriptor for reading, or answers NULL. */
ZQ_API FILE* openCascadingFile(const char* descriptor);
/* The path of a descriptor's file in `directory`, which the caller frees. Without a directory: the bare
 * name, which belongs to the library, or NULL for an unknown descriptor. */
ZQ_API char* FileName(const char* directory, const char* descriptor);
/* 0 if the files of a job are named after its molecule, 1 if they have fixed names in a directory. */
ZQ_API int molsInDirectoriesByDefault(void);

/* Like fgets, but LF, CR, CR LF and form feed all end a line and come back as "\n", which a last line
 * gets too. A line of size - 2 characters or more comes in pieces. `size` is at least 3. */
ZQ_API char* gFGETS(char* buffer, int size, FILE* stream);
ZQ_API long gFTELL(FILE* stream);

/* These answer 0, 1 if the source cannot be read, or 2 if the target cannot be written or is the source. */
ZQ_API int copyFile(const char* source, const char* target);
ZQ_API int append2File(const char* source, const char* target);

/* Deletes the files and scratch directories of a molecule directory. Mode 0 keeps nothing, 1 keeps what
 * describes the job, 2 and above its results as well. Symbolic links are left alone. */
ZQ_API void clean_ko_dir(const char* directory, int mode);

/* Asks, for the rest of the process, that scratch files be kept (keyword SAVEFILES). */
ZQ_API void setsavefileflag_(void);
ZQ_API int isSavefileFlagSet(void);
/* Cleans the working directory in mode 2, unless its files are to be kept. */
ZQ_API void cleandir(void);

#endif
