/* Small pieces that the C99 sources of these tests share. */
#ifndef ZQ_TESTS_HOST_C_FIXTURES_H
#define ZQ_TESTS_HOST_C_FIXTURES_H

#include <zqmin/zqmin.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

static inline int near(double a, double b, double tolerance)
{
    return fabs(a - b) <= tolerance;
}

/* Whether each of the n numbers of g is the central difference, step h, of energy(context, x) along its
 * coordinate, within tolerance (1 + |g_i|). `moved` is room for n numbers. */
static inline int matchesCentralDifferences(int n, const double* x, const double* g, double h,
                                            double tolerance,
                                            double (*energy)(const void* context, const double* x),
                                            const void* context, double* moved)
{
    int i;
    memcpy(moved, x, (size_t)n * sizeof *moved);
    for (i = 0; i < n; ++i) {
        double up, down;
        moved[i] = x[i] + h;
        up = energy(context, moved);
        moved[i] = x[i] - h;
        down = energy(context, moved);
        moved[i] = x[i];
        if (!near(g[i], (up - down) / (2 * h), tolerance * (1 + fabs(g[i]))))
            return 0;
    }
    return 1;
}

/* `count` waters at `xyz` (each oxygen before its two hydrogens), built through the host calls and run as
 * `keywords` ask, directly; *status is the first call's failure or the run's status. */
static inline MmMolecule* ranWaters(int count, const double (*xyz)[3], const char* keywords, int* status)
{
    double* published = NULL;
    int id;
    MmMolecule* m = createMmMolecule(3 * count, 0, keywords, status);
    for (id = 1; id <= 3 * count && *status == 0; id++)
        *status = setMmAtom(m, id, id % 3 == 1 ? 8 : 1, NULL, NULL, xyz[id - 1], 0);
    for (id = 0; id < count && *status == 0; id++)
        *status = setMmBond(m, 3 * id + 1, 3 * id + 2, 1) || setMmBond(m, 3 * id + 1, 3 * id + 3, 1);
    if (*status == 0)
        *status = startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL);
    return m;
}

/* A centre atom of element `centre` with `count` - 1 hydrogens bonded to it, at `xyz` (the centre first),
 * built atom by atom through the host calls; NULL when a call fails. */
static inline MmMolecule* hostStar(int centre, int count, const double (*xyz)[3], int propertyCount,
                                   const char* keywords)
{
    int status = 1, id;
    MmMolecule* m = createMmMolecule(count, propertyCount, keywords, &status);
    for (id = 1; id <= count && status == 0; id++)
        status = setMmAtom(m, id, id == 1 ? centre : 1, NULL, NULL, xyz[id - 1], 0);
    for (id = 2; id <= count && status == 0; id++)
        status = setMmBond(m, 1, id, 1);
    if (status != 0) {
        freeMmMolecule(m);
        return NULL;
    }
    return m;
}

/* Water at `start` (oxygen first) or, given NULL, at a bent geometry a little off its minimum. */
static inline MmMolecule* hostWater(const double start[3][3], int propertyCount, const char* keywords)
{
    static const double bent[3][3] = {{0, 0, 0}, {1.1, 0, 0}, {-0.3, 1.0, 0}};
    return hostStar(8, 3, start ? start : bent, propertyCount, keywords);
}

/* Whether P and its inverse IP are a permutation of 1..n and its inverse, as the ordering routines give them.
 */
static inline int isOrdering(const int* P, const int* IP, int n)
{
    int i;
    for (i = 0; i < n; ++i)
        if (P[i] < 1 || P[i] > n || IP[P[i] - 1] != i + 1)
            return 0;
    return 1;
}

static inline MmMolecule* water(const char* keywords)
{
    return hostWater(NULL, 0, keywords);
}

#endif
