/* The smallest host: builds a water molecule, minimizes it and reads the result.
 *
 *     cc -std=c99 c_host.c $(pkg-config --cflags --libs zqmin)
 *     ./a.out
 *
 * The library finds the parameter files of its own installation; KORV_ROOT=<the directory that holds
 * params/> chooses others. */
#include <zqmin/zqmin.h>

#include <stdio.h>

static void rememberEnergy(double* xyz, double* energy, double* value2, int* step, void* userData)
{
    (void)xyz, (void)value2, (void)step;
    *(double*)userData = *energy;
}

int main(void)
{
    static const int elements[3] = {8, 1, 1};
    static const double start[3][3] = {{0, 0, 0}, {1.1, 0, 0}, {0, 0.9, 0}};
    double energy = 0, xyz[3];
    int status = 12;

    MmMolecule* water = createMmMolecule(3, 0, "MMFF94 OPT OPTCYCLE=100 POSTSOLVENT=NONE", &status);
    for (int atom = 0; atom < 3 && status == 0; ++atom)
        status = setMmAtom(water, atom + 1, elements[atom], NULL, NULL, start[atom], 0);
    for (int hydrogen = 2; hydrogen <= 3 && status == 0; ++hydrogen)
        status = setMmBond(water, 1, hydrogen, 1);
    if (status == 0)
        status = startMmMinimizeA(water, MM_RUN_DIRECT, rememberEnergy, &energy);

    if (status == 0) {
        printf("energy %.4f kcal/mol\n", energy);
        for (int atom = 0; getMmAtom(water, atom, xyz) == atom; ++atom)
            printf("%-2s %9.4f %9.4f %9.4f\n", getAtomLabel(elements[atom], NULL), xyz[0], xyz[1], xyz[2]);
    } else {
        fprintf(stderr, "the job failed with status %d\n", status);
    }
    freeMmMolecule(water);
    return status != 0;
}
