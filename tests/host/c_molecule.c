/* A molecule built, edited, run and read from C99, checked against hand-worked and published figures. Each
 * function answers 0 if every check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

static double distance(const double* a, const double* b)
{
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                (a[2] - b[2]) * (a[2] - b[2]));
}

/* Water drawn badly, with labels of its own, edited and then minimized by MMFF94. */
static int buildWater(MmMolecule* water)
{
    static const double start[3][3] = {{0, 0, 0}, {1.1, 0, 0}, {-0.3, 1.0, 0}};
    static const char* const labels[3] = {"OW", "HA", "HB"};
    const double moved[3] = {1.0, 0.1, 0};
    double xyz[3];
    int id;

    for (id = 1; id <= 3; id++)
        if (setMmAtom(water, id, id == 1 ? 8 : 1, labels[id - 1], NULL, start[id - 1], 0) != 0)
            return 1;
    if (setMmBond(water, 1, 2, 1) != 0 || setMmBond(water, 1, 3, 1) != 0)
        return 2;
    if (setMmBond(water, 1, 1, 1) != 999 || setMmBond(water, 2, 3, 7) != 1 || delMmBond(water, 2, 3) != 0)
        return 3;
    if (modInputBond(water, 1, 2, 1) != -1 || modInputBond(water, 0, 1, 2) == -1 ||
        modInputBond(water, 0, 1, 1) == -1)
        return 4;
    if (indexByLabel(water, "HB") != 2 || indexByLabel(water, "HC") != -1)
        return 5;
    if (modMmAtom(water, 1, 1, moved, NULL) != 0 || getMmAtom(water, 1, xyz) != 1 || xyz[1] != 0.1)
        return 6;
    if (setMmKeys(water, "NOSUCHWORD") != 4 || setMmKeys(water, "OPT OPTCYCLE=500") != 0)
        return 7;
    /* A constraint, added and dropped again, and the file names left at their defaults. */
    if (setMmCons(water, 1, 2, 0, 0, 1, 1.0) != 0 || resetMmCons(water, 0) != 0 ||
        setMmFileNames(water, NULL) != 0)
        return 8;
    return checkMmSanity(water) == 0 ? 0 : 9;
}

/* MMFF94 gives water's oxygen -0.86 and each hydrogen +0.43, and an O-H bond of 0.969 Angstrom. */
static int readWater(MmMolecule* water)
{
    double oxygen[3], hydrogen[3], charge = 0, formal = 7, total = 0, lonePairs = 0, random;
    int rings[24], index;
    const double kept = 4.25;

    for (index = 0; index < 3; index++) {
        if (getMmAtomProp(water, MM_ATOM_PARTIAL_CHARGE, index, &charge) != 0)
            return 1;
        total += charge;
    }
    getMmAtomProp(water, MM_ATOM_PARTIAL_CHARGE, 0, &charge);
    getMmAtomProp(water, MM_ATOM_FORMAL_CHARGE, 0, &formal);
    if (fabs(charge + 0.86) > 1e-6 || fabs(total) > 1e-9 || formal != 0)
        return 2;
    getMmAtom(water, 0, oxygen);
    getMmAtom(water, 2, hydrogen);
    if (fabs(distance(oxygen, hydrogen) - 0.969) > 1e-3)
        return 3;
    if (getMmSmallRings(water, rings) != 0 || rings[0] != -1)
        return 4;
    /* Water's oxygen has two lone pairs. */
    if (getAtomLPcount(water, 0, &lonePairs) != 0 || lonePairs != 2)
        return 7;
    random = DrandFF(water);
    if (!(random >= 0 && random < 1))
        return 8;
    if (doMMprops(water) != 0 || !getMMpropDict(water))
        return 5;
    if (setMmProp(water, "KEPT", 1, 1, 1, &kept, NULL) != 0 ||
        propDGetDouble("KEPT", 1, 1, 0, getMMpropDict(water)) != kept ||
        propDGetDouble("KEPT", 1, 1, 0, globalPropDict()) != 0)
        return 6;
    return 0;
}

/* Ethene drawn with single bonds gets its double bond. */
static int ethene(void)
{
    static const double xyz[6][3] = {{0, 0, 0},         {1.33, 0, 0},    {-0.55, 0.93, 0},
                                     {-0.55, -0.93, 0}, {1.88, 0.93, 0}, {1.88, -0.93, 0}};
    static const int bonds[5][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}};
    int status = 1, types[5] = {0, 0, 0, 0, 0}, i, answer;
    MmMolecule* m = createMmMolecule(6, 0, "MMFF94", &status);

    for (i = 0; i < 6 && status == 0; i++)
        status = setMmAtom(m, i + 1, i < 2 ? 6 : 1, "", NULL, xyz[i], 0);
    for (i = 0; i < 5 && status == 0; i++)
        status = setMmBond(m, bonds[i][0], bonds[i][1], 1);
    answer = status != 0 ? 1 : generateMultiBonds(m, types) != 0 ? 2 : types[0] != 2 || types[1] != 1 ? 3 : 0;
    freeMmMolecule(m);
    return answer;
}

/* A molecule in the host's own memory, which freeMmMolecule releases. */
static int inHostMemory(void)
{
    int status = 1;
    MmMolecule* m = (MmMolecule*)calloc(1, sizeofMmMolecule());
    if (!m)
        return 1;
    initMmMolecule(m, 2, 0, "OPT", &status);
    if (status != 0) {
        free(m);
        return 2;
    }
    destroy_hold(m);
    freeMmMolecule(m);
    return 0;
}

/* Routines that need no molecule. */
static int withoutAMolecule(void)
{
    static const int ethanol[9] = {6, 6, 8, 1, 1, 1, 1, 1, 1};
    const int nine = 9;
    char formula[32], text[16], name[8];
    int length = -1;
    /* A rotation about z by a quarter turn swaps the x and y diagonal entries of each block. */
    static const double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    double hessian[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};

    stoich_(&nine, ethanol, formula, &length, (int)sizeof formula);
    formula[length > 0 && length < (int)sizeof formula ? length : 0] = '\0';
    if (strncmp(formula, "C2 H6 O", 7) != 0)
        return 1;
    if (getDefFormalCharge(7, 4, 0, 0, 0, 0, 0, 0, text) != 1 ||
        getDefFormalCharge(6, 4, 0, 0, 0, 0, 0, 0, NULL) != 0 ||
        getDefFormalCharge(8, 1, 0, 0, 0, 0, 0, 0, NULL) != -1)
        return 2;
    if (loadMMFFname(1, name) != 0 || strncmp(name, "CR", 2) != 0)
        return 3;
    rothess(quarter, 1, hessian);
    if (hessian[0] != 2 || hessian[4] != 1 || hessian[8] != 3 || hessian[1] != 0)
        return 4;
    mechDllInit();
    return 0;
}

int buildAndReadAMoleculeInC(void)
{
    int status = 1, failed;
    MmMolecule* water = createMmMolecule(3, 2, "MMFF94", &status);
    if (status != 0) {
        freeMmMolecule(water);
        return 1;
    }
    failed = buildWater(water);
    if (!failed && mechWrapper(water) != 0)
        failed = 50;
    if (!failed && (failed = readWater(water)))
        failed += 100;
    freeMmMolecule(water);
    if (failed)
        return failed;
    if ((failed = ethene()))
        return 200 + failed;
    if ((failed = inHostMemory()))
        return 300 + failed;
    if ((failed = withoutAMolecule()))
        return 400 + failed;
    return 0;
}
