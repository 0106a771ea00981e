/* The non-bonded kernels from C99, over the record of a job and its pair lists, with the host's own charges
 * and van der Waals tables or the record's. Energies are judged against brute-force sums of the closed
 * forms over the same pairs, gradients against central differences of the energy, Hessian blocks against
 * central differences of the gradient, and the kernels over the record's own classes against the job's own
 * non-bonded energy. Each function answers 0 if every check holds, or the number of the first that failed.
 */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define MOST_ATOMS 9
/* The host's tables are fixed arrays, so both entry points refuse a record with more van der Waals
   classes than this before filling them. */
#define MOST_CLASSES 16
/* Turns a product of two charges in electrons over a distance in Angstrom into kcal/mol. */
#define COULOMB 332.0716

/* One kernel over fixed arguments: evaluate(kernel, x, gradFlag, hessFlag, E, g, H) sets the energy sum. */
typedef struct Kernel Kernel;
/* Gives kernels with different argument lists one call, so that gradientHolds and hessianHolds can
   test them alike. An evaluator reads just the fields its kernel takes; the others may be left
   unset. */
struct Kernel {
    int (*evaluate)(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                    double* H);
    MmForceField* ff;
    const MmPairList* list;
    int atoms;
    int offDiagonal; /* the Hessian through the record's map, else the diagonal blocks alone */
    const double* charges;
    const int* types;
    const double* rStar;
    const double* eps;
    /* Factor on the Coulomb terms; a van der Waals factor, where a kernel takes one, is written
       out in its evaluator. */
    double scale;
};

/* The host's own tables over the record's T classes. */
typedef struct Tables {
    int classes;
    int types[MOST_ATOMS];
    double charges[MOST_ATOMS];
    /* Packed by the actual class count: the pair (a, b) is at a * classes + b, not a *
       MOST_CLASSES + b, and makeTables fills only the places with a <= b. */
    double rStar[MOST_CLASSES * MOST_CLASSES], eps[MOST_CLASSES * MOST_CLASSES];
    double tail[3 * MOST_CLASSES * MOST_CLASSES];
} Tables;

static void makeTables(Tables* t, int classes, int atoms)
{
    int a, b;
    memset(t, 0, sizeof *t);
    t->classes = classes;
    for (a = 0; a < atoms; ++a) {
        t->types[a] = a % classes;
        /* The factor 7 and the remainder by 5 spread the charges from -0.2 to 0.2: atom 1 gets 0.1
           * 2 - 0.2 = 0, atom 2 gets 0.1 * 4 - 0.2 = 0.2, and atom 5 starts the cycle again at
           -0.2. */
        t->charges[a] = 0.1 * ((a * 7) % 5) - 0.2;
    }
    for (a = 0; a < classes; ++a)
        for (b = a; b < classes; ++b) {
            /* Each class pair gets its own combination of the two numbers, so a kernel that looked
               in the wrong place would miss the expected sum. With three classes the pair (1, 2)
               is entry 5: R* is 2.6 + 0.15 + 0.2 = 2.95 and the depth 0.04 + 0.01 + 0.04 = 0.09. */
            t->rStar[a * classes + b] = 2.6 + 0.15 * a + 0.1 * b;
            t->eps[a * classes + b] = 0.04 + 0.01 * a + 0.02 * b;
        }
}

/* Answers the well depth of atoms a and b and stores their R*. The smaller class goes first
   because makeTables fills just that half; classes 2 and 1 are looked up as (1, 2), and (2, 1)
   would give zeros. */
static double eps(const Tables* t, int a, int b, double* rStar)
{
    const int ta = t->types[a] < t->types[b] ? t->types[a] : t->types[b];
    const int tb = t->types[a] < t->types[b] ? t->types[b] : t->types[a];
    *rStar = t->rStar[ta * t->classes + tb];
    return t->eps[ta * t->classes + tb];
}

static double distance(const double* x, int a, int b)
{
    const double dx = x[3 * a] - x[3 * b], dy = x[3 * a + 1] - x[3 * b + 1], dz = x[3 * a + 2] - x[3 * b + 2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

/* The closed forms at distance r. */
static double sixTwelve(double r, double R, double e)
{
    const double x = pow(R / r, 6);
    return e * (x * x - 2 * x);
}

static double sixTwelveEighteen(double r, double R, double e)
{
    const double x = pow(R / r, 6);
    return e * (x * x - 2 * x + x * x * x / 30);
}

static double buffered14_7(double r, double R, double e)
{
    /* The buffers 0.07 and 0.12 keep the form finite even at r = 0, where the last factor is 1.12
       / 0.12 - 2, about 7.33. */
    const double R7 = pow(R, 7), r7 = pow(r, 7);
    return e * pow(1.07 * R / (r + 0.07 * R), 7) * (1.12 * R7 / (r7 + 0.12 * R7) - 2);
}

/* The pairs of `list` as (a, b), a < b; answers their number. */
static int pairsOf(const MmPairList* list, int atoms, int (*out)[2], int room)
{
    int partners[MOST_ATOMS], a, p, n = 0, count;
    for (a = 0; a < atoms; ++a) {
        count = pairings(list, a, partners);
        /* Pairs beyond `room` are dropped without a sign, so callers pass room for more than can
           occur: nine atoms have at most 9 * 8 / 2 = 36 pairs. */
        for (p = 0; p < count && n < room; ++p, ++n)
            out[n][0] = a, out[n][1] = partners[p];
    }
    return n;
}

static double energyAt(const void* context, const double* x)
{
    const Kernel* k = context;
    /* A kernel that fails, or succeeds without writing its energy, yields NaN and not a plausible
       number. */
    double E = NAN;
    return k->evaluate(k, x, 0, 0, &E, NULL, NULL) == 0 ? E : NAN;
}

/* The gradient against central differences of the energy, to `tolerance`. */
static int gradientHolds(const Kernel* k, const double* x, double tolerance)
{
    const double h = 1e-5;
    double g[3 * MOST_ATOMS] = {0}, moved[3 * MOST_ATOMS], E = NAN;
    /* Asking for the gradient as well must not change the energy beyond rounding. The zeroed g
       makes the result the same whether the kernel adds to it or overwrites it. */
    if (k->evaluate(k, x, 1, 0, &E, g, NULL) != 0 || !near(E, energyAt(k, x), 1e-12 * (1 + fabs(E))))
        return 0;
    return matchesCentralDifferences(3 * k->atoms, x, g, h, tolerance, energyAt, k, moved);
}

/* The Hessian's blocks against central differences of the gradient: every atom's diagonal block, and with
 * the map the block of every pair that has one. The diagonal-only form gives six numbers an atom. */
static int hessianHolds(const Kernel* k, const double* x, double tolerance)
{
    const double h = 1e-5;
    const int atoms = k->atoms, blocks = getMmHessBlockCount(k->ff);
    double *H, g[3 * MOST_ATOMS], up[3 * MOST_ATOMS], down[3 * MOST_ATOMS], moved[3 * MOST_ATOMS], E;
    int a, b, row, column, holds = blocks >= 0 || !k->offDiagonal;
    /* Where row and column of a symmetric 3 x 3 block lie in its six packed numbers xx, xy, xz,
       yy, yz, zz: row 2, column 1 is entry 4, the same as row 1, column 2. */
    static const int upper[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    H = holds ? calloc((size_t)9 * (atoms + (blocks > 0 ? blocks : 0)), sizeof *H) : NULL;
    if (!H || k->evaluate(k, x, 1, 1, &E, memset(g, 0, sizeof g), H) != 0)
        holds = 0;
    for (a = 0; a < atoms && holds; ++a)
        for (row = 0; row < 3 && holds; ++row) {
            memcpy(moved, x, 3 * (size_t)k->atoms * sizeof *moved);
            /* Up by h here, then down by 2h from there, which leaves the coordinate at x - h; the
               two gradients are thus 2h apart. moved is copied afresh for the next coordinate. */
            moved[3 * a + row] += h;
            k->evaluate(k, moved, 1, 0, &E, memset(up, 0, sizeof up), NULL);
            moved[3 * a + row] -= 2 * h;
            k->evaluate(k, moved, 1, 0, &E, memset(down, 0, sizeof down), NULL);
            for (b = 0; b < atoms; ++b) {
                /* Moving atom a changes the gradient of other atoms b too, so one pair of
                   evaluations checks a whole row. A block of -1, for a pair without one or in the
                   diagonal form, skips the comparison. */
                const int block = b == a ? a : k->offDiagonal ? getMmHessBlockOf(k->ff, a, b) : -1;
                for (column = 0; column < 3 && block >= 0; ++column) {
                    const double difference = (up[3 * b + column] - down[3 * b + column]) / (2 * h);
                    double value;
                    /* The pair blocks follow the `atoms` diagonal ones, and a pair is stored once,
                       with the lower atom's coordinates as rows. For a > b the block is read
                       transposed: with 9 atoms, block 2, a = 4, b = 1, row 0 and column 2, the
                       entry is 9 * 11 + 3 * 2 + 0 = 105. */
                    if (!k->offDiagonal)
                        value = H[6 * a + upper[row][column]];
                    else if (b == a)
                        value = H[9 * a + 3 * row + column];
                    else
                        value = H[9 * (atoms + block) + (a < b ? 3 * row + column : 3 * column + row)];
                    if (!near(value, difference, tolerance * (1 + fabs(difference))))
                        holds = 0;
                }
            }
        }
    free(H);
    return holds;
}

/* ---- The kernels, each over one list */

static int buffered(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                    double* H)
{
    double elec = NAN, vdw = NAN;
    /* H goes to one of two arguments: the block form when offDiagonal is set, the six-number form
       otherwise. The zero bounds and the null lists mean that no pairs are sorted into other
       classes. */
    const int status = EGnb2(k->list, x, k->charges, k->types, k->rStar, k->eps, k->scale, 0, 0, NULL,
                             gradFlag, hessFlag, k->offDiagonal, 0, NULL, NULL, &elec, &vdw, g,
                             k->offDiagonal ? H : NULL, k->offDiagonal ? NULL : H, k->ff);
    *E = elec + vdw;
    return status;
}

static int oneFour(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                   double* H)
{
    double elec = NAN, vdw = NAN;
    const int status = EGnb6_12_es(k->list, x, k->charges, k->types, k->rStar, k->eps, k->scale, 0.5,
                                   gradFlag, hessFlag, k->offDiagonal, &elec, &vdw, g,
                                   k->offDiagonal ? H : NULL, k->offDiagonal ? NULL : H, k->ff);
    *E = elec + vdw;
    return status;
}

static int vdwOnly(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                   double* H)
{
    return EGnb1(k->list, x, k->types, k->rStar, k->eps, NULL, 0, 0, gradFlag, hessFlag, k->offDiagonal, 0, 0,
                 NULL, NULL, E, g, k->offDiagonal ? H : NULL, k->offDiagonal ? NULL : H, k->ff);
}

/* Ethanol at its MMFF94 minimum, and the record of that minimization. */
static MmMolecule* ethanol(MmForceField** ff, double* x)
{
    static const double xyz[9][3] = {
        {0, 0, 0},          {1.52, 0, 0},         {2.0, 1.35, 0},        {2.96, 1.33, 0.05},
        {-0.38, 1.02, 0},   {-0.38, -0.51, 0.88}, {-0.38, -0.51, -0.88}, {1.9, -0.51, 0.88},
        {1.9, -0.51, -0.88}};
    static const int bonds[8][2] = {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9}};
    static const int elements[9] = {6, 6, 8, 1, 1, 1, 1, 1, 1};
    double* published = NULL;
    /* status carries the first failure through the loops: once it is not 0, the later steps are
       skipped, x is left unfilled and *ff is NULL. */
    int status = 1, i;
    MmMolecule* m = createMmMolecule(9, 0, "MMFF94 OPT NOSYMTRY PRINTLEV=0", &status);
    for (i = 0; i < 9 && status == 0; ++i)
        status = setMmAtom(m, i + 1, elements[i], NULL, NULL, xyz[i], 0);
    for (i = 0; i < 8 && status == 0; ++i)
        status = setMmBond(m, bonds[i][0], bonds[i][1], 1);
    if (status == 0)
        status = startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL);
    for (i = 0; i < 9 && status == 0; ++i)
        getMmAtom(m, i, x + 3 * i);
    *ff = status == 0 ? getMmForceField(m) : NULL;
    /* The molecule is handed back even after a failure, and the caller must free it. The callers
       use *ff only until then. */
    return m;
}

/* Whether MMFF94's kernel over the record's own classes, charges and tables (the 1-4 Coulomb terms scaled by
 * 0.75) sums to the job's own non-bonded energy at `x`, the components that calceg_ gives for the pair
 * classes. The far class has no pairs in these small molecules. */
static int sumsToTheJob(MmForceField* ff, const double* x, int atoms)
{
    double variables[3 * MOST_ATOMS], gradient[3 * MOST_ATOMS], E[30], elec = NAN, vdw = NAN, sum = 0,
                                                                       job = 0;
    int n = 3 * atoms, calcMode = 1, calcStatus = 0, i;
    if (calcCoord(ff, x) < 0)
        return 0;
    catm2intcrd(ff, x, variables);
    calceg_(&n, variables, E, gradient, NULL, NULL, NULL, &calcMode, &calcStatus, ff);
    for (i = 0; i < 4 && calcStatus == 0; ++i) {
        /* The nulls in place of charges, classes and tables select the record's own. List 0 holds
           the 1-4 pairs, the one list with the Coulomb factor 0.75. */
        if (EGnb2(getMmNbPairList(ff, i), x, NULL, NULL, NULL, NULL, i == 0 ? 0.75 : 1.0, 0, 0, NULL, 0, 0, 0,
                  0, NULL, NULL, &elec, &vdw, NULL, NULL, NULL, ff) != 0)
            return 0;
        sum += elec + vdw;
    }
    /* Elements 6 to 15 of E are the ten non-bonded components. */
    for (i = 6; i < 16; ++i)
        job += E[i];
    /* A job energy of exactly 0 is refused, because two empty sums would agree without proving
       anything. */
    return calcStatus == 0 && job != 0 && near(sum, job, 1e-8);
}

/* The atom-pair kernels on ethanol's record: brute-force sums of the closed forms over the record's own
 * pairs with the host's tables; derivatives against differences, through the record's block Hessian and
 * through the diagonal blocks alone; the class changes that the bounds ask for; the polarisable forms on a
 * record without dipoles; and the record's own classes and tables summing to the job's non-bonded energy. */
static int checkPairKernels(MmForceField* ff, const double* x, MmPairList* all, MmPairList* down,
                            MmPairList* up, int classes);

int evaluatePairKernelsInC(void)
{
    double x[27];
    int answer, classes;
    MmForceField* ff;
    MmMolecule* m = ethanol(&ff, x);
    MmPairList* all = mallocPairList(9, 64);
    MmPairList* down = mallocPairList(9, 64);
    MmPairList* up = mallocPairList(9, 64);

    classes = getMmVdwClassCount(ff);
    if (!m || !ff || classes < 1 || classes > MOST_CLASSES || !all || !getMmNbPairList(ff, 0))
        answer = 1;
    else
        answer = checkPairKernels(ff, x, all, down, up, classes);
    releasePairList(all);
    releasePairList(down);
    releasePairList(up);
    freeMmMolecule(m);
    return answer;
}

static int checkPairKernels(MmForceField* ff, const double* x, MmPairList* all, MmPairList* down,
                            MmPairList* up, int classes)
{
    double elec = NAN, vdw = NAN, e2 = NAN, v2 = NAN, field[27] = {0};
    /* Expected sums. Those with 14 or 18 cover the 1-4 pairs, in the buffered and in the 6-12-18
       form; wantE, wantV and wantLJ cover the remaining pairs, and wantSe and wantSeV are those
       same pairs in the plain Coulomb and 6-12-18 forms. */
    double want14e = 0, want14v = 0, wantE = 0, wantV = 0, wantLJ = 0, want18e = 0, want18v = 0;
    double wantSe = 0, wantSeV = 0;
    int pairs[64][2], n14, n, i, answer = 0;
    Tables t;
    MmPairList* oneFourList = getMmNbPairList(ff, 0);
    Kernel k;

    makeTables(&t, classes, 9);
    /* The 1-4 pairs take the first n14 places and the others follow from n14 on. The loops below
       rely on that split to choose the closed form for a pair. */
    n14 = pairsOf(oneFourList, 9, pairs, 64);
    for (i = 1; i < 4; ++i) {
        int more[64][2], j, count = pairsOf(getMmNbPairList(ff, i), 9, more, 64);
        for (j = 0; j < count; ++j)
            addPair(all, more[j][0], more[j][1]);
    }
    /* Read back from the merged list, so that the brute-force sums run over exactly the pairs the
       kernels are given. */
    n = n14 + pairsOf(all, 9, pairs + n14, 64 - n14);
    if (n14 < 1 || n - n14 < 1)
        answer = 2;
    for (i = 0; i < n && answer == 0; ++i) {
        const int a = pairs[i][0], b = pairs[i][1];
        const double r = distance(x, a, b), qq = COULOMB * t.charges[a] * t.charges[b];
        double R;
        const double e = eps(&t, a, b, &R);
        if (r >= 7.0)
            answer = 3; /* every pair within VDW, so no tail */
        if (i < n14) {
            /* The buffered kernels add 0.05 to the Coulomb distance, the 6-12-18 kernels use r
               itself. The 1-4 factors are all different, 0.75 for the first Coulomb form, then 0.3
               for Coulomb and 0.5 for van der Waals in the second, so a factor in the wrong place
               would show. */
            want14e += 0.75 * qq / (r + 0.05), want14v += buffered14_7(r, R, e);
            want18e += 0.3 * qq / r, want18v += 0.5 * sixTwelveEighteen(r, R, e);
        } else {
            wantE += qq / (r + 0.05), wantV += buffered14_7(r, R, e), wantLJ += sixTwelve(r, R, e);
            wantSe += qq / r, wantSeV += sixTwelveEighteen(r, R, e);
        }
    }
    if (answer == 0 &&
        (EGnb2(oneFourList, x, t.charges, t.types, t.rStar, t.eps, 0.75, 0, 0, t.tail, 0, 0, 0, 0, NULL, NULL,
               &elec, &vdw, NULL, NULL, NULL, ff) != 0 ||
         !near(elec, want14e, 1e-10 * fabs(want14e)) || !near(vdw, want14v, 1e-10 * fabs(want14v))))
        answer = 4;
    if (answer == 0 && (EGnb2(all, x, t.charges, t.types, t.rStar, t.eps, 1.0, 0, 0, t.tail, 0, 0, 0, 0, NULL,
                              NULL, &elec, &vdw, NULL, NULL, NULL, ff) != 0 ||
                        !near(elec, wantE, 1e-10 * fabs(wantE)) || !near(vdw, wantV, 1e-10 * fabs(wantV))))
        answer = 5;
    if (answer == 0 && (EGnb1(all, x, t.types, t.rStar, t.eps, t.tail, 0, 0, 0, 0, 0, 0, 0, NULL, NULL, &vdw,
                              NULL, NULL, NULL, ff) != 0 ||
                        !near(vdw, wantLJ, 1e-10 * fabs(wantLJ))))
        answer = 6;
    if (answer == 0 &&
        (EGnb6_12_es(oneFourList, x, t.charges, t.types, t.rStar, t.eps, 0.3, 0.5, 0, 0, 0, &elec, &vdw, NULL,
                     NULL, NULL, ff) != 0 ||
         !near(elec, want18e, 1e-10 * fabs(want18e)) || !near(vdw, want18v, 1e-10 * fabs(want18v))))
        answer = 7;
    /* Without dipoles the polarisable forms are the plain ones, and add no field. */
    if (answer == 0) {
        double e3 = NAN, v3 = NAN;
        /* The plain kernel runs first and leaves its results in elec and vdw. They are the
           reference for the two polarisable calls and are compared with the closed forms at the
           end of this block, so nothing between may overwrite them. */
        EGnbs6_12_se(all, x, t.charges, t.types, t.rStar, t.eps, 0, 0, t.tail, 0, 0, 0, 0, NULL, NULL, &elec,
                     &vdw, NULL, NULL, NULL, ff);
        /* The first polarisable form must equal the plain one to the last bit. The second takes
           factors 2 and 3 for Coulomb and van der Waals, so its energies must be two and three
           times as large. */
        if (EGnbs6_12_sed(all, x, t.charges, t.types, t.rStar, t.eps, 0, 0, t.tail, 0, NULL, field, NULL,
                          NULL, NULL, 0, 0, 0, 0, NULL, NULL, &e2, &v2, NULL, NULL, NULL, ff) != 0 ||
            EGnbs6_12_seds(all, x, t.charges, t.types, t.rStar, t.eps, 2.0, 3.0, 0, 0, t.tail, 0, NULL, field,
                           NULL, NULL, NULL, 0, 0, 0, 0, NULL, NULL, &e3, &v3, NULL, NULL, NULL, ff) != 0 ||
            e2 != elec || v2 != vdw || !near(e3, 2 * elec, 1e-12 * fabs(elec)) ||
            !near(v3, 3 * vdw, 1e-12 * fabs(vdw)) || field[0] != 0 || field[26] != 0)
            answer = 8;
        if (answer == 0 &&
            (EGnb6_12_eds(oneFourList, x, t.charges, t.types, t.rStar, t.eps, 0.3, 0.5, 0, NULL, field, NULL,
                          NULL, NULL, 0, 0, 0, &e2, &v2, NULL, NULL, NULL, ff) != 0 ||
             !near(e2, want18e, 1e-10 * fabs(want18e)) || !near(v2, want18v, 1e-10 * fabs(want18v))))
            answer = 9;
        if (answer == 0 &&
            (!near(elec, wantSe, 1e-10 * fabs(wantSe)) || !near(vdw, wantSeV, 1e-10 * fabs(wantSeV))))
            answer = 10;
    }
    /* At r = R* the buffered 14-7 and the 6-12 forms are -eps, and the 6-12-18 form -eps 29/30. */
    if (answer == 0) {
        static const double noCharges[MOST_ATOMS];
        const double R = distance(x, 0, 1);
        double e14_7 = NAN, e6_12 = NAN, e18 = NAN, e18scaled = NAN;
        /* A copy, because t is still needed with its own tables for the derivative checks. */
        Tables u = t;
        MmPairList* one = mallocPairList(9, 1);
        int c;
        /* The whole square is filled, so any class pair has its minimum at the distance of atoms 0
           and 1. With a depth of 0.3 the 6-12-18 energy is -0.3 * 29 / 30 = -0.29, and half of
           that, -0.145, with the factor 0.5. */
        for (c = 0; c < classes * classes; ++c)
            u.rStar[c] = R, u.eps[c] = 0.3;
        addPair(one, 0, 1);
        if (EGnb2(one, x, noCharges, u.types, u.rStar, u.eps, 1, 0, 0, u.tail, 0, 0, 0, 0, NULL, NULL, &elec,
                  &e14_7, NULL, NULL, NULL, ff) != 0 ||
            EGnb1(one, x, u.types, u.rStar, u.eps, u.tail, 0, 0, 0, 0, 0, 0, 0, NULL, NULL, &e6_12, NULL,
                  NULL, NULL, ff) != 0 ||
            EGnbs6_12_se(one, x, noCharges, u.types, u.rStar, u.eps, 0, 0, u.tail, 0, 0, 0, 0, NULL, NULL,
                         &elec, &e18, NULL, NULL, NULL, ff) != 0 ||
            EGnb6_12_es(one, x, noCharges, u.types, u.rStar, u.eps, 1, 0.5, 0, 0, 0, &elec, &e18scaled, NULL,
                        NULL, NULL, ff) != 0 ||
            !near(e14_7, -0.3, 1e-12) || !near(e6_12, -0.3, 1e-12) || !near(e18, -0.29, 1e-12) ||
            !near(e18scaled, -0.145, 1e-12) || elec != 0)
            answer = 18;
        releasePairList(one);
    }
    /* Derivatives, through the record's block Hessian and through the diagonal blocks alone. */
    k.ff = ff, k.atoms = 9, k.charges = t.charges, k.types = t.types, k.rStar = t.rStar, k.eps = t.eps;
    /* Answer 11 is the diagonal form and 12 the mapped one. The numbers name checks and not their
       order: 18 has already been tried above. */
    k.list = all, k.scale = 1.0, k.evaluate = buffered;
    for (k.offDiagonal = 0; k.offDiagonal < 2 && answer == 0; ++k.offDiagonal)
        if (!gradientHolds(&k, x, 1e-6) || !hessianHolds(&k, x, 1e-5))
            answer = 11 + k.offDiagonal;
    k.list = oneFourList, k.scale = 0.3, k.evaluate = oneFour;
    for (k.offDiagonal = 0; k.offDiagonal < 2 && answer == 0; ++k.offDiagonal)
        if (!gradientHolds(&k, x, 1e-6) || !hessianHolds(&k, x, 1e-5))
            answer = 13 + k.offDiagonal;
    /* The loop before leaves offDiagonal at 2 when it runs to its end, so it is set again; this
       kernel is tested in the mapped form only. */
    k.list = all, k.evaluate = vdwOnly, k.offDiagonal = 1;
    if (answer == 0 && (!gradientHolds(&k, x, 1e-6) || !hessianHolds(&k, x, 1e-5)))
        answer = 15;
    /* The pairs closer than 2.6 A go down; of the others, those farther than their R* go up. */
    if (answer == 0) {
        int downCount = 0, upCount = 0;
        for (i = n14; i < n; ++i) {
            double R;
            const double r = distance(x, pairs[i][0], pairs[i][1]);
            eps(&t, pairs[i][0], pairs[i][1], &R);
            downCount += r < 2.6;
            upCount += r >= 2.6 && r > R;
        }
        /* The bound 2.6 holds for all pairs, while the -1.0 stands for each pair's own R*. With
           both counts at 0 nothing would have moved, so that case fails as well. */
        if (EGnb2(all, x, t.charges, t.types, t.rStar, t.eps, 1.0, 2.6, -1.0, t.tail, 0, 0, 0, 1, down, up,
                  &elec, &vdw, NULL, NULL, NULL, ff) != 0 ||
            pairListSize(down) != downCount || pairListSize(up) != upCount || downCount + upCount == 0 ||
            (downCount > 0 && !isPair(down, pairs[n14][0], pairs[n14][1]) &&
             distance(x, pairs[n14][0], pairs[n14][1]) < 2.6))
            answer = 16;
    }
    if (answer == 0 && !sumsToTheJob(ff, x, 9))
        answer = 17;
    return answer;
}

/* ---- Pairs of charge groups, and whole molecules over a neighbour list */

/* Two waters 3 A apart and the record of their MMFF94 minimization, which must converge; on the cut-off grid
 * each water is its own charge group and molecule. Keywords given at creation leave the cycle limit at the
 * OPTCYCLE default of 25, and the pair takes about 31 cycles on either path, so the callers ask for more. */
static MmMolecule* twoWaters(MmForceField** ff, double* x, const char* keywords)
{
    /* Atoms 0 to 2 are the first water and 3 to 5 the second, each with its oxygen first; the
       loops over a < 3 and b >= 3 depend on this order. */
    static const double xyz[6][3] = {{0, 0, 0},     {0.96, 0, 0},    {-0.24, 0.93, 0},
                                     {3, 0.2, 0.1}, {3.5, 0.9, 0.3}, {3.4, -0.6, -0.2}};
    int status = 1, id;
    MmMolecule* m = ranWaters(2, xyz, keywords, &status);
    for (id = 0; id < 6 && status == 0; ++id)
        getMmAtom(m, id, x + 3 * id);
    *ff = status == 0 ? getMmForceField(m) : NULL;
    return m;
}

static int groupPairsNoH(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                         double* H)
{
    double elec = NAN, vdw = NAN;
    const int status = EGnb6_12_eg_GroupPairList_noH(k->list, NULL, x, k->charges, k->types, k->rStar, k->eps,
                                                     gradFlag, &elec, &vdw, g, k->ff);
    (void)hessFlag, (void)H;
    *E = elec + vdw;
    return status;
}

static int groupPairsH(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                       double* H)
{
    double elec = NAN, vdw = NAN;
    const int status = EGnb6_12_eg_GroupPairList(k->list, NULL, x, k->charges, k->types, k->rStar, k->eps,
                                                 gradFlag, hessFlag, k->offDiagonal, &elec, &vdw, g,
                                                 k->offDiagonal ? H : NULL, k->offDiagonal ? NULL : H, k->ff);
    *E = elec + vdw;
    return status;
}

static int molecules(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                     double* H)
{
    double elec = NAN, vdw = NAN;
    const int status = EGnb4(x, NULL, k->charges, k->types, k->rStar, k->eps, k->scale, gradFlag, NULL, NULL,
                             &elec, &vdw, g, NULL, NULL, NULL, k->ff);
    (void)hessFlag, (void)H;
    *E = elec + vdw;
    return status;
}

static int oneFourPairs(const Kernel* k, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                        double* H)
{
    double elec = NAN, vdw = NAN;
    const int status = EGnb1_4(k->list, x, k->charges, k->types, k->rStar, k->eps, k->scale, gradFlag, &elec,
                               &vdw, g, NULL, k->ff);
    (void)hessFlag, (void)H;
    *E = elec + vdw;
    return status;
}

static int checkGroupKernels(MmForceField* ff, const double* x, const Tables* t, MmPairList* groups)
{
    /* shares holds six Coulomb shares, one an atom, followed by six van der Waals shares. */
    double plainE = 0, plainV = 0, repulsion = 0, elec = NAN, vdw = NAN, shares[12] = {0}, sum[2] = {0};
    int a, b, count = -1, answer = 0;
    Kernel k;
    for (a = 0; a < 3; ++a)
        for (b = 3; b < 6; ++b) {
            double R;
            const double e = eps(t, a, b, &R), r = distance(x, a, b), s = pow(R / r, 6);
            plainE += COULOMB * t->charges[a] * t->charges[b] / r;
            plainV += e * s * (s - 2 + s * s / 30);
            /* The same terms without the attraction -2 * s: at s = 1 this gives e * 31 / 30, where
               plainV gives -e * 29 / 30. */
            repulsion += e * s * (s + s * s / 30);
        }
    /* Neutral groups carry no shift: plain Coulomb over the nine atom pairs. */
    if (EGnb6_12_eg_GroupPairList_noH(groups, &count, x, t->charges, t->types, t->rStar, t->eps, 0, &elec,
                                      &vdw, NULL, ff) != 0 ||
        count != 9 || !near(elec, plainE, 1e-10 * fabs(plainE)) || !near(vdw, plainV, 1e-10 * fabs(plainV)))
        answer = 21;
    if (answer == 0 &&
        (EGnb6_12_eg_GroupPairList_save(groups, &count, x, t->charges, t->types, t->rStar, t->eps, 0, 0, 0,
                                        &elec, &vdw, NULL, NULL, NULL, shares, ff) != 0 ||
         !near(elec + vdw, plainE + plainV, 1e-10 * (fabs(plainE) + fabs(plainV)))))
        answer = 22;
    for (a = 0; a < 6; ++a)
        sum[0] += shares[a], sum[1] += shares[6 + a];
    /* Sharing a pair's energy between atoms must neither lose nor double any: the six shares add
       up to the total. */
    if (answer == 0 && (!near(sum[0], elec, 1e-12) || !near(sum[1], vdw, 1e-12)))
        answer = 23;
    memset(shares, 0, sizeof shares);
    sum[0] = sum[1] = 0;
    if (answer == 0 &&
        (EGnb12_eg_GroupPairList_noH(groups, &count, x, t->charges, t->types, t->rStar, t->eps, 0, &elec,
                                     &vdw, NULL, shares, ff) != 0 ||
         !near(elec, plainE, 1e-10 * fabs(plainE)) || !near(vdw, repulsion, 1e-10 * fabs(repulsion))))
        answer = 24;
    for (a = 0; a < 6; ++a)
        sum[0] += shares[a], sum[1] += shares[6 + a];
    if (answer == 0 && (!near(sum[0], elec, 1e-12) || !near(sum[1], vdw, 1e-12)))
        answer = 25;
    k.ff = ff, k.atoms = 6, k.list = groups, k.charges = t->charges, k.types = t->types, k.rStar = t->rStar;
    k.eps = t->eps, k.scale = 1;
    k.evaluate = groupPairsNoH;
    if (answer == 0 && !gradientHolds(&k, x, 1e-6))
        answer = 26;
    k.evaluate = groupPairsH;
    for (k.offDiagonal = 0; k.offDiagonal < 2 && answer == 0; ++k.offDiagonal)
        if (!gradientHolds(&k, x, 1e-6) || !hessianHolds(&k, x, 1e-5))
            answer = 27 + k.offDiagonal;
    return answer;
}

/* Over whole molecules: the two waters share no excluded pair and lie within VDW, so each kernel is its
 * closed form summed over the nine pairs between them. */
static int checkNeighbourListKernels(MmForceField* ff, const double* x, const Tables* t)
{
    /* The partners of molecule m run from moleculeList[moleculeStart[m]] up to, but not including,
       moleculeList[moleculeStart[m + 1]]: molecule 0 has 0 and 1, molecule 1 has only itself. So
       the pair of different molecules appears once. */
    static const int moleculeStart[3] = {0, 2, 3}, moleculeList[3] = {0, 1, 1};
    int atomStart[7], atomList[15], a, b, n = 0, answer = 0;
    double buffered = 0, sigmaForm = 0, sixTwelveForm = 0, elec = NAN, vdw = NAN, energies[6] = {0},
           drift = 0;
    double virial = 0, centres[6], g[18] = {0}, moment = 0, shared = 0;
    MmPairList* between = mallocPairList(6, 16);
    Kernel k;
    /* The same layout for atoms, holding each pair once under its lower atom. Atom 0 has places 0
       to 4, atom 1 starts at 5, and atom 5 has none, its start and the end both being 15. Pairs
       within one water are in the list too, though the expected sum leaves them out. */
    for (a = 0; a < 6; ++a) {
        atomStart[a] = n;
        for (b = a + 1; b < 6; ++b)
            atomList[n++] = b;
    }
    atomStart[6] = n;
    for (a = 0; a < 3; ++a)
        for (b = 3; b < 6; ++b) {
            double R;
            const double e = eps(t, a, b, &R), r = distance(x, a, b),
                         q = COULOMB * t->charges[a] * t->charges[b];
            const double s6 = pow(R / r, 6);
            buffered += q / (r + 0.05) + buffered14_7(r, R, e);
            sixTwelveForm += 0.5 * q / (r + 0.05) + e * s6 * (s6 - 2);
            /* This form takes R as the distance where the energy crosses zero, not as the minimum:
               at r = R it is 0, where the van der Waals part of sixTwelveForm is -e. */
            sigmaForm += e * s6 * (s6 - 1);
            addPair(between, a, b);
        }
    if (EGnb4(x, centres, t->charges, t->types, t->rStar, t->eps, 1.0, 0, moleculeStart, moleculeList, &elec,
              &vdw, NULL, energies, &drift, &virial, ff) != 0 ||
        !near(elec + vdw, buffered, 1e-10 * fabs(buffered)))
        answer = 31;
    for (a = 0; a < 6; ++a)
        shared += energies[a];
    /* EGnb4 credits a pair's energy in full to both its atoms, so the six entries add up to twice
       the total. */
    if (answer == 0 && !near(shared, 2 * buffered, 1e-10 * fabs(buffered)))
        answer = 32;
    if (answer == 0 &&
        (EGnb3(x, centres, NULL, t->types, t->rStar, t->eps, 0, NULL, NULL, &elec, &vdw, NULL, ff) != 0 ||
         elec != 0 || !near(vdw, sigmaForm, 1e-10 * fabs(sigmaForm))))
        answer = 33;
    memset(energies, 0, sizeof energies);
    if (answer == 0 && (EGnb4A(x, NULL, t->charges, t->types, t->rStar, t->eps, 0.5, 0, atomStart, atomList,
                               &elec, &vdw, NULL, energies, NULL, NULL, ff) != 0 ||
                        !near(elec + vdw, sixTwelveForm, 1e-10 * fabs(sixTwelveForm))))
        answer = 34;
    /* The 1-4 form over a list of the host's, and its virial against the gradient. */
    virial = 0;
    if (answer == 0 && (EGnb1_4(between, x, t->charges, t->types, t->rStar, t->eps, 0.5, 0, &elec, &vdw, g,
                                &virial, ff) != 0 ||
                        !near(elec + vdw, sixTwelveForm, 1e-10 * fabs(sixTwelveForm))))
        answer = 35;
    for (a = 0; a < 18; ++a)
        moment += x[a] * g[a];
    if (answer == 0 && !near(virial, moment, 1e-10 * (1 + fabs(moment))))
        answer = 36;
    k.ff = ff, k.atoms = 6, k.list = between, k.charges = t->charges, k.types = t->types, k.rStar = t->rStar;
    k.eps = t->eps, k.scale = 0.5, k.offDiagonal = 0;
    k.evaluate = oneFourPairs;
    if (answer == 0 && !gradientHolds(&k, x, 1e-6))
        answer = 37;
    k.evaluate = molecules, k.scale = 1;
    if (answer == 0 && !gradientHolds(&k, x, 1e-6))
        answer = 38;
    releasePairList(between);
    return answer;
}

int evaluateGroupKernelsInC(void)
{
    double x[18];
    Tables t;
    MmForceField* ff;
    MmMolecule* m = twoWaters(&ff, x, "MMFF94 OPT NOSYMTRY PRINTLEV=0 OPTCYCLE=200 FARMPM=1");
    MmPairList* groups = mallocPairList(2, 4);
    const int classes = getMmVdwClassCount(ff);
    int answer = 0;
    if (!m || !ff || classes < 1 || classes > MOST_CLASSES || !groups)
        answer = 20;
    if (answer == 0) {
        makeTables(&t, classes, 6);
        /* Replaces the charges of makeTables, with which the second water would carry -0.1 + 0.1 -
           0.2 = -0.2. Now each water sums to -0.8 + 2 * 0.4 = 0, and the expected plain Coulomb
           sum holds only for neutral groups. */
        t.charges[0] = t.charges[3] = -0.8;
        t.charges[1] = t.charges[2] = t.charges[4] = t.charges[5] = 0.4;
        /* These are the indices of charge groups, not atoms: the one entry stands for all nine
           atom pairs between the waters. */
        addPair(groups, 0, 1);
        answer = checkGroupKernels(ff, x, &t, groups);
    }
    if (answer == 0)
        answer = checkNeighbourListKernels(ff, x, &t);
    releasePairList(groups);
    freeMmMolecule(m);
    /* A second run without FARMPM gives a record whose pair lists are compared with its own job
       energy. The first molecule is freed before m, ff and x are used again. */
    if (answer == 0) {
        m = twoWaters(&ff, x, "MMFF94 OPT NOSYMTRY PRINTLEV=0 OPTCYCLE=200");
        if (!m || !ff || !sumsToTheJob(ff, x, 6))
            answer = 39;
        freeMmMolecule(m);
    }
    return answer;
}
