/* Running the back-end driver on a molecule directory, and the file "_inuse" through which a job monitor
 * sees what a job and its sub-jobs are doing. */
#ifndef ZQMIN_SUB_JOBS_H
#define ZQMIN_SUB_JOBS_H

#include <zqmin/export.h>

#include <sys/resource.h>
#include <sys/time.h>

/* ---- The back-end driver ---- */

enum { SUB_JOB_FAILED = -10, SUB_JOB_NOT_CONVERGED = -33, SUB_JOB_LEFT_NO_RESULT = 502 };

/* Runs "ko_kod", from $KORV_SUBMIT, else $KORV_EXEC, else $KORV_ROOT, and waits for it. Kinds 1 and 2 first
 * copy "propin" and "info" from the parent directory. `threads` may be NULL. Answers 0 or one of the above.
 */
ZQ_API int ExecSubmit(const char* directory, int kind, const char* threads);

/* Sends SIGTERM to the drivers that are running, up to 32. Any thread or a signal handler may call it. */
ZQ_API void killKODs(void);

/* Copies the regular files of a directory, but for the names in `exclude`, which may be NULL and ends with
 * NULL or "". Answers 0. */
ZQ_API int shallowDirCopy(const char* source, const char* target, const char* const* exclude);

/* ---- The monitor file. Writers answer 0, or -1 and leave the file as it was. ---- */

/* The lock among the processes of one job. Its maker passes it to children in $KORV_INUSE_SEMID, and must
 * remove it. Without one, locking answers 0 and only the threads of a process keep out of each other's way.
 */
ZQ_API int zq_inuse_semid;
ZQ_API int createInuseSemaphore(void);
ZQ_API int removeInuseSemaphore(void);
ZQ_API int lockInuseSemaphore(void);
ZQ_API int releaseInuseSemaphore(void);

/* Sets the line "key: value". */
ZQ_API int updateInuseKeyValue(const char* directory, const char* key, const char* value);
ZQ_API int appendInuseName(const char* directory, const char* name);
ZQ_API int updateInuseAnalysis(const char* directory, const char* text);
ZQ_API int clearInuseAnalysis(const char* directory);
/* Sets the analysis line of this process's own job. */
ZQ_API int updateMonitorAnalysisString(const char* text);
/* Notes the time of day, unless the file has a start time. */
ZQ_API int appendInuseStartTime(const char* directory);

/* These add to the CPU time. `time` receives the new total; `lock` is 0 if the caller holds the semaphore. */
ZQ_API int updateInuseCpuTime(const char* directory, const struct rusage* usage);
ZQ_API int updateInuseCpuTimeTV(const char* directory, struct timeval* time, int lock);
ZQ_API int mergeInuseCpuTime(const char* parentDirectory, const char* childDirectory);

/* The value of a line: "" if there is none, "NULL" if it is blank. It lasts until the thread's next call. */
ZQ_API const char* checkInuseAnalysis(const char* directory);
ZQ_API const char* checkInuseName(const char* directory);

/* These answer 1 if the file has the line, else 0 and a time of 0. `key` includes its colon. */
ZQ_API int checkInuseTime(const char* directory, const char* key, struct timeval* time);
ZQ_API int checkInuseStartTime(const char* directory, struct timeval* time);
ZQ_API int checkInuseCpuTime(const char* directory, struct timeval* time);

/* Trims both ends in place. A blank line becomes "NULL", so it needs 5 bytes. */
ZQ_API void trimWhiteSpace(char* line);

/* "JobMaxDiskGB" is $KORV_TOTAL_DISK and "JobMaxMemoryMB" is $KORV_TOTAL_MEMORY. 0 if unknown or unset. */
ZQ_API int getZQParameter(const char* name);

#endif
