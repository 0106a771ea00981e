/* Clocks, pauses and memory. Memory is counted in words of 8 bytes. */
#ifndef ZQMIN_RUNTIME_SYSTEM_H
#define ZQMIN_RUNTIME_SYSTEM_H

#include <zqmin/export.h>

#include <stdio.h>

/* User and system CPU seconds of the process and the children it has waited for; kotim_ is cputime_. */
ZQ_API double cputime_(void);
ZQ_API double systime_(void);
ZQ_API double kotim_(void);
/* Wall seconds. The first call of the process answers between 1 and 2. */
ZQ_API double elaptime_(void);

/* Prints the CPU and wall times under a label, "Job" by default. A length below 1 takes the whole label,
 * but in printFinalTime2 its first character. */
ZQ_API void printFinalTime(const char* label, int length);
ZQ_API void printFinalTime2(const char* label, int length, FILE* stream);

/* Pauses that signals do not shorten. */
ZQ_API void ZQsleep(int hundredths);
ZQ_API void zqsleep_(const int* hundredths);
ZQ_API void complainw_(const int* seconds);

ZQ_API void do_bzero_(const int* byteCount, void* buffer);
ZQ_API void dobzero_(const int* byteCount, void* buffer);
ZQ_API void do_bzero__(const int* byteCount, void* buffer);

/* A new block, or NULL. If memgrab_ fails and *stop is 1, the job ends with status 9. */
ZQ_API void* memget_(const int* words);
ZQ_API void* memgetdbg_(const int* words);
ZQ_API void* memgrab_(const int* words, const char* name, const int* stop);
ZQ_API int memfre_(void* const* block);
/* Answers 0: there is no memory pool to ask about. */
ZQ_API int komemq_(void);

/* The machine's memory, at most INT32_MAX words. If it is unknown: *words if above 0, else 480 MiB. */
ZQ_API int readmaxmemory_(const int* words);
/* The largest basis whose two-electron integrals fit a budget: 9 to 299, or 301 if 300 functions fit. */
ZQ_API int maxbfnc(int words);
/* -1 without a budget. */
ZQ_API int maxbfn_(const int* words);
/* A table of maxbfnc on standard output. */
ZQ_API void printMemFactors(void);
ZQ_API void printmemfactors_(void);

#endif
