/* The sparse solver's separate steps, the parameter tables released and read again, the archive of the
 * process-wide dictionary, job plans, levels of theory and a short dynamics run, from C99. What changes the
 * process's state runs in a child in a directory of its own. Each function answers 0 if every check holds,
 * or the number of the first that failed. */
#define _POSIX_C_SOURCE 200809L

#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* A = [[4, 1, 0], [1, 3, 1], [0, 1, 2]] by its upper triangle; A (1, 2, 3) = (6, 10, 8). The ordering, the
 * symbolic and numeric factors and the solve, one by one and in both factor forms. */
static int sparseSteps(void)
{
    const int n = 3, maxOrder = 64, room = 64, keepDiagonal = 0;
    int IA[4] = {1, 3, 5, 6}, JA[5] = {1, 2, 2, 3, 3}, P[3], IP[3], V[64], L[64], HEAD[8], MARK[8], flag = -1,
        i;
    int IJU[3], JU[64], IU[4], Q[8], R[8];
    double A[5] = {4, 1, 3, 1, 2}, D[3], U[64], Z[3], TMP[3];
    const double B[3] = {6, 10, 8};
    int form;

    md_(&n, IA, JA, &maxOrder, V, L, HEAD, P, IP, MARK, &flag);
    if (flag != 0)
        return 1;
    if (!isOrdering(P, IP, 3))
        return 2;
    /* The identity order leaves the matrix as it is. */
    for (i = 0; i < 3; ++i)
        P[i] = IP[i] = i + 1;
    sro_(&n, IP, IA, JA, A, Q, R, &keepDiagonal);
    if (A[0] != 4 || A[4] != 2 || JA[1] != 2)
        return 3;
    ssf_(&n, P, IP, IA, JA, IJU, JU, IU, &room, NULL, NULL, NULL, &flag);
    if (flag != 0)
        return 4;
    for (form = 0; form < 2; ++form) {
        Z[0] = Z[1] = Z[2] = 0;
        if (form == 0) {
            snfmod_(&n, P, IP, IA, JA, A, D, IJU, JU, IU, U, &room, NULL, NULL, &flag);
            if (flag == 0)
                sns_(&n, P, D, IJU, JU, IU, U, Z, B, TMP);
        } else {
            snf2_(&n, P, IP, IA, JA, A, D, IJU, JU, IU, U, &room, NULL, NULL, &flag);
            if (flag == 0)
                sns2_(&n, P, D, IJU, JU, IU, U, Z, B, TMP);
        }
        if (flag != 0 || !near(Z[0], 1, 1e-12) || !near(Z[1], 2, 1e-12) || !near(Z[2], 3, 1e-12))
            return 5 + form;
    }
    return 0;
}

/* After the tables are let go, the next job reads them again and ends where the first did. */
static int tablesReadAgain(void)
{
    MmMolecule* m = water("AMBER OPT OPTCYCLE=500");
    double xyz[9], first[3], again[3];
    int answer = 0;
    if (!m || mechWrapper(m) != 0 || lastAmberType() < 1)
        answer = 1;
    freeMmMolecule(m);
    if (answer)
        return answer;
    m = water("MMFF94 OPT OPTCYCLE=500");
    if (!m || mechWrapper(m) != 0 || getMmAtom(m, 1, first) != 1)
        answer = 2;
    freeMmMolecule(m);
    freeAmbaerb4();
    freeAmber2();
    freeAmberb0();
    freeAmberb2();
    freeAmberb3();
    freeAmberb4();
    freeamber3();
    freeFambers();
    freeCharmm2();
    freeCharmms();
    freeFmerckb2();
    freeFmerckb3();
    freeFmerckb4();
    bdiaginv();
    multbdiag();
    setupFMA();
    fixSomeAroms();
    testNearAlpha(4, 0.3);
    testNearRange(4);
    m = water("MMFF94 OPT OPTCYCLE=500");
    if (!answer &&
        (!m || mechWrapper(m) != 0 || getMmAtom(m, 1, again) != 1 || !near(first[0], again[0], 1e-9)))
        answer = 3;
    /* Symmetry broken by a small shift, no more. */
    if (!answer) {
        static const int elements[3] = {8, 1, 1};
        int i;
        for (i = 0; i < 3; ++i)
            getMmAtom(m, i, xyz + 3 * i);
        memcpy(first, xyz, sizeof first);
        breakSymmetry(xyz, elements, 3, 1e-3);
        for (i = 0; i < 9; ++i)
            if (!isfinite(xyz[i]) || fabs(xyz[i] - (i < 3 ? first[i] : xyz[i])) > 0.1)
                answer = 4;
    }
    freeMmMolecule(m);
    return answer;
}

/* The process-wide dictionary goes to its archive file and comes back from it. */
static int processWideArchive(void)
{
    static const double matrix[4] = {0, 0.9, 0.9, 0};
    const double cutoff = 0.5;
    const int two = 2, format = 1;
    const double value = 6.25;
    int count = -7;
    add2propC("ARCHIVED", 1, 1, 1, &value, NULL);
    add2propC("SERIES", 1, 1, 4, &value, NULL);
    appendPropArray("SERIES", 7.5, NULL);
    addpairs2prop_("BONDS", matrix, &two, &cutoff, &format, 5);
    if (propDGetDouble("SERIES", 1, 2, 0, NULL) != 7.5 || propDGetDouble("BONDS", 1, 2, 1, NULL) != 0.9)
        return 1;
    finishprop_(&count);
    if (count < 3 || access("proparc", F_OK) != 0) /* the host's default name */
        return 2;
    initproparc_(&count);
    if (count != -1)
        return 3; /* the dictionary is not empty, so nothing is read */
    deletePropDict(NULL);
    initproparc_(&count);
    if (count < 3 || propDGetDouble("ARCHIVED", 1, 1, 0, NULL) != value)
        return 4;
    return 0;
}

/* A level of theory split and shown; a plan of jobs made. */
static int plans(void)
{
    char spin[4], method[32], suffix[32], text[64], listing[ZQ_TASK_LIST_SIZE], jobs[ZQ_TASK_LIST_SIZE];
    char names[ZQ_TASK_LIST_SIZE], subJob[ZQ_SUB_JOB_LINE_SIZE], message[64], script[4096];
    const char* lines[1] = {"MMFF94 OPT"};
    AtomRowCounts rows = {3, 1, 0, 0, 0, 0, 0};
    int kind = 0, steps = 0, chains = 0, archives = 0, save = 0, printLevel = 0, task = 0, backEnd = 0;
    int engine = 0, accepted = 0, counts[103];

    parselevel_("UB3LYP", "6-31G*", spin, method, suffix, &kind, 0, 0, 0, 0, 0);
    if (strcmp(spin, "U") != 0 || strcmp(method, "B3LYP") != 0 || (kind & 1) == 0)
        return 1;
    prettyprintmethod_("B3LYP", "6-31G*", text, 0, 0, 0);
    if (strcmp(text, "B3LYP/6-31G*") != 0)
        return 2;
    if (getTasksU(lines, 1, "MMFF94", "", "", 1, 18.0, 0, 0, 0, 0, 0, &rows, 0, 0, 0, listing, jobs, names,
                  &steps, &chains, &archives, &save) != 0 ||
        steps < 1)
        return 3;
    get_subp(lines, 1, &printLevel, &task, 0, 0, 0, &rows, 0, &backEnd, subJob, &engine);
    if (engine != 2 || task != 1)
        return 4;
    memset(counts, 0, sizeof counts);
    counts[1] = 2, counts[8] = 1;
    if (CmdList7("MMFF94 OPT", "", "", "", 0, NULL, "", "", "", counts, 0, 1, 0, 0, 1, 0, 1, 0, 0, &accepted,
                 message, (int)sizeof message, script, (int)sizeof script) < -1 ||
        accepted != 1 || script[0] == '\0')
        return 5;
    return 0;
}

/* A short run of dynamics and the tools around it. */
static int dynamics(void)
{
    MmMolecule* m = water("MMFF94 DYNAMICS SIM_TIME=0.01");
    double unit[3], area = 0, margins[3] = {1, 1, 1}, volume;
    int moved = -1, answer = 0;
    RandVec3(unit);
    if (!near(unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2], 1, 1e-12))
        answer = 1;
    else if (!m || initForces(m, NULL, margins, margins, margins, unit, 0.001, 3, 3) != 1 ||
             doDynamics(m) != 0)
        answer = 2;
    else {
        double xyz[9];
        int i;
        for (i = 0; i < 3; ++i)
            getMmAtom(m, i, xyz + 3 * i);
        volume = TotalMolecularVolume(xyz, -1, &area, m);
        wrapMolecule(m, NULL, margins, &moved);
        if (!(volume > 5 && volume < 40) || !(area > volume) || moved != 0)
            answer = 3;
    }
    freeMmMolecule(m);
    return answer;
}

static int everyCheck(void)
{
    int failed;
    if ((failed = sparseSteps()))
        return failed;
    if ((failed = tablesReadAgain()))
        return 10 + failed;
    if ((failed = processWideArchive()))
        return 20 + failed;
    if ((failed = plans()))
        return 30 + failed;
    if ((failed = dynamics()))
        return 40 + failed;
    return 0;
}

int useTablesPlansAndDynamicsInC(void)
{
    char directory[64] = "/tmp/zq-tables-XXXXXX";
    int status = 0, answer;
    pid_t child;
    if (!mkdtemp(directory))
        return 1;
    child = fork();
    if (child == 0) {
        fflush(stdout);
        _exit(chdir(directory) == 0 ? everyCheck() : 2);
    }
    answer = child < 0 || waitpid(child, &status, 0) != child ? 3
             : WIFEXITED(status)                              ? WEXITSTATUS(status)
                                                              : 200 + WTERMSIG(status);
    clean_ko_dir(directory, 0);
    {
        char path[96];
        sprintf(path, "%s/proparc", directory);
        remove(path);
    }
    rmdir(directory);
    return answer;
}
