/* Running jobs from C99 by each run method, and the parts of a start and a finish: a threaded run ends
 * where a direct one does, step callbacks see the steps, and the soft kill stops a run with 14. Each
 * function answers 0 if every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stddef.h>

static int steps, globalSteps;

static void countStep(double* xyz, double* energy, double* value2, int* step, void* userData)
{
    (void)xyz, (void)value2, (void)step;
    if (energy && userData == &steps)
        ++steps;
}

static void countGlobalStep(double* xyz, double* energy, double* value2, int* step)
{
    (void)xyz, (void)energy, (void)value2, (void)step;
    ++globalSteps;
}

/* The final energy of a direct run, by the property the job leaves. */
static double directEnergy(void)
{
    MmMolecule* m = water("MMFF94 OPT OPTCYCLE=500");
    double* energy = NULL;
    double answer = NAN;
    if (m && startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &energy, NULL, NULL, NULL, NULL) == 0 && energy)
        answer = *energy;
    freeMmMolecule(m);
    return answer;
}

static int threadedRun(double expected)
{
    MmMolecule* m = water("MMFF94 OPT OPTCYCLE=500");
    int *step = NULL, *state = NULL, answer = 0;
    double *energy = NULL, *xyz = NULL, final = NAN;
    if (!m)
        return 1;
    if (startMmMinimize(m, MM_RUN_THREADED, &step, &state, &energy, NULL, &xyz, NULL, NULL) != 0)
        answer = 2;
    else if (finishMmMinimize(m) != 0)
        answer = 3;
    else {
        grab_sm(m);
        final = energy ? *energy : NAN;
        answer = state && *state == MM_FINISHED && xyz ? 0 : 4;
        release_sm(m);
        if (!answer && !(fabs(final - expected) < 1e-6))
            answer = 5;
    }
    interruptMmMinimizer(m);
    freeMmMolecule(m);
    return answer;
}

static int callbacksSeeTheSteps(void)
{
    MmMolecule* m = water("MMFF94 OPT OPTCYCLE=500");
    int checkpoints = -1, answer = 0;
    double *energy = NULL, *solvation = NULL;
    if (!m)
        return 1;
    steps = 0;
    if (startMmMinimize3(m, MM_RUN_BUFFERED, NULL, NULL, &energy, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                         &solvation, &checkpoints, NULL, NULL, countStep, &steps) != 0 ||
        steps < 1)
        answer = 2;
    freeMmMolecule(m);
    if (answer)
        return answer;

    /* A molecule without a callback of its own uses the process-wide one. */
    m = water("MMFF94 OPT OPTCYCLE=500");
    globalSteps = 0;
    MM_SetMinimizeCB(countGlobalStep);
    if (!m || startMmMinimize(m, MM_RUN_BUFFERED, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != 0 ||
        globalSteps < 1)
        answer = 3;
    MM_SetMinimizeCB(NULL);
    freeMmMolecule(m);
    return answer;
}

static int softKill(void)
{
    MmMolecule* m = water("MMFF94 OPT OPTCYCLE=500");
    int answer = 0;
    if (!m)
        return 1;
    MM_set_soft_kill(1);
    if (MM_soft_kill != 1 || mechWrapper(m) != 14)
        answer = 2;
    MM_set_soft_kill(0);
    if (!answer && (mm_do_soft_kill_() != 0 || mechWrapper(m) != 0))
        answer = 3;
    theSOFTkillCB();
    if (!answer && MM_soft_kill == 0)
        answer = 4;
    MM_set_soft_kill(0);
    turnOn_MMsoftKill_watcher();
    turnOff_MMsoftKill_watcher();
    freeMmMolecule(m);
    return answer;
}

/* The parts of a start: record-only starts nothing, and the finish of a threaded run has nothing to wait for
 * there (16); method 3 and shared memory are refused with 16. */
static int partsOfAStart(void)
{
    MmMolecule* m = water("MMFF94 OPT");
    int answer = 0;
    if (!m)
        return 1;
    if (MM_init_shared(MM_RUN_RECORD_ONLY, m, NULL) != 0 || MM_shm_mode != MM_RUN_RECORD_ONLY ||
        MM_finish_shared(m) != 16 || MM_destroy_shared(m) != 0)
        answer = 2;
    else if (MM_init_shared(3, m, NULL) != 16 || launch_shm() != 16 || MM_create_shared_mem(m, NULL) != 0)
        answer = 3;
    MM_shm_exit();
    freeMmMolecule(m);
    return answer;
}

int runJobsInC(void)
{
    const double expected = directEnergy();
    int failed;
    if (!isfinite(expected))
        return 1;
    if ((failed = threadedRun(expected)))
        return 100 + failed;
    if ((failed = callbacksSeeTheSteps()))
        return 200 + failed;
    if ((failed = softKill()))
        return 300 + failed;
    if ((failed = partsOfAStart()))
        return 400 + failed;
    return 0;
}
