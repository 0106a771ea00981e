/* The parallel loop: how a search hands its candidates to worker threads that the host provides for.
 *
 *     for (i = 0; i < n; i++)
 *         while (parLoopSection(info, i, n)) {
 *             if (info->step == PAR_LOOP_LAUNCH)
 *                 launchParThread(info, info->slot, jobFor(i), worker);
 *             else
 *                 collect(info->finishedArg, info->results[info->slot]);
 *             parLoopEnd(info);
 *         }
 */
#ifndef ZQMIN_PAR_LOOP_H
#define ZQMIN_PAR_LOOP_H

#include <zqmin/export.h>
#include <zqmin/types.h>

#include <pthread.h>

/* Values of ParLoopInfo.states. */
enum { PAR_SLOT_FREE = 0, PAR_SLOT_LAUNCHED = 1, PAR_SLOT_RUNNING = 2, PAR_SLOT_FINISHED = 3 };

/* Values of ParLoopInfo.step. */
enum {
    PAR_LOOP_INITIAL = 0,
    PAR_LOOP_LAUNCH = 11,     /* launch index `launchIndex` in `slot` */
    PAR_LOOP_COLLECT = 22,    /* take the result of `slot` */
    PAR_LOOP_INDEX_DONE = -1, /* nothing more to do for this index */
    PAR_LOOP_STEP_ENDED = -2, /* after parLoopEnd */
    PAR_LOOP_OVER = -99       /* the last index is launched and every worker collected */
};

/* The host makes and owns this record. It starts zeroed, but for `slotCount`, `freeSlots` (the same
 * number), `finishedSlot` (-1), the initialised lock, condition and attributes, `mainThread`, and the
 * five arrays of `slotCount` entries each. Every worker molecule is a full copy of the job's molecule. */
typedef struct ParLoopInfo {
    int slotCount;
    pthread_mutex_t lock;   /* guards every field below */
    pthread_cond_t changed; /* broadcast when a worker finishes or has been joined */
    int finishedSlot;       /* the worker that waits to be collected, or -1 */
    int freeSlots;
    pthread_attr_t threadAttr; /* must leave threads joinable */

    pthread_t* threads;
    MmMolecule** workers;
    void** args;
    int* results;
    int* states;

    pthread_t mainThread;
    int launchIndex;
    int slot;
    int lastIndex; /* the last index launched */
    void* finishedArg;
    int step;
    int launchFailed; /* the finished slot has no thread to join */
} ParLoopInfo;

/* Lends `info` (or null, for serial runs) to the searches on this molecule. */
ZQ_API int setMmParLoop(MmMolecule* m, ParLoopInfo* info);

/* What to do next about index i of 0 to n - 1. Answers 1 with the lock held and `step` set to
 * PAR_LOOP_LAUNCH or PAR_LOOP_COLLECT: act, call parLoopEnd, and ask again with the same index.
 * Answers 0 when the index needs nothing more; from n - 1 on, only once every worker is collected. */
ZQ_API int parLoopSection(ParLoopInfo* info, int i, int n);

/* Closes the step that parLoopSection began and releases the lock. Answers that step. */
ZQ_API int parLoopEnd(ParLoopInfo* info);

/* Runs start(arg) on a new thread; only during a launch step. Answers pthread_create's status.
 * After a failure the slot is collected like any other, with the result 12. */
ZQ_API int launchParThread(ParLoopInfo* info, int slot, void* arg, void* (*start)(void*));

/* A worker's last act: posts its result and ends the thread. */
ZQ_API void finishParThread(ParLoopInfo* info, int slot, int result);

#endif
