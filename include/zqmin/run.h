/* Starting a job, watching it and stopping it. */
#ifndef ZQMIN_RUN_H
#define ZQMIN_RUN_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* Run methods. 1, 4, 5 and those above 8 are refused with -1, and 3 with 16. */
enum {
    MM_RUN_DIRECT = 0,   /* the whole job, in the caller's thread */
    MM_RUN_THREADED = 2, /* the optimization alone, in a new thread, checked first as checkMmSanity would */
    MM_RUN_BUFFERED = 6, /* as MM_RUN_DIRECT, and each step's coordinates are published */
    MM_RUN_RECORD_ONLY = 7, /* starts nothing */
    MM_RUN_REENTRANT = 8    /* as MM_RUN_DIRECT, for the candidates of a search */
};

/* The states of a threaded run. */
enum { MM_INITIALISED = 0, MM_RUNNING = 1, MM_FINISHED = 3, MM_CANCELLED = 4 };

/* Checks the molecule, runs the job that its keywords ask for, and answers the job's status. */
ZQ_API int mechWrapper(MmMolecule* m);

/* Starts the job, after stopping one that still runs, and answers its status; MM_RUN_THREADED answers
 * at once. Each out-parameter that is not NULL receives an address to read a result from:
 *     step, state, energy, value2   valid as long as the molecule
 *     xyz         the published coordinates, in the host's atom order; valid until the next start
 *     transform   a rotation by rows and a translation that lead back to the host's frame
 *     hessian     3N x 3N values in the host's atom order, or NULL without frequencies; valid until the
 *                 next start
 * During a threaded run read them between grab_sm and release_sm, or in a step callback. */
ZQ_API int startMmMinimize(MmMolecule* m, int method, int** step, int** state, double** energy,
                           double** value2, double** xyz, double** transform, double** hessian);

/* The same with a step callback in place of the addresses. */
ZQ_API int startMmMinimizeA(MmMolecule* m, int method, MmStepCallback callback, void* userData);

/* Both, and more: buffers for each step's velocities and valence gradient (valid until a later start asks
 * for them again), the solvation energy, and the checkpoints of dynamics when there are some. */
ZQ_API int startMmMinimize3(MmMolecule* m, int method, int** step, int** state, double** energy,
                            double** value2, double** xyz, double** transform, double** hessian,
                            double** velocities, double** gradient, void* spare, double** solvation,
                            int* checkpointCount, double** checkpointCoords, double** checkpointValues,
                            MmStepCallback callback, void* userData);

/* Asks a threaded run to stop at its next step. */
ZQ_API void interruptMmMinimizer(MmMolecule* m);

/* Waits for a threaded run and answers its status, which is 14 after an interrupt. */
ZQ_API int finishMmMinimize(MmMolecule* m);

/* Take and release the lock under which a threaded run publishes. */
ZQ_API void grab_sm(MmMolecule* m);
ZQ_API void release_sm(MmMolecule* m);

/* The step callback of molecules that have none of their own. */
ZQ_API void MM_SetMinimizeCB(MmMinimizeCallback callback);

/* ---- The soft kill, which ends every job of the process at its next step ---- */

/* 0, or the number of the request. */
ZQ_API int MM_soft_kill;

/* Stores `value`. SIGTERM and SIGUSR1 also make that signal request a stop from then on: to arm one
 * without stopping anything, call with the signal and then with 0. */
ZQ_API void MM_set_soft_kill(int value);
ZQ_API int mm_do_soft_kill_(void);
/* Requests a stop as SIGTERM would. */
ZQ_API void theSOFTkillCB(void);
/* While the watcher is on, a finish request is a soft kill. It replaces the host's finish callback. */
ZQ_API void turnOn_MMsoftKill_watcher(void);
ZQ_API void turnOff_MMsoftKill_watcher(void);

/* Keeps the process busy, to test a job monitor: until the "SPIN" file holds two integers, SIGUSR1 or
 * SIGUSR2 comes, `termLimit` SIGTERMs have come or `seconds` have passed; a limit of 0 is none.
 * Answers 0, 14 after SIGUSR2 or the SIGTERMs, or the file's first integer. */
ZQ_API int spin_and_watch(int termLimit, double seconds);

/* ---- The parts of a start and a finish, for hosts that drive them separately ---- */

/* The method of the last successful start in this process. */
ZQ_API int MM_shm_mode;

/* Records the method, and for MM_RUN_THREADED starts the thread. 16 if it is refused. */
ZQ_API int MM_init_shared(int method, MmMolecule* m, void* spare);
/* Waits for the thread, if there is one. 16 for an unknown method. */
ZQ_API int MM_finish_shared(MmMolecule* m);
/* Stops the thread, if there is one. */
ZQ_API int MM_destroy_shared(MmMolecule* m);
/* Warns if the last method has no orderly end. */
ZQ_API void MM_shm_exit(void);
/* Memory shared between processes is not offered: these make nothing, and answer 0 and 16. */
ZQ_API int MM_create_shared_mem(MmMolecule* m, void* out);
ZQ_API int launch_shm(void);

#endif
