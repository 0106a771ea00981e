/* The start of a job program: its command line becomes the job directory and file names, signal handlers
 * are installed, and a provisional return-code file is written. Start before any other thread runs.
 *
 *     program [. | *PATH*<job path> | <input path>] [options]
 *     -d DIR   job directory       -i NAME  input name       -o NAME  output name
 *     -p NAME  molecule prefix     -u       fixed file names -O       empty the output file
 *     @FILE    read arguments from a file; after it --cp A B, --rm F, --cd D and --rmdir D are carried out
 *     -- or ## ends the options
 */
#ifndef ZQMIN_RUNTIME_STARTUP_H
#define ZQMIN_RUNTIME_STARTUP_H

#include <zqmin/export.h>

#include <stdio.h>

/* The thread count for the next molecule, as text. A host may write it. */
ZQ_API char ZQ_BE_parinfo[2048];

/* `restCount` and `rest` may be NULL. They receive argv[0] and the arguments that start-up did not use;
 * the array belongs to the library and lasts until the next start-up. A mode above 0 becomes the exit
 * mode; -1 writes no file and makes exit calls return. With argc below 1 only the wall clock starts. */
ZQ_API void initZQ6(int argc, char** argv, int* restCount, char*** rest, int mode, const char* label);
ZQ_API void initZQ4(int argc, char** argv, int* restCount, char*** rest);
ZQ_API void initZQ2(int argc, char** argv);
/* These ask the system for the command line. */
ZQ_API void initzq_(void);
ZQ_API void initzq_fort_(const int* mode, const char* label, int labelLength);

/* Replaces *argv by a copy with the words of an argument file ("name" or "name@label") after position
 * `index`. The caller frees the copy and each word in it. Answers 1 if the file cannot be opened. */
ZQ_API int insertArgv(char*** argv, int* argc, int index, const char* specification);

/* The platform subdirectory of the executable, in `buffer` (32 bytes). Without a buffer: the library's
 * own text, or NULL if there is no such directory. */
ZQ_API char* getCpuDir(char* buffer);

/* Hands the start-up state to the copy of the runtime in another library. Answers 21 without a name,
 * 22 if the library cannot be loaded, 23 if it has no setZQInitGlobals. */
ZQ_API int syncZQUtilsGlobals(const char* library);
/* The receiving end. A NULL argument leaves its setting as it is. */
ZQ_API int setZQInitGlobals(const char* exeName, const char* exePath, const char* root, const char* cpuPrefix,
                            const char* label, const int* exitMode, const int* fileNameMode,
                            const char* jobDirectory, const char* input, const char* output,
                            const char* moleculeName, const char* prefix, const char* jobHeader,
                            const char* parinfo, void* signalTable);

/* Loads a library; "name.dll" is also tried as name.so, libname.so and libname.dylib. */
ZQ_API void* LoadLibrar_ZQ(const char* name);
ZQ_API void* GetProcAddress_ZQ(void* library, const char* entry);

/* Lists the start-up state on `stream` (standard error if NULL), or on standard output. */
ZQ_API void dumpZQ_BE_globals(FILE* stream);
ZQ_API void dumpzqbeglobals_(void);

#endif
