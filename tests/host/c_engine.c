/* The minimizers' building blocks from C99: the sparse solver against a system solved by hand, the
 * safeguarded step on a parabola, rigid motions, and the small tables, with published values where there are
 * some. Each function answers 0 if every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <float.h>
#include <math.h>
#include <string.h>

/* A = [[4, 1, 0], [1, 3, 1], [0, 1, 2]] by its upper triangle in rows counted from 1; A (1, 2, 3) = (6, 10,
 * 8).
 */
static int sparseSolver(void)
{
    static const int n = 3, order = 1, all = 1, room = 400;
    int IA[4] = {1, 3, 5, 6}, JA[5] = {1, 2, 2, 3, 3}, P[3], IP[3], flag = -1, excess = 0, i;
    double A[5] = {4, 1, 3, 1, 2}, x[3] = {0, 0, 0}, y[3], storage[400];
    int ordering[800];
    const double b[3] = {6, 10, 8}, packed[6] = {4, 1, 3, 0, 1, 2};
    double work[6];
    int pivots[3];

    odrv_(&n, IA, JA, A, P, IP, &room, ordering, &order, &flag);
    if (flag != 0)
        return 1;
    if (!isOrdering(P, IP, 3))
        return 2;
    for (i = 0; i < 3; ++i)
        P[i] = IP[i] = i + 1;
    sdrvmd_(&n, P, IP, IA, JA, A, b, x, &room, (int*)storage, storage, &excess, &all, &flag);
    if (flag != 0 || !near(x[0], 1, 1e-12) || !near(x[1], 2, 1e-12) || !near(x[2], 3, 1e-12))
        return 3;
    spmv_(&n, IA, JA, A, x, y);
    if (!near(y[0], 6, 1e-12) || !near(y[1], 10, 1e-12) || !near(y[2], 8, 1e-12))
        return 4;
    /* The dense solver of a packed upper triangle gives the same. */
    if (solv_sym(n, packed, x, b, work, pivots) != 0 || !near(x[0], 1, 1e-12) || !near(x[2], 3, 1e-12))
        return 5;
    return 0;
}

/* f(a) = (a - 1)^2 seen at 0 and 2, where the slopes are -2 and 2: the interpolated step is a = 1. */
static int safeguardedSteps(void)
{
    int form;
    for (form = 0; form < 2; ++form) {
        double ax = 0, fx = 1, dx = -2, ay = 0, fy = 1, dy = -2, a = 2;
        const double fa = 1, da = 2, amin = 0, amax = 10;
        int bracketed = 0, kind = 0;
        if (form == 0)
            newstp_(&ax, &fx, &dx, &ay, &fy, &dy, &a, &fa, &da, &bracketed, &amin, &amax, &kind);
        else
            newstpal_(&ax, &fx, &dx, &ay, &fy, &dy, &a, &fa, &da, &bracketed, &amin, &amax);
        if (!near(a, 1, 1e-9) || bracketed == 0)
            return 1 + form;
    }
    return 0;
}

static int alignmentLineSearchSettings(void)
{
    const int n = 4, m = 2, plenty = 1000, one = 1, two = 2, three = 3;
    int intOptions[32], info = 0;
    double realOptions[16];

    setlisal_(&n, intOptions, realOptions, &info);
    if (info != -10)
        return 1;
    chklisal_(&n, intOptions, realOptions, &info);
    if (divwrkal_(&n, &m, &plenty, &plenty, &info) != 3 * n + 2)
        return 2;
    if (tnmach_(&one) != DBL_EPSILON || !near(tnmach_(&three) * tnmach_(&two), 1, 1e-12))
        return 3;
    return 0;
}

/* Rigid motions: a pure translation is projected out entirely; a centred pair keeps no shift. */
static int rigidMotions(void)
{
    const int six = 6, fromCentroid = 1, two = 2, m = 1;
    const double x[6] = {0, 0, 0, 1, 0, 0}, d[2] = {1, 1}, U[2] = {1, 2}, V[2] = {3, 4};
    double v[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, centre[3], Hd[2] = {0, 0};
    float points[6] = {1, 0, 0, 3, 0, 0}, shift[3] = {0, 0, 0};
    int state = 0, i;

    project6_(&six, x, v, centre, &state, &fromCentroid);
    for (i = 0; i < 6; ++i)
        if (!near(v[i], 0, 1e-12))
            return 1;
    centatsSP(&two, points, shift);
    if (points[0] != -1 || points[3] != 1 || shift[0] != 2)
        return 2;
    correcthd_(&two, Hd, d, &m, U, V);
    if (Hd[0] != 3 || Hd[1] != 8)
        return 3;
    return 0;
}

static int tables(void)
{
    /* The switch is a symmetric smooth step: 0, one half in the middle, 1. */
    if (fswitching(0, 2) != 0 || !near(fswitching(1, 2), 0.5, 1e-12) || fswitching(2, 2) != 1)
        return 1;
    /* MMFF94's torsion parameter U: 2.0 for the second period, 1.25 for the third. */
    if (getU(6) != 2.0 || getU(8) != 2.0 || getU(16) != 1.25)
        return 2;
    if (ifDevFlag(0) != 0)
        return 3;
    {
        const int none = 0;
        if (idevflagft_(&none) != 0)
            return 4;
    }
    return 0;
}

/* Printing the minimizer's report lines: each answers or returns without a fault. */
static int reports(void)
{
    const int level = 0, kind = 1, cycle = 1, zero = 0;
    const double e = -1.5, g = 0.01, small = 1e-3;
    const unsigned flags = 0;
    reporttests_(&level, &g, &small, &g, &small, &g, &small, &g, &small, &g, &small, &g, &small, &g, &small,
                 &flags);
    return isfinite(tnprstep_(&kind, &level, &cycle, &e, &g, &g, &g, NULL, &g, &g, &g, &g, &g, &g, &zero,
                              &zero, &zero, &small, &small, &zero, &zero, &zero, &zero, &zero, &zero, &zero,
                              &zero, &zero, &zero, &flags))
               ? 0
               : 1;
}

int driveTheEngineInC(void)
{
    int failed;
    if ((failed = sparseSolver()))
        return failed;
    if ((failed = safeguardedSteps()))
        return 100 + failed;
    if ((failed = alignmentLineSearchSettings()))
        return 200 + failed;
    if ((failed = rigidMotions()))
        return 300 + failed;
    if ((failed = tables()))
        return 400 + failed;
    if ((failed = reports()))
        return 500 + failed;
    return 0;
}
