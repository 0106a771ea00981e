/* The last engine routines from C99: moves of whole charge groups, the line search and the inner loop on the
 * host's own quadratic, the set-up of dynamics, OPLS parameters of the host's, and the routines that need a
 * force-field record or keyword settings, which a host has no handle to and which must refuse to run without
 * them. Each function answers 0 if every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

/* A step along a common shift of every atom moves its charge group, the whole molecule, rigidly by that much.
 */
static int groupMoves(void)
{
    MmMolecule* m = water("MMFF94 OPT");
    double x0[9], x[9], d[9];
    const double step = 0.5;
    const int flag = 0;
    int i, answer = 0;
    if (!m || mechWrapper(m) != 0 || sortIntoChargeGroups(m, 3) != 0)
        answer = 1;
    for (i = 0; i < 3 && !answer; ++i)
        getMmAtom(m, i, x0 + 3 * i);
    for (i = 0; i < 9; ++i)
        d[i] = i % 3 == 0 ? 1 : 0;
    moveAtomsByGroups(NULL, x, x0, d, 0, &m, step);
    for (i = 0; i < 9 && !answer; ++i)
        if (!near(x[i], x0[i] + step * d[i], 1e-9))
            answer = 2;
    memset(x, 0, sizeof x);
    moveatomsgrp_(NULL, x, x0, &step, d, &flag, &m);
    for (i = 0; i < 9 && !answer; ++i)
        if (!near(x[i], x0[i] + step * d[i], 1e-9))
            answer = 3;
    freeMmMolecule(m);
    return answer;
}

/* f(x) = (x - 1)^2 from 0 along +1: the exact step of 1 is taken. */
static void parabola(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                     const double* settings, const int* request, int* spare, void* context)
{
    (void)n, (void)H, (void)dir, (void)settings, (void)request, (void)spare, (void)context;
    *E = (x[0] - 1) * (x[0] - 1);
    G[0] = 2 * (x[0] - 1);
}

static int lineSearch(void)
{
    const int one = 1, maxEvals = 7, level = 0;
    const double minStep = 0, maxStep = 10, width = 1e-8, decrease = 1e-4, curvature = 0.9;
    const double settings[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double x[1] = {0}, f = 1, g[1] = {-2}, p[1] = {1}, step = 1, x0[1];
    int status = 0, evaluations = 0;
    linesearchg_(&one, x, &f, g, p, &step, &minStep, &maxStep, &width, &decrease, &curvature, settings,
                 &maxEvals, &status, x0, &evaluations, &level, NULL, parabola);
    return near(x[0], 1, 1e-9) && near(f, 0, 1e-12) && evaluations >= 1 ? 0 : 1;
}

/* The inner loop solves H z = -g with the host's own product: H = diag(2, 4), g = (0.6, -0.8), so z is
 * (-0.3, 0.2). Conjugate gradients need two steps for two unknowns; the loop counts its start as one. */
static void quadraticEnergy(const int* n, const double* x, double* E, double* grad, double* A, const int* IA,
                            const int* JA, const int* calcMode, int* calcStatus, void* context)
{
    (void)n, (void)A, (void)IA, (void)JA, (void)calcMode, (void)context;
    *E = x[0] * x[0] + 2 * x[1] * x[1];
    grad[0] = 2 * x[0], grad[1] = 4 * x[1];
    if (calcStatus)
        *calcStatus = 0;
}

static void diagonalProduct(const int* n, const double* v, double* Hv, const double* x, const double* g,
                            void* context)
{
    (void)n, (void)x, (void)g, (void)context;
    Hv[0] = 2 * v[0], Hv[1] = 4 * v[1];
}

static int innerLoop(void)
{
    const int n = 2, maxIterations = 10, divisor = 1, plain = 0, room = 64, noTensor = 0, none = 0,
              product = 0;
    const int modelTest = 1;
    const double x[2] = {0.3, -0.2}, g[2] = {0.6, -0.8}, accuracy = 1e-12, zero = 0;
    double z[2] = {0, 0}, r[2], p[2], Hp[2], w[8], RSP[64], tensor[16], unitZ[2], unitHz[2];
    double U[4] = {0, 0, 0, 0}, V[4] = {0, 0, 0, 0}, A[4] = {2, 4, 0, 0};
    int status = -7, iterations = 0, P[2] = {1, 2}, IP[2] = {1, 2}, IA[3] = {1, 2, 3}, JA[2] = {1, 2},
        ISP[64];
    inner_(&n, &status, &maxIterations, &divisor, &iterations, &plain, NULL, &room, NULL, NULL, x, g, z, r, P,
           IP, IA, JA, A, ISP, RSP, p, Hp, w, &accuracy, &noTensor, &zero, &zero, NULL, NULL, tensor, &none,
           unitZ, unitHz, U, V, &product, &none, &modelTest, &none, NULL, quadraticEnergy, diagonalProduct);
    return status == 0 && iterations == 3 && near(z[0], -0.3, 1e-9) && near(z[1], 0.2, 1e-9) ? 0 : 1;
}

/* The set-up of dynamics gives each atom its mass and its inverse; then the first step's forces follow. */
static int setUpDynamics(void)
{
    MmMolecule* m = water("MMFF94 DYNAMICS SIM_TIME=0.01");
    double velocities[9], gradient[9], masses[3], inverse[3];
    int answer = 0;
    if (!m)
        return 1;
    if (SetUp_DynFF(m, velocities, gradient, masses, inverse, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, "host.c", 1) !=
            0 ||
        !near(masses[0], 15.999, 0.01) || !near(masses[1], 1.008, 0.001) ||
        !near(inverse[0] * masses[0], 1, 1e-12))
        answer = 2;
    else {
        /* The forces of a free molecule sum to nothing, so the mass-weighted accelerations do too. */
        double xyz[9], accelerations[9], momentumRate[3] = {0, 0, 0}, scale = 0;
        int i;
        for (i = 0; i < 3; ++i)
            getMmAtom(m, i, xyz + 3 * i);
        if (initForces(m, NULL, xyz, velocities, inverse, accelerations, 0.001, 9, 9) != 0)
            answer = 3;
        for (i = 0; answer == 0 && i < 9; ++i) {
            momentumRate[i % 3] += masses[i / 3] * accelerations[i];
            scale += fabs(masses[i / 3] * accelerations[i]);
        }
        for (i = 0; answer == 0 && i < 3; ++i)
            if (scale == 0 || fabs(momentumRate[i]) > 1e-9 * scale)
                answer = 4;
    }
    freeMmMolecule(m);
    return answer;
}

/* OPLS lists of the host's own are lent to a molecule; with no terms set up there is nothing to change. */
static int oplsParameters(void)
{
    MmMolecule* m = water("MMFF94 OPT");
    const int types[6] = {1, 1, 2, 2, 3, 2};
    OplsBond bond = {0.97, 500, 1, 2, NULL, NULL};
    OplsBond* bonds = &bond;
    OplsAngle* angles = NULL;
    OplsTorsion* torsions = NULL;
    int answer = 0;
    if (!m)
        return 1;
    if (OPLS_PARAMETER_SETUP(types, &bonds, &angles, &torsions, m) != 1)
        answer = 2;
    OPLS_SETUP("BOND", m);
    OPLS_SETUP("ANGLE", m);
    freeMmMolecule(m);
    return answer;
}

/* Without a force-field record or the settings, each of these does nothing and says so where it can. */
static int refusedWithoutTheirRecords(void)
{
    static double x[8] = {0.5, 0.5}, g[8], d[8], work[64];
    static int ints[64];
    int status = -7, stop = -7, iterations = -7, nested = -7, cycles = -7, lsStatus = -7, evaluations = -7;
    const int two = 2, maxEvals = 3, level = 0, off = 0;
    double energy = -7, step = 1, maxStep = 1, relative = -7, dsq = 0, dmax = 0;

    outer2_(2, x, &energy, g, &status, 10, 1e-6, 1e-6, 1e-6, 0, 0, 0, &cycles, 0, 10, NULL, NULL);
    if (status != 1 || energy != -7)
        return 1;
    inner1_(2, &stop, 10, &iterations, &nested, 0, 0.5, 0, 64, x, g, d, &dsq, &dmax, work, &relative, work,
            ints, ints, ints, ints, work, ints, work, work, work, work, work, work, work, ints, 0, 0, 0,
            NULL);
    inner2_(2, &stop, 10, &iterations, 0, 64, 0.1, x, g, d, &dsq, &dmax, work, ints, ints, ints, ints, work,
            ints, work, work, work, work, 0, NULL);
    linesearcht_(&two, x, &energy, g, d, &energy, &energy, &maxEvals, &step, &maxStep, &lsStatus, work,
                 &evaluations, &level, &off, &off, NULL);
    if (stop != -7 || iterations != -7 || lsStatus != -7 || x[0] != 0.5)
        return 2;
    if (readKeys("OPT", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == 0 ||
        getKeys(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == 0)
        return 3;
    return 0;
}

/* The stage driver on a molecule whose force field a job has set up. */
static int stageDriver(void)
{
    MmMolecule* m = water("MMFF94 OPT");
    double xyz[9], grad[9], energy = 0, gradNorm = 0;
    const int none = 0, cycles = 100, from = 0, to = 0, word = 0, copy = 0, extra = 0;
    int steps = 0, charge = 0, status = -7, runResult = 0, i, answer = 0;
    if (!m || mechWrapper(m) != 0)
        answer = 1;
    for (i = 0; i < 3 && !answer; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    if (!answer && (doFF_(m, xyz, grad, &none, &cycles, &from, &to, &word, &copy, &extra, &steps, &energy,
                          &gradNorm, &charge, &status, &runResult) != status ||
                    !isfinite(energy) || charge != 0))
        answer = 2;
    freeMmMolecule(m);
    return answer;
}

int finishTheEngineInC(void)
{
    int failed;
    if ((failed = groupMoves()))
        return failed;
    if ((failed = lineSearch()))
        return 100 + failed;
    if ((failed = innerLoop()))
        return 150 + failed;
    if ((failed = setUpDynamics()))
        return 200 + failed;
    if ((failed = oplsParameters()))
        return 300 + failed;
    if ((failed = refusedWithoutTheirRecords()))
        return 400 + failed;
    if ((failed = stageDriver()))
        return 500 + failed;
    /* A short spin with no limit on signals ends at its time. */
    if (spin_and_watch(0, 0.05) != 0)
        return 600;
    return 0;
}
