/* Every line the library prints goes through ZQ_printf to one callback, which the host may replace. */
#ifndef ZQMIN_RUNTIME_OUTPUT_H
#define ZQMIN_RUNTIME_OUTPUT_H

#include <zqmin/export.h>

/* Receives each piece of output. It may be called from several threads at once. */
typedef int (*ZQOutputCallback)(const char* text);
/* Closes the output of a worker thread; workers count from 0. */
typedef int (*ZQThreadCloseCallback)(int worker, int mode);
/* Asks the host to stop the job with a code. */
typedef int (*ZQStopCallback)(int code);

/* Prints at most 2045 characters, with numbers as in the "C" locale. Answers the uncut length. */
ZQ_API int ZQ_printf(const char* format, ...) ZQ_PRINTF_LIKE(1, 2);
/* Hands a finished text to the output callback. Answers what that answers, or 0 if there is none. */
ZQ_API long ZQGenericStdout(const char* text);
/* The output callback at load time. It writes to standard output and flushes after a progress mark,
 * which is a single character other than a blank. */
ZQ_API int unixPrintOut(const char* text);

/* With NULL all output is dropped. */
ZQ_API void KOSetOutputCB(ZQOutputCallback callback);
ZQ_API int isKOOutputSet(void);

/* The callers answer what the callback answers, or 0 if there is none. */
ZQ_API void KOSetThrdOutputCloseCB(ZQThreadCloseCallback callback);
ZQ_API long KOThrdOutputClose(int worker, int mode);
ZQ_API void KOSetExitCB(ZQStopCallback callback);
ZQ_API long KO_GLB_EXIT(int code);
ZQ_API long FORT_EXIT(const int* code);

/* "STUBBED:" and "DEBUG:" lines for developers, with a source position. */
ZQ_API int prettyStubbed(const char* file, int line, const char* function, const char* text);
ZQ_API int prettyDebug(const char* file, int line, const char* function, const char* format, ...)
    ZQ_PRINTF_LIKE(4, 5);
/* A place for a debugger's breakpoint, reached on every fatal error. It does nothing. */
ZQ_API void zq_backtrace_(void);

/* Printing by reference. A text ends at its first unprintable byte or after 132 characters, loses its
 * trailing blanks, and may hold the escapes \n and \\. */
ZQ_API int println_(const char* text, int length);
ZQ_API int prints_(const char* text, int length);
ZQ_API int printd_(const char* format, const double* value, int length);
ZQ_API int printi_(const char* format, const int* value, int length);
/* These print a "%W.Pe" conversion in engineering notation. */
ZQ_API int printe_(const char* format, const double* value, int length);
ZQ_API int printes_(const char* format, const float* value, int length);

#endif
