/* A host written in C99, which sees nothing but the public header. */
#include <zqmin/zqmin.h>

#include <math.h>

/* Minimizes water and gives the length of an O-H bond. Answers the first status that is not 0. */
int minimizeWaterInC(double* bondLength)
{
    static const double start[3][3] = {{0, 0, 0}, {1.1, 0, 0}, {-0.3, 1.0, 0}};
    double oxygen[3], hydrogen[3];
    int status = 1, id;

    MmMolecule* water = createMmMolecule(3, 0, "MMFF94 OPT OPTCYCLE=500", &status);
    for (id = 1; id <= 3 && status == 0; id++)
        status = setMmAtom(water, id, id == 1 ? 8 : 1, NULL, NULL, start[id - 1], 0);
    for (id = 2; id <= 3 && status == 0; id++)
        status = setMmBond(water, 1, id, 1);
    if (status == 0)
        status = startMmMinimizeA(water, MM_RUN_DIRECT, NULL, NULL);
    if (status == 0) {
        getMmAtom(water, 0, oxygen);
        getMmAtom(water, 1, hydrogen);
        *bondLength = hypot(hypot(hydrogen[0] - oxygen[0], hydrogen[1] - oxygen[1]), hydrogen[2] - oxygen[2]);
    }
    freeMmMolecule(water);
    return status;
}
