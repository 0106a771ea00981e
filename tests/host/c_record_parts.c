/* The parts of a force-field record that a job leaves, from C99 alone: its non-bonded drivers on the pair
 * lists and on both grids, the layout of its block Hessian, its switching and its constraints, and the repair
 * of a Hessian. Each function answers 0 if every check holds, or the number of the first that failed. */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

enum { atoms = 6, values = 3 * atoms };

/* Two waters 2.9 A apart, oxygen by oxygen: atoms 1 to 3 and 4 to 6. */
static MmMolecule* twoWaters(const char* keywords)
{
    static const double xyz[atoms][3] = {{0, 0, 0},       {0.96, 0, 0},    {-0.24, 0.93, 0},
                                         {2.9, 0.1, 0.2}, {3.4, 0.9, 0.2}, {3.3, -0.6, 0.6}};
    static const int bonds[4][2] = {{1, 2}, {1, 3}, {4, 5}, {4, 6}};
    int status = 1, id;
    MmMolecule* m = createMmMolecule(atoms, 0, keywords, &status);
    for (id = 1; id <= atoms && status == 0; id++)
        status = setMmAtom(m, id, id == 1 || id == 4 ? 8 : 1, NULL, NULL, xyz[id - 1], 0);
    for (id = 0; id < 4 && status == 0; id++)
        status = setMmBond(m, bonds[id][0], bonds[id][1], 1);
    if (status != 0) {
        freeMmMolecule(m);
        return NULL;
    }
    return m;
}

/* The job's energy, its record and its coordinates in the record's order; NULL when the job fails. */
static MmForceField* ranJob(MmMolecule* m, double* energy, double xyz[values])
{
    double* published = NULL;
    MmForceField* ff;
    int atom;
    if (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) != 0 ||
        !published)
        return NULL;
    *energy = *published;
    ff = getMmForceField(m);
    for (atom = 0; atom < atoms; ++atom)
        getMmAtom(m, atom, xyz + 3 * atom);
    return ff && calcCoord(ff, xyz) >= 0 ? ff : NULL;
}

/* The record's total energy at `xyz`, by calceg_ over its variables. */
static double recordEnergy(MmForceField* ff, const double xyz[values])
{
    double variables[values], E[30], gradient[values];
    int n = values, calcMode = 1, calcStatus = 0;
    catm2intcrd(ff, xyz, variables);
    calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff);
    return calcStatus == 0 ? E[0] : NAN;
}

/* The energy of a lone water at the three atoms of `xyz`, oxygen first. */
static double loneWaterEnergy(const double* xyz, const char* keywords)
{
    const double start[3][3] = {{xyz[0], xyz[1], xyz[2]}, {xyz[3], xyz[4], xyz[5]}, {xyz[6], xyz[7], xyz[8]}};
    MmMolecule* m = hostWater(start, 0, keywords);
    double energy = NAN, *published = NULL;
    if (m && startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) == 0 &&
        published)
        energy = *published;
    freeMmMolecule(m);
    return energy;
}

/* On the pair lists and the oct-tree the drivers leave the record answering the job's energy. On the
 * cut-off grid, the second water carried 30 A away leaves the grid's cells once resorted, and the record
 * then answers the sum of the energies of each water alone. A record without that grid is refused by its
 * routines. */
int driveTheNonBondedTermsInC(void)
{
    static const char cut[] = "MMFF94 SOPT NOSYMTRY PRINTLEV=0 FARMPM=1 CUT_OFF=6 FARELECT=6 FARELECT2=8";
    MmMolecule* plain = twoWaters("MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    MmMolecule* gridded = twoWaters(cut);
    double xyz[values], energy = 0, gridXyz[values], gridEnergy = 0;
    MmForceField* ff = ranJob(plain, &energy, xyz);
    MmForceField* grid = ranJob(gridded, &gridEnergy, gridXyz);
    double lone = NAN;
    int answer = 0, atom, changed = -1;

    if (grid)
        lone = loneWaterEnergy(gridXyz, "MMFF94 SOPT NOSYMTRY PRINTLEV=0") +
               loneWaterEnergy(gridXyz + 9, "MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    if (!ff || !grid || !isfinite(lone))
        answer = 1;
    else if (calcEGnbPairs(xyz, 1, ff), moveNBpairs(ff), !near(recordEnergy(ff, xyz), energy, 1e-8))
        answer = 2;
    else if (calcEGnbGrid(xyz, 1, ff), !near(recordEnergy(ff, xyz), energy, 1e-8))
        answer = 3;
    else if (calcEGnbGridCut(xyz, 1, ff) != 1 || resortCutGrid2(ff, xyz) != -1 ||
             resortGrid2TouchNear(ff, xyz, 0, &changed) != -1)
        answer = 4;
    else if (calcEGnbGridCut(gridXyz, 1, grid) != 0 || !near(recordEnergy(grid, gridXyz), gridEnergy, 1e-8))
        answer = 5;
    else {
        for (atom = 3; atom < atoms; ++atom)
            gridXyz[3 * atom] += 30;
        if (resortCutGrid2(grid, gridXyz) < 1 || resortGrid2TouchNear(grid, gridXyz, 0, &changed) < 0 ||
            changed != 1)
            answer = 6;
        else if (!near(recordEnergy(grid, gridXyz), lone, 1e-6))
            answer = 7;
    }
    freeMmMolecule(plain);
    freeMmMolecule(gridded);
    return answer;
}

/* The layout of the block Hessian after an optimization: the map made again, the blocks of the
 * preconditioner as it was last filled read back by pairs (a block and its mirror are transposes, and the
 * nine places of a block are distinct), the layout let go and made again; the UFF bends' room, the
 * switching set beyond every pair or cutting them all, the temporary constraints and the eta bonds. */
int layOutTheHessianInC(void)
{
    MmMolecule* m = twoWaters("MMFF94 OPT NOSYMTRY PRINTLEV=0 OPTCYCLE=500");
    double xyz[values], energy = 0, block[9], mirror[9], lost[values];
    int places[9], answer = 0, i, j, IA[4] = {1, 2, 3, 4}, JA[3] = {1, 2, 3};
    const double A[3] = {1, 2, 3};
    MmForceField* ff = ranJob(m, &energy, xyz);

    if (!ff)
        return 1;
    if (getMatoms(ff) != 0 || formHessMap(ff) != 0 || initOffDiagGridVars(ff) != 0)
        answer = 2;
    generateSparseReverseMap(ff);
    /* Symmetric to rounding: its two halves are summed in different orders. */
    if (answer == 0 && (get3x3MHess(0, 0, block, ff) != 1 || block[0] <= 0 || block[4] <= 0 ||
                        block[8] <= 0 || !near(block[1], block[3], 1e-9) || !near(block[2], block[6], 1e-9) ||
                        !near(block[5], block[7], 1e-9)))
        answer = 3;
    if (answer == 0 && (get3x3MHess(0, 1, block, ff) != 1 || get3x3MHess(1, 0, mirror, ff) != 1))
        answer = 4;
    for (i = 0; i < 3 && answer == 0; ++i)
        for (j = 0; j < 3; ++j)
            if (!near(block[3 * i + j], mirror[3 * j + i], 1e-9))
                answer = 5;
    if (answer == 0 && get3x3MHessIndx(0, 1, places, ff) != 3)
        answer = 6;
    for (i = 0; i < 9 && answer == 0; ++i)
        for (j = 0; j < i; ++j)
            if (places[i] < 0 || places[i] == places[j])
                answer = 7;
    if (answer == 0 &&
        (get3x3MHess(0, atoms, block, ff) != 0 || block[0] != 0 || get3x3MHessIndx(-1, 0, places, ff) != 0 ||
         places[0] != -1 || get3x3MHess(0, 0, NULL, ff) != -1))
        answer = 8;
    printSparseHessian(IA, JA, A, ff);
    freePatMstuff(ff);
    if (answer == 0 && (formHessMap(ff) != 0 || !near(recordEnergy(ff, xyz), energy, 1e-8)))
        answer = 9;
    /* Room for more bends changes no energy; switching between 50 and 60 A keeps it, between 0.5 and 1 A
     * drops the pairs between the waters. */
    if (answer == 0 && (getUFFangSpace(4, ff) != 0 || !near(recordEnergy(ff, xyz), energy, 1e-8)))
        answer = 10;
    if (answer == 0) {
        seteqsm_(ff, 50, 60);
        seteqsm_ub(ff, 50, 60);
        if (!near(recordEnergy(ff, xyz), energy, 1e-8))
            answer = 11;
    }
    /* No temporary constraints to let go, no ligand point whose eta bonds could go: the energy stays. */
    memcpy(lost, xyz, sizeof lost);
    lost[5] = NAN;
    if (answer == 0 && (unsetCons(ff, xyz, 0) != 0 || unsetCons(ff, lost, 0) != 1 ||
                        (negateEtaBonds(0, 3, ff), !near(recordEnergy(ff, xyz), energy, 1e-8))))
        answer = 12;
    merckpre_(ff);
    freeMmMolecule(m);
    return answer;
}

/* Two atoms 1 A apart along x held by a spring of k = 100 kcal/mol/A^2: a minimum, left alone. With -k the
 * stretch is a saddle's imaginary mode: the atoms move apart or together along x alone, symmetrically. */
int repairAHessianInC(void)
{
    double hessian[36], xyz[6];
    int sign, answer = 0;
    for (sign = 1; sign >= -1 && answer == 0; sign -= 2) {
        const double k = 100.0 * sign;
        memset(hessian, 0, sizeof hessian);
        memset(xyz, 0, sizeof xyz);
        xyz[3] = 1;
        hessian[0] = hessian[21] = k;
        hessian[3] = hessian[18] = -k;
        if (fixHessian(hessian, xyz, 2, 1, -2) != (sign > 0 ? 0 : 999))
            answer = sign > 0 ? 1 : 2;
        else if (sign > 0 && (xyz[0] != 0 || xyz[3] != 1))
            answer = 3;
        else if (sign < 0 && (xyz[0] == 0 || !near(xyz[0] + xyz[3], 1, 1e-12) || xyz[1] != 0 || xyz[2] != 0 ||
                              xyz[4] != 0 || xyz[5] != 0))
            answer = 4;
    }
    if (answer == 0 && (fixHessian(NULL, xyz, 2, 1, -2) != 1 || fixHessian(hessian, xyz, 0, 1, -2) != 1))
        answer = 5;
    return answer;
}
