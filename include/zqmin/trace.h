/* Where the engine's text goes: the host's callbacks, and a trace file that can serve as one. */
#ifndef ZQMIN_TRACE_H
#define ZQMIN_TRACE_H

#include <zqmin/export.h>
#include <zqmin/par_loop.h>
#include <zqmin/runtime/files.h>
#include <zqmin/runtime/output.h>

#include <stdio.h>

/* The runtime's KO... functions under the engine's names. */
ZQ_API void MMSetOutputCB(ZQOutputCallback callback);
ZQ_API void MMSetThrdOutputCloseCB(ZQThreadCloseCallback callback);
ZQ_API void MMSetExitCB(ZQStopCallback callback);
ZQ_API int isMMOutputSet(void);
/* Prints a text through the output callback, and flushes every stream of the process. */
ZQ_API void privateIO(const char* text);

/* A host may set these while no job runs. */
ZQ_API FILE* MechOut;                      /* the trace; NULL drops it */
ZQ_API int MechOutTee;                     /* nonzero copies the trace to standard output */
ZQ_API ParLoopInfo* MM_Global_PThreadInfo; /* gives the first worker of this loop a trace of its own */

/* Open the trace on the job's output file, anew or appending; 3 on failure. `context` may be NULL. */
ZQ_API int openDebugTrace(const FileNameContext* context);
ZQ_API int reopenDebugTrace(const FileNameContext* context);
/* From then on the trace is standard output. */
ZQ_API void closeDebugTrace(void);

/* Writes to the trace. It fits MMSetOutputCB. */
ZQ_API int DebugTraceMM(const char* text);

/* Closes a worker's trace; only worker 0 has one. Mode 1 also removes the file, and mode 2 prints it
 * before that. It fits MMSetThrdOutputCloseCB. */
ZQ_API int closeThreadOutput(int worker, int mode);

#endif
