/* The engine's records by handle, from C99 alone: pair lists made, edited and released, and the force-field
 * record that a job leaves on its molecule. Each function answers 0 if every check holds, or the number of
 * the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

static int holds(const MmPairList* list, const int* pairs, int count)
{
    int p;
    if (pairListSize(list) != count)
        return 0;
    for (p = 0; p < count; ++p)
        if (!isPair(list, pairs[2 * p], pairs[2 * p + 1]))
            return 0;
    return 1;
}

int editPairListsInC(void)
{
    static const int merged[] = {0, 1, 0, 4, 0, 5, 0, 9};
    MmPairList* list = mallocPairList(0, 4);
    MmPairList* other = mallocPairList(0, 0);
    int partners[8], answer = 0;

    if (!list || !other)
        answer = 1;
    /* Either order names one pair, once; atoms outside the list change nothing. */
    else if (addPair(list, 2, 7), addPair(list, 7, 2), addPair(list, -1, 2), addPair(list, 2, 32768),
             pairListSize(list) != 1 || !isPair(list, 7, 2) || isPair(list, 2, 32768))
        answer = 2;
    /* {0-4, 0-5} merged with {0-1, 0-4, 0-9} */
    else if (initPairList(list, 0, 2) != 1 || pairListSize(list) != 0 ||
             (addPair(list, 0, 4), addPair_v2(list, 5, 0), addPair(other, 0, 1), addPair(other, 0, 4),
              addPair(other, 9, 0), mergePairLists(list, other), !holds(list, merged, 4)))
        answer = 3;
    /* The partners above atom 2 of (2, 3), (2, 8), (1, 2), (3, 4) are 3 and 8. */
    else if (freePairList(list), addPair(list, 2, 8), addPair(list, 3, 2), addPair(list, 1, 2),
             addPair_v2(list, 3, 4),
             pairings(list, 2, partners) != 2 || partners[0] != 3 || partners[1] != 8 ||
                 pairings_v2(list, 1, partners) != 1 || partners[0] != 2)
        answer = 4;
    /* {0-1, 0-2} before {0-1, 0-3}; a longer list after a shorter one. */
    else if (KO_initPairList(list, 10, 0) != 1 || KO_initPairList(other, 10, 0) != 1 ||
             (addPair(list, 0, 1), addPair(list, 0, 2), addPair(other, 0, 1), addPair(other, 0, 3),
              cmp2PairLists(list, other) != -1 || cmp2PairLists_v2(other, list) != 1 ||
                  (addPair(other, 5, 6), cmp2PairLists(other, list) != 1) || cmp2PairLists(list, list) != 0))
        answer = 5;
    /* Added, then removed: a pair in both lists goes. */
    else if (freePairList(other), addPair(other, 0, 2), addPair(other, 4, 5),
             modifyPairLists(list, other, other),
             pairListSize(list) != 1 || !isPair(list, 0, 1) || isPair_v2(list, 4, 5))
        answer = 6;
    else if (mergePairLists_v2(list, other), modifyPairLists_v2(list, NULL, other), pairListSize(list) != 1)
        answer = 7;
    else if (addPair(list, 3, 4), delPair(list, 0, 1), delPair_v2(list, 4, 3), pairListSize(list) != 0)
        answer = 8;
    else if (addPair(list, 0, 2), addPair(list, 1, 2),
             delPairs(list, other) != 2 || pairListSize(list) != 1 || delPairs_v2(list, list) != 1 ||
                 pairListSize(list) != 0)
        answer = 9;
    /* Key bases beyond the largest are refused; so are missing lists and arrays. */
    else if (initPairList(list, 50000, 1) != 0 || mallocPairList(40000, 1) != NULL ||
             initPairList(NULL, 0, 1) || pairListSize(NULL) != -1 || isPair(NULL, 0, 1) ||
             pairings(list, 0, NULL) != -1 || pairings(NULL, 0, partners) != -1 ||
             delPairs(NULL, other) != -1 || cmp2PairLists(NULL, list) != -1)
        answer = 10;
    dumpPairList("other", other);
    dumpPairList(NULL, other);
    releasePairList(list);
    releasePairList(other);
    releasePairList(NULL);
    return answer;
}

/* Water after a single point: the record answers the energy of the job, keeps its coordinates through its
 * variables, and refuses coordinates that are not finite. */
int useTheForceFieldRecordInC(void)
{
    static const double start[3][3] = {{0, 0, 0}, {0.97, 0, 0}, {-0.25, 0.94, 0}};
    const double quarterTurn = 2 * atan(1.0), zAxis[3] = {0, 0, 1};
    double* published = NULL;
    double hessian[81];
    int nonStandard = -1;
    static const int order[3] = {2, 1, 0};
    MmMolecule* other;
    MmAtomSignatures* signatures;
    const MmRingData* rings;
    int ring3 = 0, xType = 0;
    char text[64];
    double xyz[9], variables[9], back[9], E[30], gradient[9], lost[9], turn[9], jobEnergy = 0;
    int status = 1, id, n = 9, calcMode = 1, calcStatus = 0, answer = 0, i;
    MmMolecule* water = createMmMolecule(3, 0, "MMFF94 SOPT NOSYMTRY PRINTLEV=0", &status);
    MmForceField* ff;

    for (id = 1; id <= 3 && status == 0; id++)
        status = setMmAtom(water, id, id == 1 ? 8 : 1, NULL, NULL, start[id - 1], 0);
    for (id = 2; id <= 3 && status == 0; id++)
        status = setMmBond(water, 1, id, 1);
    if (status == 0)
        status = startMmMinimize(water, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL);
    ff = getMmForceField(water);
    for (id = 0; id < 3; id++)
        getMmAtom(water, id, xyz + 3 * id);
    if (status != 0 || !ff || getMmForceField(NULL) != NULL)
        answer = 1;
    else if (!published || !isfinite(jobEnergy = *published))
        answer = 2;
    /* The record's own energy at the job's geometry, by handle. */
    else if (calcCoord(ff, xyz) < 0 || (catm2intcrd(ff, xyz, variables), 0) ||
             (calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff),
              fabs(E[0] - jobEnergy) > 1e-8))
        answer = 3;
    else if (sortNonBonded(ff, xyz) != 0 ||
             (calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff),
              fabs(E[0] - jobEnergy) > 1e-8))
        answer = 4;
    else {
        for (i = 0; i < 9; ++i)
            back[i] = 99;
        intcrd2catm(variables, back, ff);
        for (i = 0; i < 9; ++i)
            if (fabs(back[i] - xyz[i]) > 1e-12)
                answer = 5;
    }
    memcpy(lost, xyz, sizeof lost);
    lost[4] = NAN;
    if (answer == 0 &&
        (sortNonBonded(ff, lost) != 1 || calcCoord(ff, lost) != -1 || !isnan(calcPol(lost, gradient, ff)) ||
         sortNonBonded(NULL, xyz) != 1 || estimateNZmax(NULL) != -1 || estimateNZmax(ff) <= 0))
        answer = 6;
    /* A ligand point it is not: the oxygen keeps the answer given. */
    if (answer == 0 &&
        (useLig(ff, 0, -3.5) != -3.5 || useLig(ff, 7, -3.5) != -3.5 || useLig(NULL, 0, 2) != 2))
        answer = 7;
    /* A quarter turn about z takes the row (1, 0, 0) to (0, 1, 0): the nine values 0, 1, 0, -1, 0, 0, 0,
     * 0, 1. */
    rotmat_rx(turn, &quarterTurn, zAxis);
    for (i = 0; i < 9 && answer == 0; ++i)
        if (fabs(turn[i] - (i == 1 || i == 8 ? 1 : i == 3 ? -1 : 0)) > 1e-15)
            answer = 8;
    if (answer == 0 && (strcmp(k2string(-5), " !Failed!") != 0 || strcmp(k2string(99), "") != 0))
        answer = 9;

    /* The record built again from the same geometry answers the same energy; another molecule's is refused.
     */
    if (answer == 0 && (fillFF(water, ff, xyz, &nonStandard) != 0 || fillFF_(water, ff, xyz, NULL) != 0 ||
                        reset_nb_ranges(xyz, water, ff) != 0 || calcCoord(ff, xyz) < 0 ||
                        (calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff),
                         fabs(E[0] - jobEnergy) > 1e-8)))
        answer = 10;
    other = createMmMolecule(3, 0, "MMFF94", &status);
    if (answer == 0 && (fillFF(other, ff, xyz, NULL) != 1 || reset_nb_ranges(xyz, other, ff) != 1 ||
                        calcNumHessian(other, ff, 0, hessian) != 1 || !isnan(modSP2dEnergy(xyz, other, ff))))
        answer = 11;
    freeMmMolecule(other);
    /* A translation of the whole molecule changes no force: every row of the Hessian sums to 0 over the
     * atoms, axis by axis. */
    if (answer == 0 && calcNumHessian(water, ff, 0, hessian) != 0)
        answer = 12;
    for (i = 0; i < 9 && answer == 0; ++i)
        for (id = 0; id < 3; ++id)
            if (fabs(hessian[9 * i + id] + hessian[9 * i + 3 + id] + hessian[9 * i + 6 + id]) > 1e-3)
                answer = 13;
    /* One geometry against itself: no torsion differs; three atoms are too few to superpose. */
    if (answer == 0 &&
        (getSim(water, xyz, xyz) != 0 || rigidAlignDegenDup(water, xyz, xyz, 0, 0.01) < 0 ||
         !isnan(getSim(water, lost, xyz)) || rigidAlignDegenDup(water, xyz, lost, 0, 0.01) != -1))
        answer = 14;
    /* A molecule that holds its record is not renumbered. */
    if (answer == 0 && reorderFF(water, order) != 1)
        answer = 15;
    /* Water's oxygen: its hydrogens stay implicit, and it has two bonds. */
    signatures = mallocAtomSignatures(water);
    if (answer == 0 &&
        (!signatures || getTypeDesc(signatures, 0, text, (int)sizeof text, 0, 1) != 1 ||
         strcmp(text, "O") != 0 || getXTypeDesc(signatures, 0, text, (int)sizeof text, 1, 1) != 3 ||
         strcmp(text, "O.2") != 0 || getXTypeDesc(signatures, 0, text, 2, 1, 1) != 3 ||
         strcmp(text, "O") != 0 || getTypeName(signatures, 0, text, (int)sizeof text, 1, 1, 1, 1) != 1 ||
         getTypeDesc(signatures, 3, text, (int)sizeof text, 0, 1) != -1 ||
         getTypeName(signatures, 0, text, (int)sizeof text, 1, 1, 9, 1) != -1 ||
         makeXtype(NULL, 0, xyz, NULL, NULL, 190, 0) != -1 ||
         makeXtype(signatures, 0, lost, NULL, NULL, 190, 0) != -1 ||
         makeXtype(signatures, 1, xyz, &xType, NULL, 190, 0) <= 0 || xType <= 0))
        answer = 16;
    releaseAtomSignatures(signatures);
    /* Water has no ring; the oxygen is bonded to both hydrogens, which the fill from one of them reaches. */
    rings = getMmRingData(ff);
    if (answer == 0 &&
        (!rings || isring(rings, 0, 1, 2) != -1 || isring(rings, 0, 1, 3) != -1 ||
         isring456(rings, 1, 0, 2, -1, &ring3, NULL, NULL, NULL, NULL, NULL) != 0 || ring3 != -1 ||
         isring456X(rings, 0, -1, -1, -1, NULL, NULL, NULL, NULL, NULL, NULL, 8, NULL, NULL) != 0 ||
         isRingMinimal(rings, 0, NULL) != -1 || getMmRingData(NULL) != NULL))
        answer = 17;
    if (answer == 0) {
        MmBondTable* bonds = mallocBondTable(3, 4, 1.0f);
        int marks[3] = {0, 0, 0};
        add_bondTypeC(bonds, 0, 1, 1);
        add_bondTypeC(bonds, 0, 2, 1);
        if (flagAll(bonds, 1, 5, marks) != 5 || marks[0] != 5 || marks[1] != 5 || marks[2] != 5 ||
            flagAll(bonds, 3, 5, marks) != 0 || flagAll(NULL, 0, 5, marks) != 0)
            answer = 18;
        freeBondTable(bonds);
    }
    update_shared_(variables, E, NULL, NULL, ff);
    copyToShared(variables, E, NULL, NULL, water, ff);
    copyToSharedProt(xyz, NULL, NULL, NULL, water, NULL);
    tabulateNbCorr2(ff, xyz, getMMpropDict(water));
    berendsenMod2(water, 4, 1, 1, 0.001, 300);
    print_numOterms(ff);
    p_geomG(ff, xyz);
    printGeomInfo(1, xyz, ff);
    DumpPCGatomPairs(ff);
    analyzeMMtypes(ff);
    freeMmMolecule(water);
    return answer;
}
