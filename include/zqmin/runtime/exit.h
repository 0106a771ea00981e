/* How a job ends: the host is told, the reason and the times are printed, a job program leaves its
 * return-code file, and the process exits.
 *
 * The exit mode says how much of that happens:
 *     1 and above   a job program: all of it, and a failure is also noted in the property archive
 *     -2            a library inside a host (the default): no files are written
 *     any other     nothing is printed or written
 *
 * Only a job program, one that ran initZQ2 or initZQ6 with its arguments, ends there. In a host's process
 * every exit call returns once the host has been told (and, unless ZQSetExitCB(callback, 0) was called, the
 * reason printed), and the caller answers its failure status. In a job program ZQSetExitCB(callback, 0)
 * makes the first two exit calls return; the third ends the process. */
#ifndef ZQMIN_RUNTIME_EXIT_H
#define ZQMIN_RUNTIME_EXIT_H

#include <zqmin/export.h>

/* Sees the first exit of a job program, and each exit of a host's process, but not an exit made inside
 * another. It may rewrite the message (256 bytes); a nonzero answer replaces
 * a nonzero status. */
typedef int (*ZQExitCallback)(int status, char* message);
/* Runs when it is certain that the process will end. */
typedef void (*ZQLastMomentCallback)(void);

/* A NULL message stands for the default text of success or failure. */
ZQ_API void exitZQc(int status, const char* message);
ZQ_API void exitZQf(int status, const char* format, ...) ZQ_PRINTF_LIKE(2, 3);
/* A length of 0 or less means a terminated message; mode 0 and a NULL label mean the process's own.
 * The selector: above 0 print and write the files, 0 neither, -2 only print, else only write. */
ZQ_API void exitZQ(int status, const char* message, int length, int mode, int selector, const char* label);
ZQ_API void exitzqs_(const int* status, const char* message, int length);
ZQ_API void exitzq_(const int* status);
/* Reports a fatal error with its source position and exits with status 1. */
ZQ_API void coreZQf_(const char* file, int line, const char* format, ...) ZQ_PRINTF_LIKE(3, 4);

/* Nonzero once an exit has begun; in a host's process, while the calling thread is inside one. */
ZQ_API int insideZQexit(void);

ZQ_API void ZQSetExitCB(ZQExitCallback callback, int finish);
ZQ_API void ZQSetPutkCB(ZQLastMomentCallback callback);
ZQ_API void zqsetputkcb_(ZQLastMomentCallback callback);
/* Sets the label of the final times unless it is empty, and the exit mode if it is above 0. */
ZQ_API void setPrettyExitCodes(const char* label, int mode);

#endif
