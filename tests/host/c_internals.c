/* The engine routines of internals.h from C99: the steps of a job on a molecule, which atoms move with a
 * bond, mirror images told apart, a graph's charge groups, the UFF angle terms and a difference Hessian
 * product on the host's own function. A host holds no force-field record (nothing gives one out), so the
 * routines that need one are called without it and must leave their outputs alone. Each function answers 0
 * if every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

/* Methane: C at the origin and four hydrogens on the corners of a tetrahedron. */
static MmMolecule* methane(void)
{
    static const double xyz[5][3] = {
        {0, 0, 0}, {0.63, 0.63, 0.63}, {-0.63, -0.63, 0.63}, {-0.63, 0.63, -0.63}, {0.63, -0.63, -0.63}};
    return hostStar(6, 5, xyz, 0, "MMFF94 OPT");
}

static int stepsOfAJob(void)
{
    MmMolecule* m = methane();
    int out[6], values[5], count = -1, answer = 0;
    if (!m)
        return 1;
    init_FF(m);
    if (setMmKeys(m, "MMFF94 OPT") != 0 || mmSanityCheck(m) != 0 || CompareAndCopyRanges(m) != 0 ||
        generateOrderingInfo(m) != 0 || sortIntoChargeGroups(m, 5) != 0)
        answer = 2;
    /* A box minimization needs a periodic box, which methane has not. */
    else if (mechWrapper(m) != 0 || singlePtCorrection(m) != 0 || doPBCminWrapper(m, 0) != 1 ||
             testConstraints(m, NULL, 0, 1, 0, 0, 0, 0, NULL, NULL) != 0)
        answer = 3;
    /* Only the hydrogen moves with the far end of a C-H bond; the other three are its twins on the carbon. */
    else if (findRHSatoms(m, 1, 0, 1, -1, -1, out) != 0 || out[0] != 1 || out[1] != -1)
        answer = 4;
    else {
        getIdenticalAts(m, 1, values, &count);
        if (count != 3)
            answer = 5;
    }
    /* Once more from the record that the job left, which is then let go. */
    if (!answer && (doMinimize(m) != 0 || destroy_FF(m) != 0))
        answer = 6;
    freeMmMolecule(m);
    return answer;
}

/* CHFClBr and its mirror image: the centre's chirality codes differ. */
static int mirrorImages(void)
{
    static const int elements[5] = {6, 1, 9, 17, 35};
    double xyz[15] = {0, 0, 0, 0.63, 0.63, 0.63, -0.63, -0.63, 0.63, -0.63, 0.63, -0.63, 0.63, -0.63, -0.63};
    MmBondTable* table = mallocBondTable(5, 6, 1.0f);
    int codes[5], mirrored[5], again[5], i, answer = 0;
    const int one = 1, five = 5;
    if (!table)
        return 1;
    for (i = 2; i <= 5 && !answer; ++i)
        answer = add_bondType_(table, &one, &i, &one) != 0;
    for (i = 2; i <= 5 && !answer; ++i)
        answer = add1Bond_(table, &i, &one, &one) != 0;
    if (answer || fingerPrintIsomer(5, table, elements, xyz, codes) != 0)
        answer = 2;
    for (i = 0; i < 5; ++i)
        xyz[3 * i] = -xyz[3 * i];
    fingprint_(&five, table, elements, xyz, mirrored);
    for (i = 0; i < 5; ++i)
        xyz[3 * i] = -xyz[3 * i];
    fingprint_(&five, table, elements, xyz, again);
    if (!answer && (codes[0] == mirrored[0] || codes[0] != again[0]))
        answer = 3;
    freeBondTable(table);
    return answer;
}

/* Ethanol's graph, C-C-O with its hydrogens: one fragment, and an order that is a permutation. */
static int chargeGroups(void)
{
    static const int elements[9] = {6, 6, 8, 1, 1, 1, 1, 1, 1};
    static const int bonds[8][2] = {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}};
    MmBondTable* table = mallocBondTable(9, 6, 1.0f);
    int order[9], inverse[9], fragments = 0, first[9], last[9], groups = 0, groupFirst[9], groupLast[9];
    int groupFragment[9], positionGroup[9], i, answer = 0;
    if (!table)
        return 1;
    for (i = 0; i < 8; ++i)
        add_bondTypeC(table, bonds[i][0], bonds[i][1], 1);
    if (orderAtoms4Groups(table, 9, elements, order, inverse, &fragments, first, last, &groups, groupFirst,
                          groupLast, groupFragment, positionGroup) != 0 ||
        fragments != 1 || groups < 1)
        answer = 2;
    for (i = 0; i < 9 && !answer; ++i)
        if (order[i] < 0 || order[i] > 8 || inverse[order[i]] != i)
            answer = 3;
    freeBondTable(table);
    return answer;
}

/* The UFF bend: the Fourier series that setUFFangPars writes has its minimum at theta0. */
static int uffAngleTerms(void)
{
    const double theta0 = 109.47, t = theta0 * 3.14159265358979323846 / 180, h = 1e-4;
    double coef[5] = {0, 0, 0, 0, 0};
    double slope, curvature;
#define SERIES(a) (coef[1] + coef[2] * cos(a) + coef[3] * cos(2 * (a)) + coef[4] * cos(3 * (a)))
    setUFFangPars(coef, 0, theta0, 100);
    slope = (SERIES(t + h) - SERIES(t - h)) / (2 * h);
    curvature = (SERIES(t + h) - 2 * SERIES(t) + SERIES(t - h)) / (h * h);
#undef SERIES
    if (coef[0] == 0 || !near(slope, 0, 1e-6) || !(curvature > 0))
        return 1;
    return 0;
}

/* E = x0^2 + 2 x1^2, whose Hessian is diag(2, 4). */
static void quadratic(const int* n, const double* x, double* E, double* grad, double* A, const int* IA,
                      const int* JA, const int* calcMode, int* calcStatus, void* context)
{
    (void)n, (void)A, (void)IA, (void)JA, (void)calcMode, (void)context;
    *E = x[0] * x[0] + 2 * x[1] * x[1];
    grad[0] = 2 * x[0], grad[1] = 4 * x[1];
    if (calcStatus)
        *calcStatus = 0;
}

static int differenceProducts(void)
{
    const int two = 2, first = 0;
    const double x[2] = {0.3, -0.2}, g[2] = {0.6, -0.8}, d[2] = {1, 1}, xnorm = 0.36;
    double hd[2] = {0, 0}, xt[2];
    ourhdp_(&two, d, hd, x, g, xt, &first, &xnorm, NULL, quadratic);
    return near(hd[0], 2, 1e-4) && near(hd[1], 4, 1e-4) ? 0 : 1;
}

/* Without a record the routines that need one leave their outputs as they were. */
static int withoutARecord(void)
{
    const int three = 3, zero = 0;
    const double step = 0.5;
    double x[3] = {7, 7, 7}, x0[3] = {1, 2, 3}, p[3] = {1, 1, 1}, E[30], g[3] = {0, 0, 0}, A[9],
           hd[3] = {7, 7, 7};
    double aNorm = -1, aMax = -1, aRms = -1, bNorm = -1, bMax = -1, bRms = -1, h = 0, xt[3];
    int IA[4] = {1, 2, 3, 4}, JA[3] = {1, 2, 3}, status = 0;

    calceg_(&three, x0, E, g, NULL, IA, JA, &zero, &status, NULL);
    calcHD(&three, p, hd, x0, g, NULL);
    numerhdp_(3, p, hd, x0, g, xt, &h, NULL);
    moveatoms_(&three, x, x0, &step, p, NULL);
    moveatoms2_(&three, x, x0, &step, p, NULL);
    tidysymint_(&three, x, NULL);
    copy2a(IA, JA, A, NULL);
    copy2aOLD(IA, JA, A, NULL);
    copy2aNEW(IA, x0, A, NULL);
    copy2aNEW2(IA, x0, A, NULL);
    freeMerckPars(NULL);
    if (x[0] != 7 || hd[0] != 7 || calcPat(&three, x0, A, IA, JA, NULL) != -1 ||
        !isnan(calgdp_(&three, g, p, x0, x, NULL)))
        return 1;
    /* The norms need no record: |(3, 4, 0)| = 5. */
    {
        const double a[3] = {3, 4, 0};
        calc_gnxn_(&three, a, a, &aNorm, &aMax, &aRms, &bNorm, &bMax, &bRms, NULL);
        if (!near(aNorm, 5, 1e-12) || !near(bMax, 5, 1e-12))
            return 2;
    }
    return 0;
}

/* Element codes of type tokens without a dictionary, and spanning trees printed. */
static int tokensAndTrees(void)
{
    static const int elements[2] = {6, 8};
    /* One node: atom 1 without children. */
    int nodes[13] = {1, 0, 0, 0, 0};
    int t1 = 0, t2 = 0, pos = 0;
    if (getPatNum("C", NULL) != 6 || getPatNum("12", NULL) != 12 || getPatNum("NOSUCHWORD", NULL) != 0)
        return 1;
    parseAmberTypes("CT HC", NULL, &t1, &t2, NULL, NULL, &pos);
    if (pos < 0)
        return 2;
    printSMIRC((const MmAtomTreeNode*)nodes, 0, 0, elements, 0);
    printSMIRC2((const MmAtomTreeNode*)nodes, 0, elements, 0);
    return 0;
}

int useTheEngineInternalsInC(void)
{
    int failed;
    if ((failed = stepsOfAJob()))
        return failed;
    if ((failed = mirrorImages()))
        return 100 + failed;
    if ((failed = chargeGroups()))
        return 200 + failed;
    if ((failed = uffAngleTerms()))
        return 300 + failed;
    if ((failed = differenceProducts()))
        return 400 + failed;
    if ((failed = withoutARecord()))
        return 500 + failed;
    if ((failed = tokensAndTrees()))
        return 600 + failed;
    return 0;
}
