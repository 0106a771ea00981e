/* The grid kernels from C99, on the grid of a job's record and on the host's own charges and van der Waals
 * tables. Energies are judged against plain double loops over the pairs, gradients against central
 * differences of the energy, Hessian blocks against central differences of the gradient, the multipole far
 * field against direct Coulomb sums, and the cell classes and near pairs against counts made by hand. Each
 * function answers 0 if every check holds, or the number of the first that failed. */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define WATERS 4
#define ATOMS (3 * WATERS)
#define VALUES (3 * ATOMS)
#define COULOMB 332.0716

/* Four waters within touching cells: the pairs 0-1, 0-2 and 2-3 lie within FARELECT, 1-2 and 1-3 are being
 * switched (and hold no atom pair within VDW2), and 0-3 lies beyond FARELECT2. */
static const double waters[ATOMS][3] = {
    {0, 0, 0},       {0.96, 0, 0},    {-0.24, 0.93, 0}, {3.0, 0.2, 0.1}, {3.5, 1.0, 0.1}, {3.4, -0.6, 0.5},
    {0.3, 3.2, 0.4}, {1.2, 3.4, 0.6}, {-0.2, 3.9, 0.0}, {3.2, 3.4, 2.9}, {3.9, 3.9, 3.2}, {2.6, 3.9, 2.3}};
static const double vdwOn = 2.4, vdwOff = 3.2, elecOn = 3.8, elecOff = 5.0;
static const char gridKeywords[] =
    "MMFF94 SOPT NOSYMTRY PRINTLEV=0 FARMPM=1 VDW=2.4 VDW2=3.2 FARELECT=3.8 FARELECT2=5.0";

/* The host's side of a call: charges that leave each water charged, and two van der Waals types. */
typedef struct Host {
    MmMolecule* m;
    MmForceField* ff;
    double x[VALUES], q[ATOMS];
    int types[ATOMS], typeCount;
    double *rStar, *eps, *tail;
} Host;

static int typePlace(const Host* h, int a, int b)
{
    const int s = h->types[a], t = h->types[b];
    return (s > t ? s : t) + h->typeCount * (s < t ? s : t);
}

/* The record's number of van der Waals types: the first type that its kernels refuse. The tables have room
 * for 64 types, more than the record has. */
static int probeTypeCount(Host* h)
{
    static double none[1], rStar[64 * 64], eps[64 * 64], tail[3 * 64 * 64];
    int type, atom, pairs;
    double Eelec, Evdw;
    for (type = 0; type < 64; ++type) {
        for (atom = 0; atom < ATOMS; ++atom)
            h->types[atom] = type;
        if (EGnb6_12s_e_GridNear_noH(h->ff, &pairs, h->x, h->q, h->types, rStar, eps, tail, 0, &Eelec, &Evdw,
                                     none, h->ff) != 0)
            return type;
    }
    return -1;
}

static void setTypePair(Host* h, int s, int t, double rStar, double eps, const double tail[3])
{
    const int k = (s > t ? s : t) + h->typeCount * (s < t ? s : t);
    h->rStar[k] = rStar, h->eps[k] = eps;
    memcpy(h->tail + 3 * k, tail, 3 * sizeof(double));
}

/* Runs the job of `keywords` on the waters and lays out the host's arrays; 0 when that fails. */
static int hostWaters(Host* h, const char* keywords, const double (*xyz)[3], int count, int withVdw)
{
    static const double tOO[3] = {0.01, 0.3, 0.2}, tOH[3] = {0.02, 0.1, 0.4}, tHH[3] = {0.015, 0.2, 0.1};
    int status = 1, atom;
    memset(h, 0, sizeof *h);
    h->m = ranWaters(count, xyz, keywords, &status);
    h->ff = status == 0 ? getMmForceField(h->m) : NULL;
    for (atom = 0; atom < 3 * count; ++atom) {
        memcpy(h->x + 3 * atom, xyz[atom], sizeof xyz[atom]);
        h->q[atom] = atom % 3 == 0 ? -0.6 : 0.4;
    }
    if (!h->ff || (h->typeCount = probeTypeCount(h)) < 2)
        return 0;
    for (atom = 0; atom < 3 * count; ++atom)
        h->types[atom] = atom % 3 == 0 ? 0 : 1;
    h->rStar = calloc((size_t)h->typeCount * h->typeCount, sizeof(double));
    h->eps = calloc((size_t)h->typeCount * h->typeCount, sizeof(double));
    h->tail = calloc((size_t)3 * h->typeCount * h->typeCount, sizeof(double));
    if (!h->rStar || !h->eps || !h->tail)
        return 0;
    setTypePair(h, 0, 0, 3.0, withVdw ? 0.12 : 0, tOO);
    setTypePair(h, 0, 1, 2.3, withVdw ? 0.05 : 0, tOH);
    setTypePair(h, 1, 1, 2.0, withVdw ? 0.02 : 0, tHH);
    return 1;
}

static void releaseHost(Host* h)
{
    free(h->rStar), free(h->eps), free(h->tail);
    freeMmMolecule(h->m);
}

/* ---- Pair sums by plain loops */

enum VdwForm { NO_VDW, TAILED, UNCUT, REPULSIVE };
enum CoulombForm { SWITCHED, SHIFTED, PLAIN };

typedef struct PairSum {
    double elec, vdw;
    int pairs;
} PairSum;

static double distanceOf(const double* a, const double* b)
{
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                (a[2] - b[2]) * (a[2] - b[2]));
}

static void centreOf(const double* x, int water, double c[3])
{
    int k;
    for (k = 0; k < 3; ++k)
        c[k] = (x[9 * water + k] + x[9 * water + 3 + k] + x[9 * water + 6 + k]) / 3;
}

static double vdwOf(const Host* h, int form, int a, int b, double r)
{
    const int k = typePlace(h, a, b);
    const double eps = h->eps[k], s = h->rStar[k] / r, x = s * s * s * s * s * s;
    const double* t = h->tail + 3 * k;
    if (form == NO_VDW || eps == 0)
        return 0;
    if (form == REPULSIVE)
        return eps * x * (x + x * x / 30);
    if (form == TAILED && r >= vdwOff)
        return 0;
    if (form == TAILED && r > vdwOn) {
        const double D = vdwOff - r;
        return -t[0] * D * D * D * (1 + t[1] * D * (1 + t[2] * D));
    }
    return eps * x * (x - 2 + x * x / 30);
}

/* Over the pairs of waters A < B that `takes` admits (all when NULL). */
static PairSum sumWaterPairs(const Host* h, const double* x, int vdwForm, int coulomb, int (*takes)(int, int))
{
    PairSum sum = {0, 0, 0};
    int A, B, a, b;
    for (A = 0; A < WATERS; ++A)
        for (B = A + 1; B < WATERS; ++B) {
            double cA[3], cB[3], R, S = 1, QA = 0, QB = 0, shift, elec = 0;
            if (takes && !takes(A, B))
                continue;
            centreOf(x, A, cA), centreOf(x, B, cB);
            R = distanceOf(cA, cB);
            if (coulomb == SWITCHED && R > elecOff)
                continue;
            if (coulomb == SWITCHED && R > elecOn) {
                const double V = 2 * (R - (elecOn + elecOff) / 2) / (elecOff - elecOn);
                S = 0.5 - (15 * V - 10 * V * V * V + 3 * V * V * V * V * V) / 16;
            }
            for (a = 0; a < 3; ++a)
                QA += h->q[3 * A + a], QB += h->q[3 * B + a];
            shift = coulomb == PLAIN ? 0 : COULOMB * QA * QB / (9 * elecOff);
            for (a = 3 * A; a < 3 * A + 3; ++a)
                for (b = 3 * B; b < 3 * B + 3; ++b) {
                    const double r = distanceOf(x + 3 * a, x + 3 * b) + 1e-16;
                    elec += COULOMB * h->q[a] * h->q[b] / r - shift;
                    sum.vdw += vdwOf(h, vdwForm, a, b, r);
                    ++sum.pairs;
                }
            sum.elec += S * elec;
        }
    return sum;
}

static int sameSum(PairSum got, PairSum expected)
{
    return got.pairs == expected.pairs && near(got.elec, expected.elec, 1e-10 * (1 + fabs(expected.elec))) &&
           near(got.vdw, expected.vdw, 1e-10 * (1 + fabs(expected.vdw)));
}

/* ---- Differences */

typedef struct Kernel Kernel;
struct Kernel {
    /* Energy and, with g, gradient; with diag also the Hessian: diagonal blocks, group blocks and, with H,
     * the record's blocks. Answers the status. */
    int (*evaluate)(const Kernel* k, const double* x, double* E, double* g, double* diag, double* groupBlocks,
                    double* H);
    const Host* host;
    int selector;
};

static double energyAt(const void* context, const double* x)
{
    const Kernel* k = context;
    double E = NAN;
    return k->evaluate(k, x, &E, NULL, NULL, NULL, NULL) == 0 ? E : NAN;
}

/* The gradient against central differences of the energy. */
static int gradientHolds(const Kernel* k, const double* x)
{
    const double h = 1e-5;
    double g[VALUES] = {0}, moved[VALUES], E;
    if (k->evaluate(k, x, &E, g, NULL, NULL, NULL) != 0 || !near(E, energyAt(k, x), 1e-12 * (1 + fabs(E))))
        return 0;
    return matchesCentralDifferences(VALUES, x, g, h, 1e-6, energyAt, k, moved);
}

/* The Hessian column of coordinate i by central differences of the gradient. */
static int hessianColumn(const Kernel* k, const double* x, int i, double column[VALUES])
{
    const double h = 1e-5;
    double moved[VALUES], up[VALUES] = {0}, down[VALUES] = {0}, E;
    int j;
    memcpy(moved, x, sizeof moved);
    moved[i] += h;
    if (k->evaluate(k, moved, &E, up, NULL, NULL, NULL) != 0)
        return 0;
    moved[i] -= 2 * h;
    if (k->evaluate(k, moved, &E, down, NULL, NULL, NULL) != 0)
        return 0;
    for (j = 0; j < VALUES; ++j)
        column[j] = (up[j] - down[j]) / (2 * h);
    return 1;
}

/* Whether two waters' centres lie within FARELECT, where the pairs between them have blocks of their own. */
static int withinFarElect(const double* x, int A, int B)
{
    double cA[3], cB[3];
    centreOf(x, A, cA), centreOf(x, B, cB);
    return distanceOf(cA, cB) <= elecOn;
}

static int blockHolds(double value, double difference)
{
    return near(value, difference, 1e-5 * (1 + fabs(difference)));
}

/* The diagonal blocks, the blocks within each water (three an entry: atoms 0-1, 0-2, 1-2) and, with the
 * record's map, the blocks between waters, against differences of the gradient. */
static int hessianHolds(const Kernel* k, const double* x, int mapped)
{
    static const int upper[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    const int blocks = mapped ? getMmHessBlockCount(k->host->ff) : 0;
    double diag[6 * ATOMS] = {0}, inner[9 * 3 * WATERS] = {0}, g[VALUES] = {0}, E, column[VALUES];
    double* H = mapped ? calloc((size_t)9 * (ATOMS + blocks), sizeof *H) : NULL;
    int holds = blocks >= 0 && (!mapped || H), a, b, alpha, beta, v, mappedPairs = 0;
    if (holds && k->evaluate(k, x, &E, g, diag, inner, H) != 0)
        holds = 0;
    for (a = 0; a < ATOMS && holds; ++a)
        for (alpha = 0; alpha < 3 && holds; ++alpha) {
            if (!hessianColumn(k, x, 3 * a + alpha, column))
                holds = 0;
            for (v = 0; v < 6 && holds; ++v)
                if (upper[v][0] == alpha) {
                    double value = diag[6 * a + v];
                    if (mapped)
                        value += H[9 * a + 3 * alpha + upper[v][1]];
                    holds = blockHolds(value, column[3 * a + upper[v][1]]);
                }
            for (b = a + 1; b < ATOMS && holds; ++b) {
                const int place = getMmHessBlockOf(k->host->ff, a, b);
                for (beta = 0; beta < 3 && holds; ++beta) {
                    if (b / 3 == a / 3) {
                        const int pair = a % 3 == 0 ? b % 3 - 1 : 2;
                        holds = blockHolds(inner[9 * (3 * (a / 3) + pair) + 3 * alpha + beta],
                                           column[3 * b + beta]);
                    } else if (mapped && place >= 0 && withinFarElect(x, a / 3, b / 3)) {
                        holds = blockHolds(H[9 * (ATOMS + place) + 3 * alpha + beta], column[3 * b + beta]);
                        mappedPairs += alpha == 0 && beta == 0;
                    }
                }
            }
        }
    free(H);
    return holds && (!mapped || mappedPairs > 0);
}

static const int groupStarts[WATERS] = {0, 3, 6, 9};

static int nearKernel(const Kernel* k, const double* x, double* E, double* g, double* diag,
                      double* groupBlocks, double* H)
{
    const Host* h = k->host;
    double Evdw = NAN;
    int pairs = 0;
    const int status = EGnb6_12s_e_GridNear(h->ff, &pairs, x, h->q, h->types, h->rStar, h->eps, h->tail,
                                            g != NULL, diag != NULL, H != NULL, 1, E, &Evdw, g, H, diag,
                                            groupBlocks, groupStarts, h->ff);
    *E += Evdw;
    return status;
}

static int listKernel(const Kernel* k, const double* x, double* E, double* g, double* diag,
                      double* groupBlocks, double* H)
{
    const Host* h = k->host;
    double Evdw = NAN, shares[2 * ATOMS] = {0};
    int pairs = 0;
    const int status = EGnb6_12s_e_GridPairList(k->selector, &pairs, x, h->q, h->types, h->rStar, h->eps,
                                                h->tail, g != NULL, diag != NULL, 1, 1, E, &Evdw, g, H, diag,
                                                groupBlocks, groupStarts, shares, h->ff);
    *E += Evdw;
    return status;
}

static int repulsionKernel(const Kernel* k, const double* x, double* E, double* g, double* diag,
                           double* groupBlocks, double* H)
{
    const Host* h = k->host;
    double Evdw = NAN, shares[2 * ATOMS] = {0};
    int pairs = 0;
    const int status = EGnb12s_e_GridPairList_noH(0, &pairs, x, h->q, h->types, h->rStar, h->eps, g != NULL,
                                                  E, &Evdw, g, shares, h->ff);
    (void)diag, (void)groupBlocks, (void)H;
    *E += Evdw;
    return status;
}

static int touches(const Host* h, int A, int B, double factor)
{
    int a, b;
    for (a = 3 * A; a < 3 * A + 3; ++a)
        for (b = 3 * B; b < 3 * B + 3; ++b)
            if (distanceOf(h->x + 3 * a, h->x + 3 * b) + 1e-16 <= factor * h->rStar[typePlace(h, a, b)])
                return 1;
    return 0;
}

static const Host* touchHost;
static const double touchFactor = 0.9;
static int isTouchPair(int A, int B)
{
    return touches(touchHost, A, B, touchFactor);
}

/* The near pairs of groups over the whole grid, with each form; the list that the sorting pass makes and
 * the kernels that walk it, by touch mark; their shares, gradients and Hessian blocks. */
int sumTheNearCellsInC(void)
{
    Host host, bare;
    Kernel near6_12s = {nearKernel, &host, 0}, listed = {listKernel, &host, 0},
           repelled = {repulsionKernel, &host, 0}, bareNear = {nearKernel, &bare, 0};
    double Ee = NAN, Ev = NAN, shares[2 * ATOMS] = {0}, shareSum = 0, diag[6 * ATOMS];
    PairSum got, sum[3];
    int answer = 0, pairs = -1, selector, atom;

    if (!hostWaters(&host, gridKeywords, waters, WATERS, 1) ||
        !hostWaters(&bare, gridKeywords, waters, WATERS, 0))
        answer = 1;
    touchHost = &host;
    /* The job's own near class: two waters in touching cells, too far apart to touch. With the record's
     * charges and no van der Waals terms, the list's pairs give the electrostatic energy of the record's own
     * evaluation, E[10]. */
    if (answer == 0) {
        static const double apart[6][3] = {{0, 0, 0},       {0.96, 0, 0},     {-0.24, 0.93, 0},
                                           {5.5, 0.3, 0.2}, {6.46, 0.3, 0.2}, {5.26, 1.23, 0.2}};
        Host two;
        double charges[6], variables[18], E[30], gradient[18];
        int n = 18, calcMode = 1, calcStatus = 0;
        if (!hostWaters(&two,
                        "MMFF94 SOPT NOSYMTRY PRINTLEV=0 FARMPM=1 VDW=4 VDW2=4.5 FARELECT=6 FARELECT2=8",
                        apart, 2, 0) ||
            calcCoord(two.ff, two.x) < 0)
            answer = 1;
        for (atom = 0; atom < 6 && answer == 0; ++atom)
            getMmAtomProp(two.m, MM_ATOM_PARTIAL_CHARGE, atom, charges + atom);
        if (answer == 0) {
            catm2intcrd(two.ff, two.x, variables);
            calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, two.ff);
        }
        if (answer == 0 &&
            (EGnb6_12s_e_GridPairList(1, &pairs, two.x, charges, two.types, two.rStar, two.eps, two.tail, 0,
                                      0, 0, 0, &Ee, &Ev, NULL, NULL, NULL, NULL, NULL, shares, two.ff) != 0 ||
             calcStatus != 0 || pairs != 9 || !near(Ee, E[10], 1e-8) || Ev != 0 || E[10] == 0))
            answer = 1;
        memset(shares, 0, sizeof shares);
        releaseHost(&two);
    }
    /* Switched and shifted Coulomb with the tailed van der Waals, and with the 6-12 form at any distance. */
    if (answer == 0 && (EGnb6_12s_e_GridNear_noH(host.ff, &pairs, host.x, host.q, host.types, host.rStar,
                                                 host.eps, host.tail, 0, &Ee, &Ev, NULL, host.ff) != 0 ||
                        (got.elec = Ee, got.vdw = Ev, got.pairs = pairs,
                         !sameSum(got, sumWaterPairs(&host, host.x, TAILED, SWITCHED, NULL))) ||
                        got.pairs != 5 * 9))
        answer = 2;
    else if (answer == 0 &&
             (EGnb6_12_e_GridNear(host.ff, &pairs, host.x, host.q, host.types, host.rStar, host.eps, 0, 0, 0,
                                  0, &Ee, &Ev, NULL, NULL, NULL, NULL, NULL, host.ff) != 0 ||
              (got.elec = Ee, got.vdw = Ev, got.pairs = pairs,
               !sameSum(got, sumWaterPairs(&host, host.x, UNCUT, SWITCHED, NULL)))))
        answer = 3;
    else if (answer == 0 && (!gradientHolds(&near6_12s, host.x) || !hessianHolds(&bareNear, bare.x, 0) ||
                             !hessianHolds(&near6_12s, host.x, 0)))
        answer = 4;
    /* The sorting pass: plain Coulomb and the 6-12 form over every near pair; it leaves the list. */
    if (answer == 0 && (EGnb6_12s_e_GridNear_sort(touchFactor, host.ff, &pairs, host.x, host.q, host.types,
                                                  host.rStar, host.eps, 0, 1, &Ee, &Ev, NULL, host.ff) != 0 ||
                        (got.elec = Ee, got.vdw = Ev, got.pairs = pairs,
                         !sameSum(got, sumWaterPairs(&host, host.x, UNCUT, PLAIN, NULL))) ||
                        pairs != 6 * 9))
        answer = 5;
    /* Selector 0 takes every listed pair, 1 those that do not touch and 2 those that do. */
    for (selector = 0; selector < 3 && answer == 0; ++selector) {
        if (EGnb6_12s_e_GridPairList(selector, &pairs, host.x, host.q, host.types, host.rStar, host.eps,
                                     host.tail, 0, 0, 0, 0, &Ee, &Ev, NULL, NULL, NULL, NULL, NULL, shares,
                                     host.ff) != 0)
            answer = 6;
        sum[selector].elec = Ee, sum[selector].vdw = Ev, sum[selector].pairs = pairs;
    }
    for (atom = 0; atom < 2 * ATOMS; ++atom)
        shareSum += shares[atom];
    if (answer == 0 &&
        (!sameSum(sum[0], sumWaterPairs(&host, host.x, TAILED, SWITCHED, NULL)) ||
         !sameSum(sum[2], sumWaterPairs(&host, host.x, TAILED, SWITCHED, isTouchPair)) || sum[2].pairs == 0 ||
         sum[1].pairs == 0 || sum[1].pairs + sum[2].pairs != sum[0].pairs ||
         !near(sum[1].elec + sum[2].elec, sum[0].elec, 1e-10) ||
         !near(shareSum, sum[0].elec + sum[0].vdw + sum[1].elec + sum[1].vdw + sum[2].elec + sum[2].vdw,
               1e-9)))
        answer = 7;
    else if (answer == 0 &&
             (EGnb6_12s_e_GridPairList_noH(0, &pairs, host.x, host.q, host.types, host.rStar, host.eps,
                                           host.tail, 0, &Ee, &Ev, NULL, host.ff) != 0 ||
              (got.elec = Ee, got.vdw = Ev, got.pairs = pairs, !sameSum(got, sum[0]))))
        answer = 8;
    /* Never switched: shifted Coulomb and the repulsion alone, over every listed pair. */
    else if (answer == 0 && (repelled.evaluate(&repelled, host.x, &Ee, NULL, NULL, NULL, NULL) != 0 ||
                             !near(Ee,
                                   sumWaterPairs(&host, host.x, REPULSIVE, SHIFTED, NULL).elec +
                                       sumWaterPairs(&host, host.x, REPULSIVE, SHIFTED, NULL).vdw,
                                   1e-9) ||
                             !gradientHolds(&repelled, host.x) || !gradientHolds(&listed, host.x) ||
                             !hessianHolds(&listed, host.x, 0)))
        answer = 9;
    /* A group placed at -1 has no blocks, and the others keep theirs: water 1 is being switched. */
    if (answer == 0) {
        static const int starts[WATERS] = {0, 3, 6, 9}, withoutWater1[WATERS] = {0, -1, 3, 6};
        double g[VALUES] = {0}, inner[9 * 12] = {0}, fewer[9 * 9] = {0}, diagonal[6 * ATOMS] = {0};
        int block, switched;
        if (EGnb6_12s_e_GridNear(bare.ff, &pairs, bare.x, bare.q, bare.types, bare.rStar, bare.eps, bare.tail,
                                 1, 1, 0, 1, &Ee, &Ev, g, NULL, diagonal, inner, starts, bare.ff) != 0 ||
            EGnb6_12s_e_GridNear(bare.ff, &pairs, bare.x, bare.q, bare.types, bare.rStar, bare.eps, bare.tail,
                                 1, 1, 0, 1, &Ee, &Ev, g, NULL, diagonal, fewer, withoutWater1, bare.ff) != 0)
            answer = 10;
        for (block = 0; block < 9 * 9 && answer == 0; ++block)
            if (fewer[block] != inner[block < 27 ? block : block + 27])
                answer = 10;
        for (block = 27, switched = 0; block < 54; ++block)
            switched |= inner[block] != 0;
        if (!switched)
            answer = 10;
    }
    /* The record's block Hessian holds the blocks between the waters that lie within FARELECT. */
    if (answer == 0 &&
        (getMatoms(host.ff) != 0 || formHessMap(host.ff) != 0 || !hessianHolds(&near6_12s, host.x, 1)))
        answer = 11;
    /* Refused: another record's grid, a type beyond the record's, a Hessian without its diagonal blocks. */
    if (answer == 0) {
        int types[ATOMS];
        memcpy(types, host.types, sizeof types);
        types[5] = host.typeCount;
        if (EGnb6_12s_e_GridNear_noH(bare.ff, &pairs, host.x, host.q, host.types, host.rStar, host.eps,
                                     host.tail, 0, &Ee, &Ev, NULL, host.ff) != 1 ||
            EGnb6_12s_e_GridNear_noH(host.ff, &pairs, host.x, host.q, types, host.rStar, host.eps, host.tail,
                                     0, &Ee, &Ev, NULL, host.ff) != 1 ||
            EGnb6_12s_e_GridNear(host.ff, &pairs, host.x, host.q, host.types, host.rStar, host.eps, host.tail,
                                 1, 1, 0, 0, &Ee, &Ev, diag, NULL, NULL, NULL, NULL, host.ff) != 1)
            answer = 12;
    }
    releaseHost(&host);
    releaseHost(&bare);
    return answer;
}

/* ---- One cell against others */

static const int groupFirst[WATERS] = {0, 3, 6, 9}, groupLast[WATERS] = {2, 5, 8, 11};

typedef struct Cells {
    Kernel kernel;
    int heads[WATERS], count;
} Cells;

/* Every cell against every cell, itself too, so that each pair of waters is met from both of its cells. */
static int cellsKernel(const Kernel* k, const double* x, double* E, double* g, double* diag,
                       double* groupBlocks, double* H)
{
    const Cells* cells = (const Cells*)k;
    const Host* h = k->host;
    double shares[2 * ATOMS] = {0};
    int cell, status = 0;
    (void)H;
    *E = 0;
    for (cell = 0; cell < cells->count && status == 0; ++cell) {
        double Ee = NAN, Ev = NAN;
        int pairs;
        status = diag ? EGnb6_12s_e_GridPair(h->ff, cells->heads[cell], cells->heads, cells->count, &pairs, x,
                                             h->q, h->types, h->rStar, h->eps, h->tail, 1, 1, 0, 1, &Ee, &Ev,
                                             g, NULL, diag, groupBlocks, groupStarts, shares, h->ff)
                      : EGnb6_12s_e_GridPair_noH(h->ff, cells->heads[cell], cells->heads, cells->count,
                                                 &pairs, x, h->q, h->types, h->rStar, h->eps, h->tail,
                                                 g != NULL, &Ee, &Ev, g, h->ff);
        *E += Ee + Ev;
    }
    return status;
}

/* The buffered 14-7 form with the tail, ending at VDW2. */
static double buffered14_7(const Host* h, int a, int b, double r)
{
    const int k = typePlace(h, a, b);
    const double R = h->rStar[k], eps = h->eps[k], R7 = pow(R, 7);
    const double* t = h->tail + 3 * k;
    if (r >= vdwOff)
        return 0;
    if (r > vdwOn) {
        const double D = vdwOff - r;
        return -t[0] * D * D * D * (1 + t[1] * D * (1 + t[2] * D));
    }
    return 1.605781476 * eps * pow(R / (r + 0.07 * R), 7) * (1.12 * R7 / (pow(r, 7) + 0.12 * R7) - 2);
}

typedef struct Direct {
    Kernel kernel;
    int heads[WATERS], count;
    MmPairList* excluded;
} Direct;

static int directKernel(const Kernel* k, const double* x, double* E, double* g, double* diag,
                        double* groupBlocks, double* H)
{
    const Direct* direct = (const Direct*)k;
    const Host* h = k->host;
    double Ee = 0, Ev = 0;
    int cell, pairs = 0, counted;
    (void)diag, (void)groupBlocks, (void)H;
    for (cell = 0; cell < direct->count; ++cell) {
        counted = P2P(h->ff, direct->heads[cell], direct->heads, direct->count, direct->excluded, x, h->q,
                      h->types, h->rStar, h->eps, h->tail, g != NULL, 0, &Ee, &Ev, g, NULL, h->ff);
        if (counted < 0)
            return 1;
        pairs += counted;
    }
    *E = Ee + Ev;
    return pairs == 12 * 9 ? 0 : 1;
}

static int compareInts(const void* a, const void* b)
{
    return *(const int*)a - *(const int*)b;
}

/* The grid sorted anew in cells of 2 A, where each water has a cell of its own: the tree's leaves, each cell
 * against the others by the cell kernels, the direct sums, and the edge cases of empty cells. */
int walkCellsAgainstCellsInC(void)
{
    Host host;
    Cells cells = {{cellsKernel, &host, 0}, {0}, 0};
    Direct direct = {{directKernel, &host, 0}, {0}, 0, NULL};
    double Ee, Ev, g[VALUES], shares[2 * ATOMS] = {0}, elecShares[ATOMS] = {0}, total[3] = {0}, shareSum = 0,
                                         expectedElec = 0, expectedVdw = 0;
    int answer = 0, finest = -1, level, count = 0, cell, pairs, total2 = 0, a, b;

    if (!hostWaters(&host, gridKeywords, waters, WATERS, 1) ||
        setupSortGrid(host.ff, WATERS, groupFirst, groupLast, ATOMS, host.x, 2, NULL, 1, 0) != 0)
        answer = 1;
    for (level = 1; level < 16 && answer == 0 && finest < 0; ++level)
        if (allLeafs(0, level, 0, host.ff, cells.heads, &count, WATERS) >= 0)
            finest = level;
    memcpy(direct.heads, cells.heads, sizeof cells.heads);
    cells.count = direct.count = count;
    qsort(direct.heads, (size_t)count, sizeof(int), compareInts);
    if (answer == 0 && (finest < 0 || count != WATERS || direct.heads[0] != 0 || direct.heads[3] != 3))
        answer = 2;
    /* A list with room for one leaf less says it is full. */
    count = 0;
    if (answer == 0 &&
        (allLeafs(0, finest, 0, host.ff, direct.heads, &count, WATERS - 1) != 1 || count != 3 ||
         allLeafs(finest, finest, 0, host.ff, direct.heads, &count, WATERS) != -1))
        answer = 3;
    memcpy(direct.heads, cells.heads, sizeof cells.heads);
    /* Each pair of waters is met twice; the shares add up to what the calls answered. */
    for (cell = 0; cell < WATERS && answer == 0; ++cell) {
        if (EGnb6_12s_e_GridPair(host.ff, cells.heads[cell], cells.heads, WATERS, &pairs, host.x, host.q,
                                 host.types, host.rStar, host.eps, host.tail, 0, 0, 0, 0, &Ee, &Ev, NULL,
                                 NULL, NULL, NULL, NULL, shares, host.ff) != 0)
            answer = 4;
        total[0] += Ee + Ev, total2 += pairs;
        if (EGnb_e_GridPair(host.ff, cells.heads[cell], cells.heads, WATERS, &pairs, host.x, host.q, 0, 0, 0,
                            0, &Ee, NULL, NULL, NULL, NULL, NULL, elecShares, host.ff) != 0)
            answer = 4;
        total[1] += Ee;
        if (EGnb_e_GridPair_noH(host.ff, cells.heads[cell], cells.heads, WATERS, &pairs, host.x, host.q, 0,
                                &Ee, NULL, host.ff) != 0 ||
            EGnb_e_GridPair_noH_partE(host.ff, cells.heads[cell], cells.heads, WATERS, &pairs, host.x, host.q,
                                      0, &Ev, NULL, elecShares, host.ff) != 0 ||
            Ee != Ev)
            answer = 4;
        total[2] += Ee;
    }
    for (a = 0; a < 2 * ATOMS; ++a)
        shareSum += shares[a];
    if (answer == 0) {
        const PairSum all = sumWaterPairs(&host, host.x, TAILED, SWITCHED, NULL);
        double elecShareSum = 0;
        for (a = 0; a < ATOMS; ++a)
            elecShareSum += elecShares[a];
        if (total2 != 2 * all.pairs || !near(total[0], 2 * (all.elec + all.vdw), 1e-9) ||
            !near(shareSum, total[0], 1e-9) || !near(total[1], 2 * all.elec, 1e-9) ||
            !near(total[2], total[1], 1e-12) || !near(elecShareSum, total[1] + total[2], 1e-9))
            answer = 5;
    }
    if (answer == 0 && (!gradientHolds(&cells.kernel, host.x) || !hessianHolds(&cells.kernel, host.x, 0)))
        answer = 6;
    /* An empty own cell leaves the energies; no other cells clear them. */
    Ee = Ev = 7;
    if (answer == 0 &&
        (EGnb6_12s_e_GridPair_noH(host.ff, -1, cells.heads, WATERS, &pairs, host.x, host.q, host.types,
                                  host.rStar, host.eps, host.tail, 0, &Ee, &Ev, NULL, host.ff) != 0 ||
         pairs != 0 || Ee != 7 || Ev != 7 ||
         EGnb6_12s_e_GridPair_noH(host.ff, 0, NULL, 0, &pairs, host.x, host.q, host.types, host.rStar,
                                  host.eps, host.tail, 0, &Ee, &Ev, NULL, host.ff) != 0 ||
         pairs != 0 || Ee != 0 || Ev != 0 ||
         EGnb6_12s_e_GridPair_noH(host.ff, ATOMS, cells.heads, WATERS, &pairs, host.x, host.q, host.types,
                                  host.rStar, host.eps, host.tail, 0, &Ee, &Ev, NULL, host.ff) != 1 ||
         EGnb6_12s_e_GridPair_noH(host.ff, 0, cells.heads, -1, &pairs, host.x, host.q, host.types, host.rStar,
                                  host.eps, host.tail, 0, &Ee, &Ev, NULL, host.ff) != 1))
        answer = 7;
    /* Direct sums between the waters, each pair met from both of its cells. */
    direct.excluded = mallocPairList(ATOMS, 16);
    for (a = 0; a < WATERS && direct.excluded; ++a)
        addPair(direct.excluded, 3 * a, 3 * a + 1), addPair(direct.excluded, 3 * a, 3 * a + 2),
            addPair(direct.excluded, 3 * a + 1, 3 * a + 2);
    for (a = 0; a < ATOMS; ++a)
        for (b = a + 1; b < ATOMS; ++b)
            if (a / 3 != b / 3) {
                const double r = distanceOf(host.x + 3 * a, host.x + 3 * b) + 1e-16;
                expectedElec += COULOMB * host.q[a] * host.q[b] / r;
                expectedVdw += buffered14_7(&host, a, b, r);
            }
    memset(g, 0, sizeof g);
    Ee = Ev = 0;
    if (answer == 0 &&
        (!direct.excluded || directKernel(&direct.kernel, host.x, &Ee, NULL, NULL, NULL, NULL) != 0 ||
         !near(Ee, expectedElec + expectedVdw, 1e-9) || !gradientHolds(&direct.kernel, host.x) ||
         P2P(host.ff, 0, cells.heads, WATERS, NULL, host.x, host.q, host.types, host.rStar, host.eps,
             host.tail, 0, 0, &Ee, &Ev, NULL, NULL, host.ff) != -1))
        answer = 8;
    releasePairList(direct.excluded);
    releaseHost(&host);
    return answer;
}

/* ---- The multipole far field */

/* Two waters 100 A apart: the expansion of the second about its centre, built by the host from single
 * charges, turned into a local expansion at the first, gives half the Coulomb energy between them, and the
 * whole gradient and diagonal blocks on the first, as direct sums do. */
int expandTheFarFieldInC(void)
{
    static const double apart[6][3] = {{0, 0, 0},   {0.96, 0, 0},   {-0.24, 0.93, 0},
                                       {100, 0, 0}, {100.96, 0, 0}, {99.76, 0.93, 0}};
    static const int first[2] = {0, 3}, last[2] = {2, 5};
    Host host;
    double unit[72] = {1}, single[72], multipole[72] = {0}, local[72], cA[3], cB[3], shift[3], E = 0,
           g[18] = {0}, diag[36] = {0}, expectedE = 0, expectedG[18] = {0}, expectedDiag[36] = {0};
    int answer = 0, a, b, k, v, heads[2] = {-1, -1}, count = 0;
    static const int upper[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

    if (!hostWaters(&host, "MMFF94 SOPT NOSYMTRY PRINTLEV=0 FARMPM=3", apart, 2, 1) ||
        setupSortGrid(host.ff, 2, first, last, 6, host.x, 4, NULL, 1, 0) != 0)
        answer = 1;
    centreOf(host.x, 0, cA), centreOf(host.x, 1, cB);
    for (b = 3; b < 6 && answer == 0; ++b) {
        for (k = 0; k < 3; ++k)
            shift[k] = cB[k] - host.x[3 * b + k];
        if (M2M(unit, single, shift) != 0)
            answer = 2;
        for (k = 0; k < 72; ++k)
            multipole[k] += host.q[b] * single[k];
    }
    for (k = 0; k < 3; ++k)
        shift[k] = cA[k] - cB[k];
    for (a = 0; a < 3; ++a)
        for (b = 3; b < 6; ++b) {
            double d[3], r;
            for (k = 0; k < 3; ++k)
                d[k] = host.x[3 * a + k] - host.x[3 * b + k];
            r = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            expectedE += 0.5 * COULOMB * host.q[a] * host.q[b] / r;
            for (k = 0; k < 3; ++k)
                expectedG[3 * a + k] -= COULOMB * host.q[a] * host.q[b] * d[k] / (r * r * r);
            for (v = 0; v < 6; ++v) {
                const int i = upper[v][0], j = upper[v][1];
                expectedDiag[6 * a + v] +=
                    COULOMB * host.q[a] * host.q[b] * (3 * d[i] * d[j] / pow(r, 5) - (i == j) / (r * r * r));
            }
        }
    /* The first water, alone in its cell, is that cell's head. */
    if (answer == 0 && (M2L(multipole, local, shift) != 0 ||
                        L2P(host.ff, 0, cA, local, host.x, host.q, 1, 1, &E, g, diag) != 0 ||
                        !near(E, expectedE, 1e-10 * fabs(expectedE))))
        answer = 4;
    for (k = 0; k < 18 && answer == 0; ++k)
        if (!near(g[k], expectedG[k], 1e-9 * (1e-3 + fabs(expectedG[k]))))
            answer = 5;
    for (k = 0; k < 36 && answer == 0; ++k)
        if (!near(diag[k], expectedDiag[k], 1e-9 * (1e-4 + fabs(expectedDiag[k]))))
            answer = 6;
    /* An empty cell adds nothing; the expansion of the grid's own charges, or of none; a grid without its
     * tree has neither expansions nor leaves. */
    if (answer == 0 &&
        (L2P(host.ff, -1, cA, local, host.x, host.q, 1, 1, &E, g, diag) != 0 ||
         !near(E, expectedE, 1e-10 * fabs(E)) || generateMultipoles(host.ff, host.x, host.q) != 0 ||
         generateMultipoles(host.ff, host.x, NULL) != 0 ||
         L2P(host.ff, 6, cA, local, host.x, host.q, 0, 0, &E, NULL, NULL) != 1))
        answer = 7;
    if (answer == 0 && (setupSortGrid(host.ff, 2, first, last, 6, host.x, 4, NULL, 0, 0) != 0 ||
                        generateMultipoles(host.ff, host.x, host.q) != 1 ||
                        allLeafs(0, 1, 0, host.ff, heads, &count, 2) != -1))
        answer = 8;
    releaseHost(&host);
    return answer;
}

/* ---- Classes of cells and the near pairs of a grid */

/* The class that the rules give an offset: 'a', 'b', 'c', or 0 when not listed. */
static char classOf(int x, int y, int z, double w, double vdw2, double farElect, double farElect2)
{
    const int o[3] = {abs(x), abs(y), abs(z)};
    double gap = 0;
    int k;
    if (o[0] <= 1 && o[1] <= 1 && o[2] <= 1)
        return 0;
    for (k = 0; k < 3; ++k)
        gap += o[k] > 1 ? (o[k] - 1) * w * (o[k] - 1) * w : 0;
    gap = sqrt(gap);
    if (!(gap < (farElect2 > 0 ? farElect2 : farElect)))
        return 0;
    if (farElect2 <= 0)
        return 'b';
    return gap > farElect ? 'c' : vdw2 <= 0 || gap > vdw2 ? 'b' : 'a';
}

/* Whether each list holds every offset of half of space of its class once, and nothing else. */
static int listsHold(const int* lists[3], const int counts[3], double w, double vdw2, double farElect,
                     double farElect2, int reach)
{
    static const char marks[3] = {'a', 'b', 'c'};
    int expected[3] = {0, 0, 0}, x, y, z, list, e, f;
    for (z = 0; z <= reach; ++z)
        for (y = -reach; y <= reach; ++y)
            for (x = -reach; x <= reach; ++x) {
                const char mark = classOf(x, y, z, w, vdw2, farElect, farElect2);
                const int half = z > 0 || (z == 0 && y > 0) || (z == 0 && y == 0 && x > 0);
                for (list = 0; list < 3 && half; ++list)
                    expected[list] += mark == marks[list];
            }
    for (list = 0; list < 3; ++list) {
        if (counts[list] != expected[list])
            return 0;
        for (e = 0; e < counts[list]; ++e) {
            const int* o = lists[list] + 3 * e;
            const int half = o[2] > 0 || (o[2] == 0 && o[1] > 0) || (o[2] == 0 && o[1] == 0 && o[0] > 0);
            if (!half || classOf(o[0], o[1], o[2], w, vdw2, farElect, farElect2) != marks[list])
                return 0;
            for (f = 0; f < e; ++f)
                if (!memcmp(o, lists[list] + 3 * f, 3 * sizeof(int)))
                    return 0;
        }
    }
    return 1;
}

static int listed(const int* list, int count, int x, int y, int z)
{
    int e;
    for (e = 0; e < count; ++e)
        if (list[3 * e] == x && list[3 * e + 1] == y && list[3 * e + 2] == z)
            return 1;
    return 0;
}

/* With cells of 4 A, VDW2 9.5, FARELECT 12 and FARELECT2 16: every class against the rules applied to each
 * offset, and the offsets that the rules name. Then the near pairs of a grid of single atoms, where all lie
 * in touching cells, against the pairs of atoms of different waters. */
int classifyCellsInC(void)
{
    enum { room = 3 * 13 * 13 * 13 };
    static int a[room], b[room], c[room];
    const int* lists[3] = {a, b, c};
    int counts[3] = {-1, -1, -1}, answer = 0;
    Host host = {0};
    MmPairList *oldNear = mallocPairList(ATOMS, 8), *leftNear = mallocPairList(ATOMS, 8),
               *newNear = mallocPairList(ATOMS, 64);

    if (genNearRange(counts, a, counts + 1, b, counts + 2, c, 4, 9.5, 12, 16, 0) != 0 ||
        !listsHold(lists, counts, 4, 9.5, 12, 16, 6) || !listed(a, counts[0], 2, 0, 0) ||
        !listed(b, counts[1], 4, 0, 0) || listed(c, counts[2], 5, 0, 0) || listed(b, counts[1], 5, 0, 0))
        answer = 1;
    /* Without FARELECT2 the offsets within FARELECT of up to two cells are all 'b'. */
    else if (genNearRange(counts, a, counts + 1, b, counts + 2, c, 4, 9.5, 12, 0, 0) != 0 ||
             !listsHold(lists, counts, 4, 9.5, 12, 0, 2) || counts[1] != 49)
        answer = 2;
    else if (genNearRange(counts, a, counts + 1, NULL, counts + 2, c, 4, 9.5, 12, 16, 0) != 0 ||
             counts[0] != 0 || counts[2] != 0 ||
             genNearRange(counts, a, counts + 1, b, counts + 2, c, 4, 9.5, 12, 1000, 0) != 1 ||
             genNearRange(NULL, a, NULL, b, NULL, c, 0, 9.5, 12, 16, 0) != 1)
        answer = 3;

    if (answer == 0 && (!hostWaters(&host, gridKeywords, waters, WATERS, 1) || !oldNear || !leftNear ||
                        !newNear || setupSortGrid(host.ff, 0, NULL, NULL, ATOMS, host.x, 4, NULL, 0, 0) != 0))
        answer = 4;
    else if (answer == 0) {
        /* 66 pairs of atoms less the three within each water. */
        addPair(oldNear, 0, 1), addPair(oldNear, 0, 3), addPair(oldNear, 2, 11);
        if (resortGridPairs(ATOMS, oldNear, leftNear, newNear, host.ff, host.ff) != 54 ||
            pairListSize(leftNear) != 1 || !isPair(leftNear, 0, 1) || pairListSize(newNear) != 52 ||
            isPair(newNear, 0, 3) || !isPair(newNear, 5, 6) || isPair(newNear, 3, 4))
            answer = 5;
        else if (resortGridPairs(3, oldNear, leftNear, newNear, host.ff, host.ff) != 27 ||
                 resortGridPairs(ATOMS + 1, oldNear, leftNear, newNear, host.ff, host.ff) != -1 ||
                 resortGridPairs(ATOMS, oldNear, oldNear, newNear, host.ff, host.ff) != -1)
            answer = 6;
    }
    /* An emptied grid has no cells to walk: every routine refuses it. */
    if (answer == 0) {
        double E = 0, Ev = 0, centre[3] = {0}, local[72] = {0};
        int pairs, heads[4], count = 0;
        if (cleanOctGrid(host.ff) != 0 ||
            resortGridPairs(ATOMS, oldNear, leftNear, newNear, host.ff, host.ff) != -1 ||
            EGnb6_12s_e_GridNear_noH(host.ff, &pairs, host.x, host.q, host.types, host.rStar, host.eps,
                                     host.tail, 0, &E, &Ev, NULL, host.ff) != 1 ||
            L2P(host.ff, -1, centre, local, host.x, host.q, 0, 0, &E, NULL, NULL) != 1 ||
            allLeafs(0, 1, 0, host.ff, heads, &count, 4) != -1 ||
            generateMultipoles(host.ff, host.x, host.q) != 1)
            answer = 7;
    }
    releaseHost(&host);
    releasePairList(oldNear), releasePairList(leftNear), releasePairList(newNear);
    return answer;
}
