/* Small pieces that the C99 sources of these tests share. */
#ifndef ZQ_TESTS_HOST_C_FIXTURES_H
#define ZQ_TESTS_HOST_C_FIXTURES_H

#include <zqmin/zqmin.h>

#include <math.h>
#include <stddef.h>

static inline int near(double a, double b, double tolerance)
{
    return fabs(a - b) <= tolerance;
}

/* A water molecule built atom by atom through the host calls, at `start` (oxygen first) or, given NULL, at a
 * bent geometry a little off its minimum; NULL when a call fails. */
static inline MmMolecule* hostWater(const double start[3][3], int propertyCount, const char* keywords)
{
    static const double bent[3][3] = {{0, 0, 0}, {1.1, 0, 0}, {-0.3, 1.0, 0}};
    const double(*at)[3] = start ? start : bent;
    int status = 1, id;
    MmMolecule* m = createMmMolecule(3, propertyCount, keywords, &status);
    for (id = 1; id <= 3 && status == 0; id++)
        status = setMmAtom(m, id, id == 1 ? 8 : 1, NULL, NULL, at[id - 1], 0);
    for (id = 2; id <= 3 && status == 0; id++)
        status = setMmBond(m, 1, id, 1);
    if (status != 0) {
        freeMmMolecule(m);
        return NULL;
    }
    return m;
}

static inline MmMolecule* water(const char* keywords)
{
    return hostWater(NULL, 0, keywords);
}

#endif
