/* The signal handlers of a job program, and critical sections that hold a signal back.
 * Loading the library installs no handler; initZQ6 does. */
#ifndef ZQMIN_RUNTIME_SIGNALS_H
#define ZQMIN_RUNTIME_SIGNALS_H

#include <zqmin/export.h>

typedef void (*ZQTermCallback)(int number);
/* `kind` is always 1; `count` is the number of requests so far. */
typedef void (*ZQFinishCallback)(int kind, int count, void* userData);

/* Starts to defer a signal, for the whole process. Up to 16 can be deferred; sections do not nest. */
ZQ_API void safetySignal(int number);
/* Ends the deferral and delivers the signal once if it arrived. Answers the number of arrivals,
 * -1 for signal 0, or -2 if the signal was not deferred. */
ZQ_API int unsafetySignal(int number);
ZQ_API int isSignalSaftied(int number);
/* The same for SIGTERM. */
ZQ_API void safetyterm_(void);
ZQ_API void unsafetyterm_(void);
/* The last deferred signal that arrived, or 0. Reading clears it. */
ZQ_API int lastZqSig(void);
/* The handler of a deferred signal. */
ZQ_API void handleSoftDelay(int number);

/* The handler of fatal signals: a report, then an exit with status 111. */
ZQ_API void handleSignal(int number);
ZQ_API void catchAndDumpSignal(int number);
/* Records that a keyword asked to abort on signals. The handlers behave as before. */
ZQ_API void abortonsig_(void);

/* The handler of SIGTERM: the callback, then an exit with status 12345. */
ZQ_API void catchZQ_TERM(int number);
ZQ_API void ZQSetTermCB(ZQTermCallback callback);

/* The handler of SIGUSR2, a request to finish early, which long loops poll for. */
ZQ_API void catchZQ_FIN(int number);
ZQ_API void setFinRequestCB(void* userData, ZQFinishCallback callback);
ZQ_API int earlyFinRequest(void);
ZQ_API int zqfinreq_(void);

/* Answers 0: the runtime has no soft kill of its own. */
ZQ_API int do_soft_kill_(void);

#endif
