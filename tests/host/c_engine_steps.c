/* The steps of a job on its records, from C99 alone, judged against figures worked by hand: distances,
 * angles and dihedrals of placed atoms, the solid harmonics of a point, a bond moved by a known length, the
 * kinetic energy of the set-up's own velocities and masses. Each function answers 0 if every check holds, or
 * the number of the first that failed. */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

static const double pi = 3.14159265358979323846;

/* Atoms at (1, 0, 0), the origin, (0, 0, 1) and (cos 120, sin 120, 1): a right angle at the origin and a
 * dihedral of 120 degrees about the z axis. */
int measureGeometryInC(void)
{
    const double c = cos(2 * pi / 3), s = sin(2 * pi / 3);
    const double xyz[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, c, s, 1};
    double lost[12], dihedral;
    static const int pairs[] = {0, 1, 0, 2, 1, 2, 2, 5};
    double harmonics[72];
    const double x = 0.3, y = -0.4, z = 0.5, r2 = x * x + y * y + z * z;
    int answer = 0;

    memcpy(lost, xyz, sizeof lost);
    lost[7] = NAN;
    dihedral = measureCurStruct(xyz, 4, 0, 1, 2, 3, 3);
    if (!near(measureCurStruct(xyz, 4, 0, 1, -1, -1, 1), 1, 1e-12) ||
        !near(measureCurStruct(xyz, 4, 3, 2, -1, -1, 6), 1, 1e-12) ||
        !near(measureCurStruct(xyz, 4, 0, 1, 2, -1, 2), 90, 1e-10))
        answer = 1;
    /* The fold of kind 9 takes 120 to 60 and leaves -120 as it is. */
    else if (!near(fabs(dihedral), 120, 1e-10) ||
             !near(measureCurStruct(xyz, 4, 0, 1, 2, 3, 9), dihedral > 0 ? 60 : dihedral, 1e-10))
        answer = 2;
    else if (measureCurStruct(xyz, 4, 0, 1, 2, 3, 4) != 0 || measureCurStruct(xyz, 4, 0, 1, 2, 3, 11) != 0)
        answer = 3;
    else if (!isnan(measureCurStruct(xyz, 4, 0, 4, -1, -1, 1)) ||
             !isnan(measureCurStruct(xyz, 4, 0, 1, 2, 3, 3) * measureCurStruct(lost, 4, 0, 1, 2, 3, 3)) ||
             !isnan(measureCurStruct(NULL, 4, 0, 1, -1, -1, 1)) ||
             !isnan(measureCurStruct(xyz, -4, 0, 1, -1, -1, 1)))
        answer = 4;
    /* The rows (0,1) (0,2) (1,2) (2,5): either order finds a row, a pair not there none. */
    else if (bondRow(2, 1, pairs, 4, NULL) != 2 || bondRow(5, 2, pairs, 4, NULL) != 3 ||
             bondRow(0, 1, pairs, 4, NULL) != 0 || bondRow(0, 5, pairs, 4, NULL) != -1 ||
             bondRow(-1, 2, pairs, 4, NULL) != -1 || bondRow(0, 1, NULL, 4, NULL) != -1 ||
             bondRow(0, 1, pairs, -3, NULL) != -1)
        answer = 5;
    /* R(0,0) = 1, R(1,0) = z, R(1,1) = -(x - i y) / sqrt 2, R(2,0) = (3 z^2 - r^2) / 2,
     * R(2,2) = sqrt(3/8) (x - i y)^2. */
    else if (fillM(harmonics, x, y, z) != 0 || !near(harmonics[0], 1, 1e-14) ||
             !near(harmonics[1], 0, 1e-14) || !near(harmonics[2], z, 1e-14) ||
             !near(harmonics[4], -x / sqrt(2), 1e-14) || !near(harmonics[5], y / sqrt(2), 1e-14) ||
             !near(harmonics[6], (3 * z * z - r2) / 2, 1e-14) ||
             !near(harmonics[10], sqrt(3.0 / 8) * (x * x - y * y), 1e-14) ||
             !near(harmonics[11], sqrt(3.0 / 8) * (-2 * x * y), 1e-14))
        answer = 6;
    else if (fillM(harmonics, NAN, 0, 0) != 1 || fillM(NULL, 0, 0, 0) != 1 ||
             fillM(harmonics, 0, INFINITY, 0) != 1)
        answer = 7;
    return answer;
}

/* Hints stored and applied, and a list of monitored pairs made, read newest first and emptied. */
int keepHintsAndContactsInC(void)
{
    MmMolecule* m = water("MMFF94");
    MmContactList* list = mallocContactList();
    int ids[4], directions[3], answer = 0;
    double weight = 0;
    const char* text;

    if (!m || !list)
        answer = 1;
    else if (addHint(-1, "H1~~21", m) != 0 || addHint(1, "TS", m) != 0 || !(text = getHintStr(0, m)) ||
             strcmp(text, "H1~~21") != 0 || !(text = getIaxHintStr(-2002, m)) || strcmp(text, "TS") != 0)
        answer = 2;
    /* Applying a label hint cuts its stored text at the separator. */
    else if (cleanHints(m) != 0 || !(text = getHintStr(0, m)) || strcmp(text, "H1") != 0)
        answer = 3;
    else if (getHintStr(7, m) != NULL || getHintStr(-1, m) != NULL || getIaxHintStr(5, m) != NULL ||
             getHintStr(0, NULL) != NULL || addHint(3, "21", m) != 1 || addHint(0, NULL, m) != 1 ||
             cleanHints(NULL) != 1)
        answer = 4;
    else if (Add_Array(list, 1, 2, 3, 4, 1, 0.5, -1, 0) != 0 ||
             Add_Array(list, 5, 6, 7, 8, 0, 1.0, 0, 1) != 0 ||
             Add_Array(list, 9, 9, 9, 9, 7, 2.0, 7, 7) != 0 || contactListSize(list) != 3)
        answer = 5;
    else if (getContact(list, 2, ids, directions, &weight) != 0 || ids[0] != 1 || ids[3] != 4 ||
             directions[0] != 1 || directions[1] != -1 || directions[2] != 0 || weight != 0.5 ||
             getContact(list, 0, ids, directions, &weight) != 0 || ids[0] != 9 || directions[0] != 0 ||
             weight != 2.0 || getContact(list, 1, ids, NULL, NULL) != 0 || ids[2] != 7)
        answer = 6;
    else if (getContact(list, 3, ids, directions, &weight) != 1 ||
             getContact(list, -1, ids, NULL, NULL) != 1 || Free_Array(list) != 0 ||
             contactListSize(list) != 0 || Free_Array(NULL) != 1 || contactListSize(NULL) != -1 ||
             Add_Array(NULL, 1, 2, 3, 4, 0, 1, 0, 0) != 1)
        answer = 7;
    /* The molecule's own lists start empty; there are two of them. */
    else if (contactListSize(getMmContactList(m, 0)) != 0 || contactListSize(getMmContactList(m, 1)) != 0 ||
             getMmContactList(m, 2) != NULL || getMmContactList(NULL, 0) != NULL)
        answer = 8;
    releaseContactList(list);
    releaseContactList(NULL);
    freeMmMolecule(m);
    return answer;
}

static double distanceOf(const double* xyz, int a, int b)
{
    const double dx = xyz[3 * a] - xyz[3 * b], dy = xyz[3 * a + 1] - xyz[3 * b + 1],
                 dz = xyz[3 * a + 2] - xyz[3 * b + 2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

/* Water after a single point: its measures against those of its coordinates, and a bond stretched by 0.1 A
 * seen as the largest change of the internal coordinates. */
int measureAJobsRecordInC(void)
{
    MmMolecule* m = water("MMFF94 SOPT NOSYMTRY PRINTLEV=0 DOPROPARC");
    MmForceField* ff;
    MmInternalCoordinates *start = mallocInternalCoordinates(), *now = mallocInternalCoordinates();
    double xyz[9], moved[9], lost[9], change[6], block[9], scaled[9], largest = -1, hoh, charge[3];
    static const int bond[4] = {0, 1, -1, -1}, angle[4] = {1, 0, 2, -1}, outside[4] = {0, 3, -1, -1};
    int answer = 0, i;

    if (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != 0 ||
        !(ff = getMmForceField(m)))
        answer = 1;
    for (i = 0; i < 3 && answer == 0; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    if (answer)
        ;
    /* The molecule's geometry after the job is held in single precision. */
    else if (!near(measureCurCons(m, bond), distanceOf(xyz, 0, 1), 1e-6) ||
             (hoh = measureCurCons(m, angle),
              !near(cos(hoh),
                    ((xyz[3] - xyz[0]) * (xyz[6] - xyz[0]) + (xyz[4] - xyz[1]) * (xyz[7] - xyz[1]) +
                     (xyz[5] - xyz[2]) * (xyz[8] - xyz[2])) /
                        (distanceOf(xyz, 0, 1) * distanceOf(xyz, 0, 2)),
                    1e-6)) ||
             !near(measureCurStruct(xyz, 3, 1, 0, 2, -1, 2), hoh * 180 / pi, 1e-4) ||
             !isnan(measureCurCons(m, outside)) || !isnan(measureCurCons(NULL, bond)))
        answer = 2;
    /* The job left its start; from the last call's geometry hydrogen 1 moves 0.1 A out along its bond. */
    memcpy(moved, xyz, sizeof moved);
    for (i = 0; i < 3; ++i)
        moved[3 + i] += 0.1 * (xyz[3 + i] - xyz[i]) / distanceOf(xyz, 0, 1);
    for (i = 0; i < 6; ++i)
        change[i] = -7;
    if (answer == 0 && (getinternalpars_(xyz, change, ff) != 0 || getinternalpars_(moved, change, ff) != 0 ||
                        !near(change[0], 0.1, 1e-12) || compare2originalPars(moved, change, ff) != 0 ||
                        !near(change[0], 0.1, 1e-6) || getinternalpars_(moved, change, ff) != 0 ||
                        !near(change[0], 0, 1e-12)))
        answer = 3;
    else if (answer == 0 &&
             (getinternalpars2_(xyz, change, start, NULL, ff) != 0 ||
              getinternalpars2_(moved, change, now, start, ff) != 0 || !near(change[0], 0.1, 1e-12) ||
              getinternalpars2_(moved, change, now, now, ff) != 1 ||
              getinternalpars2_(xyz, change, NULL, start, ff) != 1))
        answer = 4;
    memcpy(lost, xyz, sizeof lost);
    lost[8] = INFINITY;
    if (answer == 0 &&
        (getinternalpars_(lost, change, ff) != 1 || compare2originalPars(xyz, change, NULL) != 1 ||
         getinternalpars2_(lost, change, now, NULL, ff) != 1))
        answer = 5;
    /* Blocks that agree, and blocks that differ by 1 % in one element of 2. */
    for (i = 0; i < 9; ++i)
        block[i] = scaled[i] = i == 4 ? 2 : 0.25;
    scaled[4] = 2.02;
    if (answer == 0 &&
        (cmpDiffH(ff, xyz, 1, 0, 1, block, block, 0, &largest) != 0 || largest != 0 ||
         cmpDiffH(ff, xyz, 1, 0, 1, block, scaled, 1, &largest) != 1 || !near(largest, 0.02, 1e-12) ||
         cmpDiffH(ff, xyz, 1, 0, 3, block, block, 0, NULL) != -1 ||
         cmpDiffH(ff, lost, 1, 0, 1, block, block, 0, NULL) != -1))
        answer = 6;
    /* The property step stores MMFF94's published charges of water: -0.86 on the oxygen, 0.43 on each
     * hydrogen. */
    if (answer == 0 && (doProps(ff, xyz, NULL, 0) != 0 ||
                        propGetCount("MM_CHARGE", NULL, NULL, NULL, getMMpropDict(m)) != 3))
        answer = 7;
    for (i = 0; i < 3 && answer == 0; ++i)
        charge[i] = propDGetDouble("MM_CHARGE", i + 1, 1, 0, getMMpropDict(m));
    if (answer == 0 &&
        (!near(charge[0], -0.86, 1e-9) || !near(charge[1], 0.43, 1e-9) || !near(charge[2], 0.43, 1e-9) ||
         doProps(ff, lost, NULL, 0) != 1 || doProps(NULL, xyz, NULL, 0) != 1))
        answer = 8;
    releaseInternalCoordinates(start);
    releaseInternalCoordinates(now);
    releaseInternalCoordinates(NULL);
    freeMmMolecule(m);
    return answer;
}

/* Three carbons in a ring and a chain of three: the ring through a bond, and the ligand point of a metal on
 * a double bond at the bond's middle. */
int findRingsAndLigandPointsInC(void)
{
    static const double ring[3][3] = {{0, 0, 0}, {1.5, 0, 0}, {0.75, 1.3, 0}};
    static const double metal[3][3] = {{0, 0, 1.9}, {-0.67, 0.1, 0}, {0.67, -0.1, 0}};
    static const int toIron[4] = {3, 0, -1, -1}, toCarbon[4] = {3, 2, -1, -1}, beyond[4] = {4, 0, -1, -1};
    int status = 1, id, atoms[8], answer = 0;
    MmMolecule* m = createMmMolecule(3, 0, "MMFF94", &status);
    MmMolecule* complex = createMmMolecule(6, 0, "MMFF94", &status);

    for (id = 1; id <= 3; ++id)
        setMmAtom(m, id, 6, NULL, NULL, ring[id - 1], 0);
    setMmBond(m, 1, 2, 1);
    setMmBond(m, 2, 3, 1);
    if (findBondRing_OLD(m, 0, 1, atoms, 8) != 0 || bondFold(m, 0) < 1 || bondFold(m, 2) != -1)
        answer = 1;
    else if (setMmBond(m, 3, 1, 1), findBondRing_OLD(m, 0, 1, atoms, 8) != 3 || atoms[0] != 0 ||
                                        (atoms[1] != 1 && atoms[2] != 1) || atoms[1] + atoms[2] != 3)
        answer = 2;
    else if (findBondRing_OLD(m, 0, 1, atoms, 2) != -1 || findBondRing_OLD(m, 0, 5, atoms, 8) != -1 ||
             findBondRing_OLD(NULL, 0, 1, atoms, 8) != -1 || findBondRing_OLD(m, 0, 1, NULL, 8) != -1)
        answer = 3;
    for (id = 1; id <= 3; ++id)
        setMmAtom(complex, id, id == 1 ? 26 : 6, NULL, NULL, metal[id - 1], 0);
    setMmBond(complex, 2, 3, 2);
    setMmBond(complex, 1, 2, 1);
    setMmBond(complex, 1, 3, 1);
    /* The point, atom 3, lies at the middle of the carbons: 1.9 A below the iron, sqrt(0.67^2 + 0.1^2) from
     * either carbon. The host never named it, so it comes after the host's atoms. */
    if (answer == 0 &&
        (addFakeLigandPts(6, complex) != 0 || !near(measureCurCons(complex, toIron), 1.9, 1e-6) ||
         !near(measureCurCons(complex, toCarbon), sqrt(0.67 * 0.67 + 0.01), 1e-6) ||
         !isnan(measureCurCons(complex, beyond))))
        answer = 4;
    else if (answer == 0 && addFakeLigandPts(6, NULL) != 1)
        answer = 5;
    freeMmMolecule(m);
    freeMmMolecule(complex);
    return answer;
}

/* Water set up for dynamics: the summary's kinetic energy is that of the set-up's own velocities and masses,
 * sum m v^2 / 2, with 1 amu A^2/ps^2 = 0.002390057 kcal/mol. */
int summarizeDynamicsInC(void)
{
    MmMolecule* m = water("MMFF94 DYNAMICS SIM_TIME=0.01 DYN_TEMP=300 RAND_SEED=3");
    double velocities[9], gradient[9], masses[3], inverse[3], xyz[9], twice = 0;
    MmDynamicsSummary summary;
    static const int none[3] = {0, 0, 0};
    static const int* const lists[3] = {NULL, NULL, NULL};
    int i, answer = 0;

    if (!m || summarizeEs2(m, &summary) != 1)
        answer = 1;
    else if (SetUp_DynFF(m, velocities, gradient, masses, inverse, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, "host.c",
                         1) != 0)
        answer = 2;
    for (i = 0; i < 9; ++i)
        twice += masses[i / 3] * velocities[i] * velocities[i];
    if (answer == 0 && (summarizeEs2(m, &summary) != 0 || twice <= 0 ||
                        !near(summary.kinetic[0], 0.5 * twice * 0.002390057361376673, 1e-9 * twice) ||
                        summarizeEs2(m, NULL) != 1 || summarizeEs2(NULL, &summary) != 1))
        answer = 3;
    for (i = 0; i < 3 && answer == 0; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    /* A geometry against itself differs by nothing, with or without equivalent atoms. */
    if (answer == 0 &&
        (getDynconDegSym(m, xyz, xyz, NULL, NULL) != 0 || getDynconDegSym(m, xyz, xyz, none, lists) != 0 ||
         !isnan(getDynconDegSym(m, NULL, xyz, NULL, NULL)) ||
         !isnan(getDynconDegSym(NULL, xyz, xyz, NULL, NULL))))
        answer = 4;
    freeMmMolecule(m);
    return answer;
}

/* The atom block of a job file written by the library, read again into a fresh molecule. */
int loadAnAtomBlockInC(void)
{
    MmMolecule* m = water("MMFF94");
    MmMolecule* copy = NULL;
    FILE* stream = tmpfile();
    char line[256];
    long atomsStart = -1;
    static const int bond[4] = {0, 1, -1, -1}, otherBond[4] = {0, 2, -1, -1}, angle[4] = {1, 0, 2, -1};
    int status = 1, answer = 0, i;

    if (!m || !stream || mmWriteFile(stream, m, "water", NULL, NULL, NULL, 0) != 0)
        answer = 1;
    /* The atom block follows the keyword line, the title and the charge and multiplicity line. */
    rewind(stream);
    for (i = 0; answer == 0 && i < 3 && fgets(line, sizeof line, stream); ++i)
        if (i == 2 && strstr(line, "0   1"))
            atomsStart = ftell(stream);
    copy = createMmMolecule(3, 0, "MMFF94", &status);
    if (answer == 0 && (atomsStart < 0 || !copy || fseek(stream, atomsStart, SEEK_SET) != 0 ||
                        load_atom_info(stream, 3, NULL, copy) != 0))
        answer = 2;
    /* The copy has the original's bond lengths and angle. */
    if (answer == 0 && (!near(measureCurCons(copy, bond), 1.1, 1e-6) ||
                        !near(measureCurCons(copy, otherBond), measureCurCons(m, otherBond), 1e-12) ||
                        !near(measureCurCons(copy, angle), measureCurCons(m, angle), 1e-12)))
        answer = 3;
    if (answer == 0 &&
        (load_atom_info(NULL, 3, NULL, copy) != 1 || load_atom_info(stream, 0, NULL, copy) != 1 ||
         load_atom_info(stream, 3, NULL, NULL) != 1))
        answer = 4;
    if (stream)
        fclose(stream);
    freeMmMolecule(copy);
    freeMmMolecule(m);
    return answer;
}

typedef int (*Refill)(MmForceField* ff, const double* xyz, int* types);
static int refillMerck(MmForceField* ff, const double* xyz, int* types)
{
    const int atoms = 3;
    return fillMerck(&atoms, NULL, types, NULL, xyz, NULL, 0, NULL, ff);
}
static int refillAmber(MmForceField* ff, const double* xyz, int* types)
{
    return fillAmber(NULL, NULL, types, NULL, xyz, NULL, 0, NULL, ff);
}
static int refillCharmm(MmForceField* ff, const double* xyz, int* types)
{
    int nonStandard = -1;
    const int status = fillCharmm(NULL, NULL, types, NULL, xyz, NULL, &nonStandard, ff);
    return status != 0 ? status : nonStandard != 0 ? 2 : 0;
}
static int refillSybyl(MmForceField* ff, const double* xyz, int* types)
{
    (void)types;
    return fillSybyl(NULL, NULL, xyz, NULL, ff);
}
static int refillX(MmForceField* ff, const double* xyz, int* types)
{
    (void)types;
    return fillX(NULL, NULL, xyz, ff);
}
static int refillSketch(MmForceField* ff, const double* xyz, int* types)
{
    return fill2DFF(NULL, NULL, types, NULL, xyz, ff);
}

/* The record's energy by handle at the geometry; NaN when a step fails. */
static double recordEnergy(MmMolecule* m, MmForceField* ff, const double* xyz)
{
    double variables[9], E[30], gradient[9];
    int n = 9, calcMode = 1, calcStatus = 0;
    if (reset_nb_ranges(xyz, m, ff) != 0 || calcCoord(ff, xyz) < 0)
        return NAN;
    catm2intcrd(ff, xyz, variables);
    calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff);
    return E[0];
}

/* Water's record filled again by each force field's own fill has the job's energy (twice the terms would
 * not); MMFF94 types water's oxygen 70 and its hydrogens 31. */
int refillTheRecordInC(void)
{
    static const char* const keywords[] = {"MMFF94", "AMBER", "CHARMM", "SYBYL", "XONLY", "2DFF"};
    const Refill fills[] = {refillMerck, refillAmber, refillCharmm, refillSybyl, refillX, refillSketch};
    int f, i, answer = 0;
    for (f = 0; f < 6 && answer == 0; ++f) {
        char text[96];
        double* published = NULL;
        double xyz[9], lost[9];
        int types[3] = {0, 0, 0}, wrongCount = 4;
        MmMolecule* m;
        MmForceField* ff;
        sprintf(text, "%s SOPT NOSYMTRY PRINTLEV=0", keywords[f]);
        m = water(text);
        if (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) != 0 ||
            !published || !(ff = getMmForceField(m)))
            answer = 10 * f + 1;
        for (i = 0; i < 3 && answer == 0; ++i)
            getMmAtom(m, i, xyz + 3 * i);
        if (answer == 0 &&
            (fills[f](ff, xyz, types) != 0 || !near(recordEnergy(m, ff, xyz), *published, 1e-8) ||
             fills[f](ff, xyz, types) != 0 || !near(recordEnergy(m, ff, xyz), *published, 1e-8)))
            answer = 10 * f + 2;
        else if (answer == 0 && f == 0 && (types[0] != 70 || types[1] != 31 || types[2] != 31))
            answer = 10 * f + 3;
        memcpy(lost, xyz, sizeof lost);
        lost[3] = NAN;
        if (answer == 0 && (fills[f](ff, lost, types) != 1 || fills[f](NULL, xyz, types) != 1 ||
                            fillMerck(&wrongCount, NULL, NULL, NULL, xyz, NULL, 0, NULL, ff) != 1 ||
                            fillMM4ext(NULL, NULL, NULL, NULL, xyz, NULL, NULL, ff) != 1))
            answer = 10 * f + 4;
        freeMmMolecule(m);
    }
    return answer;
}

/* The stretch energy of the record at the geometry, kcal/mol; NaN when a step fails. */
static double stretchEnergy(MmMolecule* m, MmForceField* ff, const double* xyz)
{
    double variables[9], E[30], gradient[9];
    int n = 9, calcMode = 1, calcStatus = 0;
    if (reset_nb_ranges(xyz, m, ff) != 0 || calcCoord(ff, xyz) < 0)
        return NAN;
    catm2intcrd(ff, xyz, variables);
    calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff);
    return E[1];
}

/* Water with both bonds 1 A long: a rule that moves every bond's reference length to 1 A changes both
 * stretches and leaves no stretch energy; rules of no known term, or that select nothing, say so. */
int overrideTheRecordInC(void)
{
    static const double start[3][3] = {{0, 0, 0}, {1, 0, 0}, {-0.25, 0.96824583655185422, 0}};
    MmMolecule* m = hostWater(start, 0, "MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    MmMolecule* other = water("MMFF94");
    MmFFoverride* rule = mallocFFoverride();
    MmFFoverrideList* rules = getMmFFoverrides(m);
    MmFFoverrideList* others = getMmFFoverrides(other);
    MmForceField* ff = NULL;
    double xyz[9];
    char why[64];
    int answer = 0, i;

    if (!m || !other || !rule ||
        startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != 0 ||
        !(ff = getMmForceField(m)))
        answer = 1;
    for (i = 0; i < 3 && answer == 0; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    if (answer == 0 && (!(stretchEnergy(m, ff, xyz) > 1e-3) || ffOverrideCount(rules) != 0 ||
                        parseFFoverride("BOND,X,X,X,X,X~X,1.0", rule, why, (int)sizeof why) != 0 ||
                        addFFoverride(rules, rule) != 0 || ffOverrideCount(rules) != 1 ||
                        applyFFoverrides(ff, rules, "BOND") != 0 || ffOverrideUses(rules, 0) != 2 ||
                        !near(stretchEnergy(m, ff, xyz), 0, 1e-12)))
        answer = 2;
    else if (answer == 0 &&
             (parseFFoverride("BOND,X~one", rule, why, (int)sizeof why) != 1 ||
              strcmp(why, "malformed override values") != 0 ||
              parseFFoverride("BOND,X~one", rule, why, 5) != 1 || strcmp(why, "malf") != 0 ||
              parseFFoverride(NULL, rule, why, 8) != 1 || parseFFoverride("BOND,X~1", NULL, why, 8) != 1))
        answer = 3;
    /* A term of no known name (1 when its name is asked for; without a name it is one of the unused rules,
     * 2); a bond rule for types that no bond has. */
    else if (answer == 0 &&
             (parseFFoverride("WAG,X~1", rule, NULL, 0) != 0 || addFFoverride(others, rule) != 0 ||
              applyFFoverrides(ff, others, "WAG") != 1 || applyFFoverrides(ff, others, NULL) != 2 ||
              parseFFoverride("BOND,X,99,99~1,1", rule, NULL, 0) != 0 ||
              (freeMmMolecule(other), other = water("MMFF94"), others = getMmFFoverrides(other),
               addFFoverride(others, rule) != 0) ||
              applyFFoverrides(ff, others, NULL) != 2 || applyFFoverrides(ff, NULL, NULL) != 0 ||
              applyFFoverrides(NULL, others, NULL) != 1 || addFFoverride(NULL, rule) != 1 ||
              ffOverrideUses(others, 1) != -1 || ffOverrideCount(NULL) != -1))
        answer = 4;
    /* Water has no constraints: none is the most fixCons may set up. */
    else if (answer == 0 &&
             (fixCons(ff, 0) != 0 || fixCons(ff, 1) != 1 || fixCons(ff, -1) != 1 || fixCons(NULL, 0) != 1))
        answer = 5;
    releaseFFoverride(rule);
    releaseFFoverride(NULL);
    freeMmMolecule(other);
    freeMmMolecule(m);
    return answer;
}

static int rowIs(const double* values, double first, double second)
{
    return near(values[0], first, 1e-12) && near(values[1], second, 1e-12);
}

/* Rows of the parameter files as published there: MMFF94's water bond (0 31 70: 7.880, 0.969) and angle
 * (0 31 70 31: 0.658, 103.978), a stretch-bend (0 1 1 5: 0.227, 0.070) and two torsions; AMBER's water
 * angle HW-OW-HW (100, 104.52), with the types that AMBER gives water's atoms. */
int matchParameterRowsInC(void)
{
    double values[4] = {0, 0, 0, 0};
    MmMolecule* m = water("AMBER SOPT NOSYMTRY PRINTLEV=0");
    MmForceField* ff;
    double xyz[9];
    int types[3] = {0, 0, 0}, i, answer = 0;

    if (bondMatch(0, 31, 70, values) != 1 || !rowIs(values, 7.880, 0.969) ||
        bondMatch(0, 70, 31, values) != 1 || !rowIs(values, 7.880, 0.969) ||
        bondMatch(0, 70, 70, values) != 0)
        answer = 1;
    else if (angMatch(0, 31, 70, 31, values) != 1 || !rowIs(values, 0.658, 103.978) ||
             angMatch(0, 31, 0, 31, values) != 0 || angMatch(0, 31, 70, 31, NULL) != -1)
        answer = 2;
    else if (sAngMatch(0, 1, 1, 5, values) != 1 || !rowIs(values, 0.227, 0.070) ||
             sAngMatch(0, 5, 1, 1, values) != 1 || !rowIs(values, 0.227, 0.070) ||
             sAngMatch(0, 1, INT_MIN, 5, values) != 0)
        answer = 3;
    else if (torMatch(0, 1, 1, 1, 1, 0, values) != 1 || !rowIs(values, 0.103, 0.681) ||
             !near(values[2], 0.332, 1e-12) || torMatch(0, 5, 1, 1, 5, 0, values) != 1 ||
             !rowIs(values, 0.284, -1.386) || torMatch(0, 5, 1, 1, 5, 2, values) != -1 ||
             lTorMatch(1, 1, 1, 1, 1, values) != 0 || lTorMatch(1, 1, 1, 1, 1, NULL) != -1)
        answer = 4;
    if (answer == 0 &&
        (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != 0 ||
         !(ff = getMmForceField(m))))
        answer = 5;
    for (i = 0; i < 3 && answer == 0; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    if (answer == 0 &&
        (fillAmber(NULL, NULL, types, NULL, xyz, NULL, 0, NULL, ff) != 0 || types[1] != types[2] ||
         angMatchA(0, types[1], types[0], types[2], values) != 1 || !rowIs(values, 100, 104.52) ||
         angMatchA(0, types[0], types[0], types[0], values) != 0 ||
         angMatchA(0, types[1], types[0], types[2], NULL) != -1 ||
         matchOopA(types[1], types[1], types[0], types[1], values) != 0 || matchOopA(0, 0, 0, 0, NULL) != -1))
        answer = 6;
    freeMmMolecule(m);
    return answer;
}

/* Three waters: the second 3 A from the first, the third 200 A away. Within a water every pair is a
 * short-range partner, so the atoms of the first list those of the second, 3 x 3 entries, and no one lists
 * the third. Without molecule groups, as after a single point, the lists by molecule are empty. */
int listNeighboursInC(void)
{
    static const double shape[3][3] = {{0, 0, 0}, {0.97, 0, 0}, {-0.25, 0.94, 0}};
    const double shift[3] = {0, 3, 200};
    int status = 1, mol, a, start[10], neighbours[64], i, answer = 0;
    MmMolecule* m = createMmMolecule(9, 0, "MMFF94 SOPT NOSYMTRY PRINTLEV=0", &status);
    MmForceField* ff = NULL;
    double xyz[27];

    for (mol = 0; mol < 3 && status == 0; ++mol)
        for (a = 0; a < 3; ++a) {
            const double at[3] = {shape[a][0] + shift[mol], shape[a][1], shape[a][2]};
            status = setMmAtom(m, 3 * mol + a + 1, a ? 1 : 8, NULL, NULL, at, 0);
        }
    for (mol = 0; mol < 3 && status == 0; ++mol)
        status = setMmBond(m, 3 * mol + 1, 3 * mol + 2, 1) + setMmBond(m, 3 * mol + 1, 3 * mol + 3, 1);
    if (status != 0 || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != 0 ||
        !(ff = getMmForceField(m)))
        answer = 1;
    for (i = 0; i < 9 && answer == 0; ++i)
        getMmAtom(m, i, xyz + 3 * i);
    if (answer == 0 && verletlist1(ff, xyz, start, neighbours, 64) != 9)
        answer = 2;
    for (i = 0; i <= 9 && answer == 0; ++i)
        if (start[i] != (i < 3 ? 3 * i : 9) || (i < 9 && neighbours[i] != 3 + i % 3))
            answer = 3;
    if (answer == 0 &&
        (verletlist1(ff, xyz, start, neighbours, 4) != 9 || verletlist1(ff, xyz, start, NULL, 0) != 9 ||
         verletlist1(ff, xyz, NULL, neighbours, 64) != -1 ||
         verletlist1(NULL, xyz, start, neighbours, 64) != -1 ||
         verletlist1(ff, xyz, start, neighbours, -1) != -1))
        answer = 4;
    if (answer == 0 && (verletlist1_new(ff, xyz, start, neighbours, 64) != 0 || start[9] != 0 ||
                        verletlist(ff, NULL, start, neighbours, 64) != 0 ||
                        verletlist(NULL, NULL, start, neighbours, 64) != -1))
        answer = 5;
    xyz[13] = NAN;
    if (answer == 0 && (verletlist1(ff, xyz, start, neighbours, 64) != -1 ||
                        verletlist1_new(ff, xyz, start, neighbours, 64) != -1))
        answer = 6;
    freeMmMolecule(m);
    return answer;
}
