/* What a conformer search would move, the parallel loop with the host's own threads, and one candidate's job,
 * from C99. Each function answers 0 if every check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <pthread.h>
#include <stdlib.h>

/* Butane's carbons: only the middle bond turns, through three positions, so a systematic search sees 3. */
static int butane(void)
{
    static const double xyz[4][3] = {{0, 0, 0}, {1.53, 0, 0}, {2.04, 1.44, 0}, {3.57, 1.44, 0}};
    MmMolecule* m = BR_createMolecule(4, 3);
    int bondCodes[3] = {-1, -1, -1}, atomCodes[4] = {-1, -1, -1, -1}, method = 0, options[9], i, answer = 0;
    if (!m)
        return 1;
    for (i = 0; i < 4 && !answer; ++i)
        answer = BR_setAtom(m, i, 6, 0, NULL, xyz[i][0], xyz[i][1], xyz[i][2]) != 0;
    for (i = 0; i < 3 && !answer; ++i)
        answer = BR_setBond(m, i, i + 1, 1) != 0;
    if (answer)
        answer = 2;
    else if (BR_selectBR(m, bondCodes, atomCodes, &method) != 1 || bondCodes[1] != 3 || bondCodes[0] >= 2 ||
             bondCodes[2] >= 2 || atomCodes[0] != 0)
        answer = 3;
    else if (BR_getCycles(m, 2) != 3)
        answer = 4;
    else if (BR_setConstraint(m, 0, 1, 2, 3, 180) != 0 ||
             BR_selectBR2(m, bondCodes, atomCodes, NULL, -1) != 1 || bondCodes[1] != 3)
        answer = 5;
    else if (BR_getRingFlipOptions(m, bondCodes, atomCodes, 0, 1, options) < 0)
        answer = 6;
    BR_freeMolecule(m);
    return answer;
}

/* Benzene drawn with alternating bonds: aromatized, and its six atoms are each other's smallest ring. */
static int benzene(void)
{
    static const double ring[6][2] = {{1.4, 0},  {0.7, 1.212},   {-0.7, 1.212},
                                      {-1.4, 0}, {-0.7, -1.212}, {0.7, -1.212}};
    MmMolecule* m = BR_createMolecule(6, 6);
    int i, answer = 0, rings[6 * 8], members = 0;
    if (!m)
        return 1;
    for (i = 0; i < 6; ++i)
        answer |= BR_setAtom(m, i, 6, 0, "", ring[i][0], ring[i][1], 0);
    for (i = 0; i < 6; ++i)
        answer |= BR_setBond(m, i, (i + 1) % 6, i % 2 ? 2 : 1);
    if (answer || aromatizeSimpleRings(m) != 0 || getMmSmallRings(m, rings) != 0)
        answer = 2;
    for (i = 0; i < 8 && rings[i] >= 0; ++i)
        members |= 1 << rings[i];
    if (!answer && members != 0x3f)
        answer = 3;
    BR_freeMolecule(m);
    return answer;
}

/* The loop of the parallel-loop header, with two slots and the host's threads: each worker squares its index,
 * and the sum of the squares of 0 to 4 is 30. */
typedef struct Work {
    ParLoopInfo* info;
    int slot, index;
} Work;

static void* square(void* arg)
{
    const Work* work = (const Work*)arg;
    finishParThread(work->info, work->slot, work->index * work->index);
    return NULL;
}

static int parallelLoop(void)
{
    enum { slots = 2, n = 5 };
    ParLoopInfo info = {0};
    pthread_t threads[slots];
    MmMolecule* workers[slots] = {NULL, NULL};
    void* args[slots];
    int results[slots], states[slots] = {PAR_SLOT_FREE, PAR_SLOT_FREE}, i, sum = 0;
    Work work[n];

    info.slotCount = info.freeSlots = slots;
    info.finishedSlot = -1;
    pthread_mutex_init(&info.lock, NULL);
    pthread_cond_init(&info.changed, NULL);
    pthread_attr_init(&info.threadAttr);
    info.threads = threads, info.workers = workers, info.args = args, info.results = results;
    info.states = states;
    info.mainThread = pthread_self();
    for (i = 0; i < n; i++)
        while (parLoopSection(&info, i, n)) {
            if (info.step == PAR_LOOP_LAUNCH) {
                work[i].info = &info, work[i].slot = info.slot, work[i].index = i;
                launchParThread(&info, info.slot, &work[i], square);
            } else
                sum += info.results[info.slot];
            parLoopEnd(&info);
        }
    pthread_attr_destroy(&info.threadAttr);
    pthread_cond_destroy(&info.changed);
    pthread_mutex_destroy(&info.lock);
    return sum == 30 ? 0 : 1;
}

static int oneCandidate(void)
{
    static const double start[3][3] = {{0, 0, 0}, {0.97, 0, 0}, {-0.24, 0.94, 0}};
    int status = 1, id, answer = 0;
    MmMolecule* m = createMmMolecule(3, 0, "MMFF94", &status);
    for (id = 1; id <= 3 && status == 0; id++)
        status = setMmAtom(m, id, id == 1 ? 8 : 1, NULL, NULL, start[id - 1], 0);
    for (id = 2; id <= 3 && status == 0; id++)
        status = setMmBond(m, 1, id, 1);
    if (status != 0 || setMmParLoop(m, NULL) != 0)
        answer = 1;
    else if (doMech(m, 0, NULL) != 0)
        answer = 2;
    else if (checkGeom(m, 0) != 0 || checkGeom(m, 2) != 0)
        answer = 3;
    freeMmMolecule(m);
    return answer;
}

int lookAtSearchesInC(void)
{
    int failed;
    if ((failed = butane()))
        return failed;
    if ((failed = benzene()))
        return 100 + failed;
    if ((failed = parallelLoop()))
        return 200 + failed;
    if ((failed = oneCandidate()))
        return 300 + failed;
    return 0;
}
