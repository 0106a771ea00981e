/* The parameter readers and term builders over a parameter set that the host holds, called from C99. */
#include "c_fixtures.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

enum { extendFlag = 1 << 23, amber99Flag = 1 << 14 };

/* Ethanol, C1 H H H C2 H H O H, as a host draws it. */
static MmMolecule* ethanol(const char* keywords)
{
    static const double xyz[9][3] = {
        {0, 0, 0},           {-0.37, 1.03, 0},     {-0.37, -0.51, 0.89}, {-0.37, -0.51, -0.89}, {1.52, 0, 0},
        {1.89, -0.51, 0.89}, {1.89, -0.51, -0.89}, {1.99, 1.33, 0},      {2.95, 1.33, 0}};
    static const int elements[9] = {6, 1, 1, 1, 6, 1, 1, 8, 1};
    static const int bonds[8][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {5, 6}, {5, 7}, {5, 8}, {8, 9}};
    int status = 1, i;
    MmMolecule* m = createMmMolecule(9, 0, keywords, &status);
    for (i = 0; i < 9 && status == 0; ++i)
        status = setMmAtom(m, i + 1, elements[i], NULL, NULL, xyz[i], 0);
    for (i = 0; i < 8 && status == 0; ++i)
        status = setMmBond(m, bonds[i][0], bonds[i][1], 1);
    if (status != 0) {
        freeMmMolecule(m);
        return NULL;
    }
    return m;
}

/* The energy components of the record at the geometry; E[0] is NaN when a step fails. */
static void recordComponents(MmMolecule* m, MmForceField* ff, const double* xyz, int atoms, double E[30])
{
    double variables[27], gradient[27];
    int n = 3 * atoms, calcMode = 1, calcStatus = 0;
    E[0] = NAN;
    if (atoms > 9 || reset_nb_ranges(xyz, m, ff) != 0 || calcCoord(ff, xyz) < 0)
        return;
    catm2intcrd(ff, xyz, variables);
    calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff);
}

/* Runs the job once, for its record and energy; the record's coordinates go to `xyz`. */
static MmForceField* ranJob(MmMolecule* m, int atoms, double* xyz, double* energy)
{
    double* published = NULL;
    int i;
    if (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) != 0 ||
        !published)
        return NULL;
    *energy = *published;
    for (i = 0; i < atoms; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    return getMmForceField(m);
}

static int buildMmff(const MmParameterFile* pf, const double* xyz, MmForceField* ff)
{
    int nonStandard = 0;
    return fmerckb2(pf, NULL, 0, ff) || fmerckb3(pf, NULL, xyz, NULL, ff) ||
           fmerckb4(pf, NULL, xyz, NULL, NULL, &nonStandard, ff) || nonStandard != 0;
}

/* MMFF94 read into the host's set builds ethanol's record anew with the job's own energy, and water's O-H
 * stretch from its published row (0 31 70: kb 7.880 md/A, r0 0.969 A): each bond 0.1 A long adds
 * 143.9325 / 2 kb dr^2 (1 - 2 dr + 7/3 dr^2) at the row's own angle (0.658, 103.978), where the bend and
 * stretch-bend give nothing. */
int buildMmffFromTheHostsSetInC(void)
{
    const double pi = 3.14159265358979323846, dr = 0.1, r = 0.969 + dr;
    const double half = 103.978 / 2 * pi / 180;
    const double stretched[3][3] = {
        {0, 0, 0}, {r * sin(half), r * cos(half), 0}, {-r * sin(half), r * cos(half), 0}};
    const double expected = 2 * 143.9325 / 2 * 7.880 * dr * dr * (1 - 2 * dr + 7.0 / 3 * dr * dr);
    MmParameterFile* pf = mallocParameterFile("mmff94", NULL);
    MmMolecule* m = ethanol("MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    MmMolecule* w = hostWater(stretched, 0, "MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    MmForceField *ff, *wff = NULL;
    double xyz[27], wxyz[9], E[30], energy = NAN, wEnergy = NAN;
    int answer = 0;

    if (!pf || fmerckb0(pf, NULL, NULL, 0, 0, 0) != 0 || !(ff = ranJob(m, 9, xyz, &energy)))
        answer = 1;
    else if (buildMmff(pf, xyz, ff) != 0 || (recordComponents(m, ff, xyz, 9, E), !near(E[0], energy, 1e-8)))
        answer = 2;
    else if (!(wff = ranJob(w, 3, wxyz, &wEnergy)) || buildMmff(pf, wxyz, wff) != 0 ||
             (recordComponents(w, wff, wxyz, 3, E), !near(E[1], expected, 1e-9)) || !near(E[2], 0, 1e-12) ||
             !near(E[3], 0, 1e-12) || !near(E[0], wEnergy, 1e-8))
        answer = 3;
    /* The builders after the first refuse to build their terms twice; the first starts afresh. */
    else if (fmerckb3(pf, NULL, xyz, NULL, ff) != 1 || fmerckb4(pf, NULL, xyz, NULL, NULL, NULL, ff) != 1 ||
             buildMmff(pf, xyz, ff) != 0 || (recordComponents(m, ff, xyz, 9, E), !near(E[0], energy, 1e-8)))
        answer = 4;
    releaseParameterFile(pf);
    freeMmMolecule(w);
    freeMmMolecule(m);
    return answer;
}

/* AMBER's set builds water's record with the job's energy; HW-OW-HW is 100 kcal/mol/rad^2 about 104.52
 * degrees (and OW-HW 0.9572 A), so 10 degrees more costs 100 (10 pi / 180)^2. CHARMM's set builds its
 * record with the job's energy too. */
int buildAmberAndCharmmFromTheHostsSetsInC(void)
{
    const double pi = 3.14159265358979323846, r = 0.9572, half = 114.52 / 2 * pi / 180;
    const double opened[3][3] = {
        {0, 0, 0}, {r * sin(half), r * cos(half), 0}, {-r * sin(half), r * cos(half), 0}};
    MmParameterFile* amber = mallocParameterFile("AMBER", "");
    MmParameterFile* charmm = mallocParameterFile("CHARMM", NULL);
    MmMolecule* w = hostWater(opened, 0, "AMBER SOPT NOSYMTRY PRINTLEV=0");
    MmMolecule* c = water("CHARMM SOPT NOSYMTRY PRINTLEV=0");
    MmForceField *ff, *cff = NULL;
    double xyz[9], cxyz[9], E[30], energy = NAN, cEnergy = NAN;
    int answer = 0;

    if (!amber || famberb0(amber, NULL, NULL, extendFlag, amber99Flag, NULL, "") != 0 ||
        !(ff = ranJob(w, 3, xyz, &energy)))
        answer = 1;
    else if (famber2(amber, NULL, NULL, ff) != 0 || famberb3(amber, NULL, NULL, NULL, ff) != 0 ||
             famberb4(amber, NULL, ff) != 0)
        answer = 2;
    else if ((recordComponents(w, ff, xyz, 3, E), !near(E[0], energy, 1e-8)) || !near(E[1], 0, 1e-12) ||
             !near(E[2], 100 * (10 * pi / 180) * (10 * pi / 180), 1e-9))
        answer = 3;
    else if (famberb3(amber, NULL, NULL, NULL, ff) != 1 || famber2(amber, NULL, NULL, ff) != 0 ||
             famberb3(amber, NULL, NULL, NULL, ff) != 0 || famberb4(amber, NULL, ff) != 0 ||
             (recordComponents(w, ff, xyz, 3, E), !near(E[0], energy, 1e-8)))
        answer = 4;
    else if (!charmm || fcharmm0(charmm, NULL, NULL, 0) != 0 || !(cff = ranJob(c, 3, cxyz, &cEnergy)) ||
             fcharmm2(charmm, NULL, NULL, cff) != 0 ||
             (recordComponents(c, cff, cxyz, 3, E), !near(E[0], cEnergy, 1e-8)))
        answer = 5;
    /* A set serves its own force field's records only. */
    else if (fcharmm2(charmm, NULL, NULL, ff) != 1 || famber2(amber, NULL, NULL, cff) != 1 ||
             fmerckb2(charmm, NULL, 0, cff) != 1)
        answer = 6;
    releaseParameterFile(charmm);
    releaseParameterFile(amber);
    freeMmMolecule(c);
    freeMmMolecule(w);
    return answer;
}

/* A name of no force field makes no set; a missing file or an unknown solvent leaves the set unread, which
 * no builder takes; NULL sets, records and coordinates, and coordinates that are not finite, are refused. */
int refuseParameterSetsInC(void)
{
    MmParameterFile* missing = mallocParameterFile("MMFF94", "/nonexistent/params.MMFF94");
    MmParameterFile* pf = mallocParameterFile("MMFF94", NULL);
    MmParameterFile* amber = mallocParameterFile("AMBER", "/nonexistent/params.AMBER99");
    MmParameterFile* charmm = mallocParameterFile("CHARMM", "/nonexistent/params.CHARMM");
    MmMolecule* w = water("MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    MmForceField* ff = NULL;
    double xyz[9], energy;
    int answer = 0;

    if (mallocParameterFile("MM3", NULL) != NULL || mallocParameterFile(NULL, NULL) != NULL || !missing ||
        !pf || !amber || !charmm)
        answer = 1;
    else if (fmerckb0(missing, NULL, NULL, 0, 0, 0) != 6 || fmerckb0(pf, NULL, NULL, 0, 4, 0) != 1 ||
             fmerckb0(pf, NULL, NULL, 0, 0, 7) != 1 || fmerckb0(NULL, NULL, NULL, 0, 0, 0) != 1 ||
             fmerckb0(amber, NULL, NULL, 0, 0, 0) != 1 ||
             famberb0(amber, NULL, NULL, 0, amber99Flag, NULL, NULL) != 6 ||
             famberb0(pf, NULL, NULL, 0, 0, NULL, NULL) != 1 || fcharmm0(charmm, NULL, NULL, 0) != 6 ||
             fcharmm0(NULL, NULL, NULL, 0) != 1)
        answer = 2;
    else if (!(ff = ranJob(w, 3, xyz, &energy)))
        answer = 3;
    else if (fmerckb2(missing, NULL, 0, ff) != 1 || fmerckb2(pf, NULL, 0, ff) != 1 ||
             famber2(amber, NULL, NULL, ff) != 1 || famberb3(amber, NULL, xyz, NULL, ff) != 1 ||
             famberb4(amber, NULL, ff) != 1 || fcharmm2(charmm, NULL, NULL, ff) != 1)
        answer = 4;
    else if (fmerckb0(pf, NULL, NULL, 0, 0, 0) != 0 || fmerckb2(NULL, NULL, 0, ff) != 1 ||
             fmerckb2(pf, NULL, 0, NULL) != 1 || fmerckb3(pf, NULL, NULL, NULL, ff) != 1 ||
             fmerckb4(pf, NULL, NULL, NULL, NULL, NULL, ff) != 1)
        answer = 5;
    else {
        xyz[4] = NAN;
        if (fmerckb2(pf, NULL, 0, ff) != 0 || fmerckb3(pf, NULL, xyz, NULL, ff) != 1 ||
            fmerckb4(pf, NULL, xyz, NULL, NULL, NULL, ff) != 1)
            answer = 6;
    }
    releaseParameterFile(NULL);
    releaseParameterFile(charmm);
    releaseParameterFile(amber);
    releaseParameterFile(pf);
    releaseParameterFile(missing);
    freeMmMolecule(w);
    return answer;
}
