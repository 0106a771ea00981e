/* The term routines from C99, over terms the host lays out itself, with the force-field record of a job for
 * the atom count and the Hessian's layout. Energies are judged against their closed forms, gradients against
 * central differences of the energy, Hessian blocks against central differences of the gradient. Each
 * function answers 0 if every check holds, or the number of the first that failed. */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define ATOMS 5
#define VALUES (3 * ATOMS)

/* One family's terms and the call that evaluates them; the host's term values come along. */
typedef struct Terms Terms;
struct Terms {
    int (*evaluate)(const Terms* terms, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                    double* H);
    MmForceField* ff;
    int n;
    const int* atoms;
    const double* params;
    double* tv;
    int measures; /* whether the terms read the lengths of the stretches */
};

/* A carbon with four hydrogens, a little out of shape, and the record of its MMFF94 minimization. */
static const double startGeometry[ATOMS][3] = {
    {0, 0, 0}, {1.09, 0.05, 0}, {-0.33, 1.02, 0.1}, {-0.4, -0.5, 0.92}, {-0.35, -0.45, -0.95}};

static MmMolecule* jobWithRecord(MmForceField** ff)
{
    double* published = NULL;
    MmMolecule* m = hostStar(6, ATOMS, startGeometry, 0, "MMFF94 OPT NOSYMTRY PRINTLEV=0");
    if (m && startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) != 0) {
        freeMmMolecule(m);
        m = NULL;
    }
    *ff = m ? getMmForceField(m) : NULL;
    return m;
}

static void measureStretches(MmForceField* ff, const double* x, double* tv, int count);

/* As the evaluator does, the stretches measure their lengths before the other terms read them. */
static int evaluate(const Terms* terms, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                    double* H)
{
    if (terms->measures)
        measureStretches(terms->ff, x, terms->tv, 4);
    return terms->evaluate(terms, x, gradFlag, hessFlag, E, g, H);
}

static double energyAt(const void* context, const double* x)
{
    const Terms* terms = context;
    double E = NAN;
    return evaluate(terms, x, 0, 0, &E, NULL, NULL) == 0 ? E : NAN;
}

/* The gradient against central differences of the energy, to `tolerance`. */
static int gradientHolds(const Terms* terms, const double* x, double tolerance)
{
    const double h = 1e-5;
    double g[VALUES] = {0}, moved[VALUES], E = NAN;
    if (evaluate(terms, x, 1, 0, &E, g, NULL) != 0 || !near(E, energyAt(terms, x), 1e-12))
        return 0;
    return matchesCentralDifferences(VALUES, x, g, h, tolerance, energyAt, terms, moved);
}

/* Each block of the Hessian that the terms wrote against central differences of the gradient: the diagonal
 * block of every atom, and the block of every pair that has one. */
static int hessianHolds(const Terms* terms, const double* x, double tolerance)
{
    const double h = 1e-5;
    const int blocks = getMmHessBlockCount(terms->ff);
    double *H, g[VALUES], up[VALUES], down[VALUES], moved[VALUES], E;
    int a, b, row, column, holds = blocks >= 0;
    H = holds ? calloc((size_t)9 * (ATOMS + blocks), sizeof *H) : NULL;
    if (!H || evaluate(terms, x, 1, 1, &E, g, H) != 0)
        holds = 0;
    for (a = 0; a < ATOMS && holds; ++a)
        for (row = 0; row < 3 && holds; ++row) {
            memcpy(moved, x, sizeof moved);
            moved[3 * a + row] += h;
            evaluate(terms, moved, 1, 0, &E, memset(up, 0, sizeof up), NULL);
            moved[3 * a + row] -= 2 * h;
            evaluate(terms, moved, 1, 0, &E, memset(down, 0, sizeof down), NULL);
            for (b = 0; b < ATOMS; ++b) {
                const int block = b == a ? a : getMmHessBlockOf(terms->ff, a, b);
                const double* values = block < 0 ? NULL : H + 9 * (b == a ? a : ATOMS + block);
                for (column = 0; column < 3 && values; ++column) {
                    const double difference = (up[3 * b + column] - down[3 * b + column]) / (2 * h);
                    const double value = a <= b ? values[3 * row + column] : values[3 * column + row];
                    if (!near(value, difference, tolerance * (1 + fabs(difference))))
                        holds = 0;
                }
            }
        }
    free(H);
    return holds;
}

static double distance(const double* x, int a, int b)
{
    const double dx = x[3 * a] - x[3 * b], dy = x[3 * a + 1] - x[3 * b + 1], dz = x[3 * a + 2] - x[3 * b + 2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

static void difference(const double* x, int a, int b, double out[3])
{
    int c;
    for (c = 0; c < 3; ++c)
        out[c] = x[3 * a + c] - x[3 * b + c];
}

static void cross(const double u[3], const double v[3], double out[3])
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

static double dot(const double u[3], const double v[3])
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

/* The angle i-j-k, radians. */
static double angle(const double* x, int i, int j, int k)
{
    double u[3], v[3];
    difference(x, i, j, u);
    difference(x, k, j, v);
    return acos(dot(u, v) / sqrt(dot(u, u) * dot(v, v)));
}

/* The signed dihedral i-j-k-l, radians, 180 degrees for trans. */
static double dihedral(const double* x, int i, int j, int k, int l)
{
    double b1[3], b2[3], b3[3], n1[3], n2[3];
    difference(x, j, i, b1);
    difference(x, k, j, b2);
    difference(x, l, k, b3);
    cross(b1, b2, n1);
    cross(b2, b3, n2);
    return atan2(sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2));
}

/* ---- The families, each with the host's own terms */

static int bond1(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGbond1(t->n, x, t->atoms, t->params, t->params + t->n, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int bond3(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGbond3(t->n, x, t->atoms, t->params, t->params + t->n, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int bend1(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGbend1(t->n, x, t->atoms, t->params, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int bendU(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGbendU(t->n, x, t->atoms, t->params, NULL, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int bendLim1(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g,
                    double* H)
{
    return EGbendLim1(t->n, x, t->atoms, t->params, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int bend3(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    static const double r0[16] = {1.0, 1.1, 1.05, 1.0, 1.0, 1.0, 1.0, 1.0};
    double stretchBend = NAN, bend = NAN;
    const int status = EGbend3(t->n, 0, t->n, x, t->atoms, t->params, r0, gradFlag, hessFlag, t->tv, &bend,
                               &stretchBend, g, H, t->ff);
    *E = bend + stretchBend;
    return status;
}

static int oopW(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGoopW(t->n, x, t->atoms, t->params, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int oopPl(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGoopPl(t->n, x, t->atoms, t->params, gradFlag, hessFlag, E, g, H, t->ff);
}

static int tor3(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    static const double offsets[4] = {0, 0, 0, 0};
    return EGtor3(t->n, x, t->atoms, t->params, offsets, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int tor1(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGtor1(t->n, x, t->atoms, t->params, gradFlag, hessFlag, t->tv, E, g, H, t->ff);
}

static int pin1(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGpin1(t->n, t->atoms, t->params, x, gradFlag, hessFlag, E, g, H, t->ff);
}

static int cent(const Terms* t, const double* x, int gradFlag, int hessFlag, double* E, double* g, double* H)
{
    return EGcent(t->n, x, t->params, t->atoms, gradFlag, hessFlag, E, g, H, t->ff);
}

/* The stretches write the term values that the others read: the host's own, two for each stretch. */
static void measureStretches(MmForceField* ff, const double* x, double* tv, int count)
{
    static const int pairs[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    static const double r0k[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    double E;
    EGbond1(count, x, pairs, r0k, r0k + 4, 0, 0, tv, &E, NULL, NULL, ff);
}

/* Stretches, bends, out-of-plane terms, torsions, restraints, pins and ligand points on the host's arrays:
 * closed forms for their energies, and differences for their gradients and Hessian blocks. */
int evaluateHostTermsInC(void)
{
    static const int pairs[4] = {0, 1, 0, 2};
    static const double stretchParams[4] = {1.0, -1.5, 5.0, 4.0}; /* r0 of both, then k */
    static const double quartic[2] = {1.02, 4.0};
    static const int angles[10] = {0, 1, 1, 0, 2, -1, -1, 3, 0, 4};
    static const double harmonic[4] = {1.8, 0.7, 1.9, 0.5};
    static const double cosineSeries[10] = {0.6, 0.3, 0.2, 0.4, 0.0, 0.5, 0.1, 0.5, 0.4, 0.0};
    static const int limits[16] = {1, 0, 2, 2, 0, 1, -1, 0, 3, 0, 4, 4, -1, -1, -1, 0};
    static const double limitParams[8] = {0.8, 120, 130, 0, 0.6, 0, 100, 0};
    static const int chains[16] = {1, 0, 2, 3, 0, 1, -1, 0, 2, 0, 3, 4, 1, 2, -1, 0};
    static const double fourier[8] = {0.5, -1.2, 0.9, 0.3, 0, 0, 2.0, 0};
    static const double restraint[8] = {0, 0.5, 0.8660254037844386, 3.0, 0, 8.0, 0, 3.0};
    static const int planes[8] = {1, 0, 2, 3, 0, 1, 2, 0};
    static const double planeK[1] = {0.9};
    static const int pinned[1] = {2};
    static const double pin[8] = {0.1, 0.9, 0.2, 0.3, 2.0, 0, 0, 0};
    static const int group[32] = {4, 3, 1, 2, 3};
    static const double groupK[1] = {1.5};
    MmForceField* ff;
    MmMolecule* m = jobWithRecord(&ff);
    double x[VALUES], tv[16] = {0}, E = NAN, expected;
    Terms t;
    int answer = 0;

    memcpy(x, startGeometry, sizeof x);
    t.ff = ff;
    t.tv = tv;
    t.measures = 0;
    if (!m || !ff || getMmHessBlockCount(ff) < 0)
        answer = 1;
    /* 71.96625 k (r - r0)^2; the second is flat below 1.5 A and so adds nothing. */
    t.evaluate = bond1, t.n = 2, t.atoms = pairs, t.params = stretchParams;
    if (answer == 0 && (bond1(&t, x, 0, 0, &E, NULL, NULL) != 0 ||
                        !near(E, 71.96625 * 5 * pow(distance(x, 0, 1) - 1, 2), 1e-12) ||
                        !near(tv[0], distance(x, 0, 1), 1e-15) || !near(tv[1] * tv[0], 1, 1e-15) ||
                        !near(tv[2], distance(x, 0, 2), 1e-15)))
        answer = 2;
    else if (answer == 0 && (!gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 3;
    /* MMFF94's quartic: 71.96625 k d^2 (1 - 2 d + 7/3 d^2). */
    t.evaluate = bond3, t.n = 1, t.params = quartic;
    expected = distance(x, 0, 1) - 1.02;
    expected = 71.96625 * 4 * expected * expected * (1 - 2 * expected + 7.0 / 3 * expected * expected);
    if (answer == 0 && (bond3(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-12) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 4;
    measureStretches(ff, x, tv, 4);
    t.measures = 1;
    /* Harmonic bends: 0.021922 k (theta - theta0)^2 in degrees, the second measured without term values. */
    t.evaluate = bend1, t.n = 2, t.atoms = angles, t.params = harmonic;
    expected = 0.021922 * 0.7 * pow((angle(x, 1, 0, 2) - 1.8) * 57.29577951, 2) +
               0.021922 * 0.5 * pow((angle(x, 3, 0, 4) - 1.9) * 57.29577951, 2);
    if (answer == 0 && (bend1(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-9 * expected) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 5;
    t.evaluate = bendU, t.params = cosineSeries;
    if (answer == 0 && (!gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 6;
    t.evaluate = bend3, t.n = 1, t.params = cosineSeries;
    if (answer == 0 && (!gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 7;
    t.evaluate = bendLim1, t.n = 2, t.atoms = limits, t.params = limitParams;
    if (answer == 0 &&
        (bendLim1(&t, x, 0, 0, &E, NULL, NULL) != 0 || !(E > 0) || !gradientHolds(&t, x, 1e-6)))
        answer = 8;
    /* A torsion: half of V1 (1 + cos phi) + V2 (1 - cos 2 phi) + V3 (1 + cos 3 phi) + V4 (1 + cos 4 phi). */
    t.evaluate = tor3, t.n = 1, t.atoms = chains, t.params = fourier;
    expected = dihedral(x, 1, 0, 2, 3);
    expected = 0.5 * (0.5 * (1 + cos(expected)) - 1.2 * (1 - cos(2 * expected)) +
                      0.9 * (1 + cos(3 * expected)) + 0.3 * (1 + cos(4 * expected)));
    if (answer == 0 && (tor3(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-12) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 9;
    /* k (1 - cos(phi - 60 degrees)); the second restraint, with J above 7, is off. */
    t.evaluate = tor1, t.n = 2, t.params = restraint;
    expected = 3.0 * (1 - cos(dihedral(x, 1, 0, 2, 3) - 3.14159265358979 / 3));
    if (answer == 0 && (tor1(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-12) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 10;
    t.evaluate = oopW, t.n = 1, t.atoms = planes, t.params = planeK;
    if (answer == 0 && (!gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 11;
    t.evaluate = oopPl;
    if (answer == 0 && (!gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 12;
    /* A pin of radius 0.3 A about (0.1, 0.9, 0.2): 71.96625 k d^2 beyond 95 % of it. */
    t.measures = 0;
    t.evaluate = pin1, t.n = 1, t.atoms = pinned, t.params = pin;
    {
        const double anchor[3] = {0.1, 0.9, 0.2}, *atom = x + 6;
        const double d =
            sqrt(pow(atom[0] - anchor[0], 2) + pow(atom[1] - anchor[1], 2) + pow(atom[2] - anchor[2], 2)) -
            0.95 * 0.3;
        expected = 71.96625 * 2.0 * (d <= 1 ? d * d : 2 * (d - 1) + 1);
    }
    if (answer == 0 && (pin1(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-12) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 13;
    /* Atom 4 held to the centroid of atoms 1 to 3: half of 71.96625 k times the squared offset. */
    t.evaluate = cent, t.n = 1, t.atoms = group, t.params = groupK;
    {
        int c;
        expected = 0;
        for (c = 0; c < 3; ++c)
            expected += pow(x[12 + c] - (x[3 + c] + x[6 + c] + x[9 + c]) / 3, 2);
        expected *= 0.5 * 71.96625 * 1.5;
    }
    if (answer == 0 && (cent(&t, x, 0, 0, &E, NULL, NULL) != 0 || !near(E, expected, 1e-12) ||
                        !gradientHolds(&t, x, 1e-6) || !hessianHolds(&t, x, 1e-5)))
        answer = 14;
    freeMmMolecule(m);
    return answer;
}

/* The soft wall and the field on the host's arrays, and the multipole translations: closed forms. */
int evaluateBoxAndExpansionsInC(void)
{
    static const int classes[ATOMS] = {0, 0, 0, 0, 0};
    static const double charges[ATOMS] = {0.5, -0.3, -0.2, 0.25, -0.25};
    const double faces = pow(5, -12) + pow(6, -12) + pow(7, -12);
    MmForceField* ff;
    MmMolecule* m = jobWithRecord(&ff);
    double x[VALUES], g[VALUES] = {0}, energies[ATOMS] = {0}, virial = -1, centre, nearFace, strength,
                      expected;
    double multipole[72] = {0}, moved[72], back[72], local[72];
    const double shift[3] = {0.3, -0.4, 1.2}, opposite[3] = {-0.3, 0.4, -1.2}, far[3] = {3, 4, 12};
    int answer = 0, i;

    memcpy(x, startGeometry, sizeof x);
    /* One atom at the centre of a 10 x 12 x 14 box feels v / d^12 from the three faces ahead of it; moved to
     * 1 A from the -x face, v from that face alone, pushing it back in with 12 v. */
    x[0] = x[1] = x[2] = 0;
    centre = Wallpotential(x, g, 3, classes, &virial, energies, 1.5, 0.2, 10, 12, 14, ff);
    strength = centre / faces;
    x[0] = -4;
    g[0] = g[1] = g[2] = 0;
    nearFace = Wallpotential(x, g, 3, classes, &virial, NULL, 1.5, 0.2, 10, 12, 14, ff);
    if (!m || !ff || !(strength > 0) || !near(energies[0], centre, 1e-15 * centre))
        answer = 1;
    else if (!near(nearFace, strength * (1 + pow(6, -12) + pow(7, -12)), 1e-12 * nearFace) ||
             !near(g[0], -12 * strength, 1e-12 * strength) || !near(virial, 12 * nearFace, 1e-12 * virial))
        answer = 2;
    /* The field on the host's charges: strength times the sum of q z, and q times the strength on each z. */
    memcpy(x, startGeometry, sizeof x);
    memset(g, 0, sizeof g);
    expected = 0;
    for (i = 0; i < ATOMS; ++i)
        expected += 2.5 * charges[i] * x[3 * i + 2];
    if (answer == 0 &&
        (!near(ExternalPotential(x, g, VALUES, 2, charges, NULL, 2.5, 20, ff), expected, 1e-14) ||
         !near(g[5], 2.5 * charges[1], 1e-15) || g[3] != 0 || g[4] != 0))
        answer = 3;
    memset(g, 0, sizeof g);
    if (answer == 0 && ExternalPotential(x, g, VALUES, 3, charges, NULL, 2.5, 20, ff) != 0)
        answer = 4;
    x[4] = NAN;
    if (answer == 0 &&
        (!isnan(ExternalPotential(x, g, VALUES, 2, charges, NULL, 2.5, 20, ff)) ||
         !isnan(Wallpotential(x, g, VALUES, classes, &virial, NULL, 1.5, 0.2, 10, 12, 14, ff)) || g[5] != 0))
        answer = 4;
    /* A unit charge at the centre: moved there and back it is itself again, and its local expansion 13 A
     * away starts with its potential there, 1/13. */
    multipole[0] = 1;
    if (answer == 0 && (M2M(multipole, moved, shift) != 0 || M2M(moved, back, opposite) != 0 ||
                        M2L(multipole, local, far) != 0 || !near(local[0], 1.0 / 13, 1e-15)))
        answer = 5;
    for (i = 0; i < 72 && answer == 0; ++i)
        if (!near(back[i], multipole[i], 1e-14))
            answer = 6;
    if (answer == 0 && (M2M(NULL, moved, shift) != 1 || M2L(multipole, local, NULL) != 1))
        answer = 7;
    freeMmMolecule(m);
    return answer;
}

/* Two waters 100 A apart: their record lists no pair between them, which all fall in the far class. */
static MmMolecule* twoWaters(MmForceField** ff)
{
    static const double xyz[6][3] = {{0, 0, 0},   {0.96, 0, 0},   {-0.24, 0.93, 0},
                                     {100, 0, 0}, {100.96, 0, 0}, {99.76, 0.93, 0}};
    int status = 1;
    MmMolecule* m = ranWaters(2, xyz, "MMFF94 SOPT NOSYMTRY PRINTLEV=0", &status);
    *ff = status == 0 ? getMmForceField(m) : NULL;
    return m;
}

/* The far class on the host's charges: brute-force Coulomb sums between the waters (terms near 1 kcal/mol
 * that cancel to 1e-5, so compared to 1e-12 kcal/mol), the gradient against
 * differences of the energy and the diagonal blocks against differences of the gradient, and the pairs
 * noted within a bound. */
int evaluateTheFarClassInC(void)
{
    static const double charges[6] = {-0.8, 0.4, 0.4, -0.7, 0.3, 0.4};
    const double h = 1e-4;
    MmForceField* ff;
    MmMolecule* m = twoWaters(&ff);
    MmPairList* closer = mallocPairList(6, 16);
    double x[18], g[18] = {0}, blocks[36] = {0}, up[18], down[18], buffered = 0, plain = 0, E = NAN,
                  Eplain = NAN;
    int answer = 0, i, j, c;

    for (i = 0; i < 6 && m; ++i)
        getMmAtom(m, i, x + 3 * i);
    for (i = 0; i < 3; ++i)
        for (j = 3; j < 6; ++j) {
            const double r = distance(x, i, j), U = 332.0716 * charges[i] * charges[j];
            buffered += U / (r + 0.05);
            plain += U / r;
        }
    if (!m || !ff || !closer)
        answer = 1;
    else if (EGnbFar(6, x, charges, 1, 1, 1, 98, closer, &E, g, blocks, ff) != 0 ||
             !near(E, buffered, 1e-12) || pairListSize(closer) != 0 ||
             EGnbFar2(6, x, charges, 0, 0, 0, 0, NULL, &Eplain, NULL, NULL, ff) != 0 ||
             !near(Eplain, plain, 1e-12))
        answer = 2;
    /* The gradient of the buffered sum, and the diagonal block of each atom, xx, xy, xz, yy, yz, zz. */
    for (i = 0; i < 18 && answer == 0; ++i) {
        double moved[18], Eup = 0, Edown = 0;
        memcpy(moved, x, sizeof moved);
        moved[i] += h;
        EGnbFar(6, moved, charges, 1, 0, 0, 0, NULL, &Eup, memset(up, 0, sizeof up), NULL, ff);
        moved[i] -= 2 * h;
        EGnbFar(6, moved, charges, 1, 0, 0, 0, NULL, &Edown, memset(down, 0, sizeof down), NULL, ff);
        if (!near(g[i], (Eup - Edown) / (2 * h), 1e-6 * (1 + fabs(g[i]))))
            answer = 3;
        for (c = 0; c < 3 && answer == 0; ++c) {
            const int row = i % 3, place = row <= c ? (row == 0 ? c : row == 1 ? 2 + c : 5) : -1;
            const double difference = (up[3 * (i / 3) + c] - down[3 * (i / 3) + c]) / (2 * h);
            if (place >= 0 && !near(blocks[6 * (i / 3) + place], difference, 1e-5 * (1 + fabs(difference))))
                answer = 4;
        }
    }
    /* All nine pairs between the waters lie within 102 A, none within 98 A. */
    if (answer == 0 && (EGtrackFar(6, x, closer, ff, 98) != 0 || pairListSize(closer) != 0 ||
                        EGtrackFar(6, x, closer, ff, 102) != 0 || pairListSize(closer) != 9 ||
                        !isPair(closer, 2, 3) || isPair(closer, 0, 1)))
        answer = 5;
    if (answer == 0 && (EGtrackFar(5, x, closer, ff, 102) != 1 ||
                        EGnbFar(6, x, NULL, 0, 0, 0, 0, NULL, &E, NULL, NULL, ff) != 1))
        answer = 6;
    releasePairList(closer);
    freeMmMolecule(m);
    return answer;
}

/* Halgren's buffered 14-7 form, MMFF94's van der Waals term. */
static double buffered14_7(double r, double rStar, double eps)
{
    const double rho = r / rStar;
    return eps * pow(1.07 / (rho + 0.07), 7) * (1.12 / (pow(rho, 7) + 0.12) - 2);
}

/* The fitted tail, -t0 D^3 (1 + t1 D (1 + t2 D)) with D = rOff - r. */
static double tail(const double* t, double r, double rOff)
{
    const double D = rOff - r;
    return -t[0] * D * D * D * (1 + t[1] * D * (1 + t[2] * D));
}

/* Under MMFF94 the tails take over the buffered 14-7 form at 6 A with its value, slope and curvature. */
int fitVanDerWaalsTailsInC(void)
{
    static const double rStar[4] = {3.2, 3.5, 0, 3.9}, eps[4] = {0.05, 0.08, 0, 0.12};
    const double rOn = 6, rOff = 8, h = 1e-3;
    double smooth[12] = {0};
    MmForceField* ff;
    MmMolecule* m = jobWithRecord(&ff);
    int answer = 0, pair;

    if (!m || !ff || calculate_vdw_smooth(2, rStar, eps, smooth, ff, rOn, rOff) != 0)
        answer = 1;
    for (pair = 0; pair < 4 && answer == 0; ++pair) {
        const double* t = smooth + 3 * pair;
        double form[3], fit[3];
        int k;
        if (pair == 2)
            continue;
        for (k = -1; k <= 1; ++k) {
            form[k + 1] = buffered14_7(rOn + k * h, rStar[pair], eps[pair]);
            fit[k + 1] = tail(t, rOn + k * h, rOff);
        }
        if (!near(fit[1], form[1], 1e-12) || !near(fit[2] - fit[0], form[2] - form[0], 1e-10) ||
            !near(fit[2] - 2 * fit[1] + fit[0], form[2] - 2 * form[1] + form[0], 1e-10) ||
            !near(tail(t, rOff, rOff), 0, 0))
            answer = 2;
    }
    if (answer == 0 && (calculate_vdw_smooth(0, NULL, NULL, NULL, ff, rOn, rOff) != 0 ||
                        calculate_vdw_smooth(-1, rStar, eps, smooth, ff, rOn, rOff) != 1 ||
                        calculate_vdw_smooth(2, rStar, eps, smooth, ff, rOff, rOn) != 1 ||
                        calculate_vdw_smooth(2, rStar, eps, smooth, NULL, rOn, rOff) != 1))
        answer = 3;
    freeMmMolecule(m);
    return answer;
}

/* Solvation on the host's rows. Two oxygens 100 A apart, the only atoms with parameters, are each alone:
 * fixed tensions on their solvent-accessible spheres (radius plus the 1.4 A probe), and the cheap SM5 form
 * on their bare spheres. With every atom parametrised, the gradients against differences of the energy. */
int solvateHostRowsInC(void)
{
    const double pi = 3.14159265358979324, tension = 0.02, h = 1e-5;
    double rows[60] = {0}, x[18], g[18], E = NAN, up, down;
    MmForceField* ff;
    MmMolecule* m = twoWaters(&ff);
    int answer = 0, i;

    for (i = 0; i < 6; ++i) {
        double* row = rows + 10 * i;
        row[0] = i % 3 == 0 ? 1.6 : -1;
        row[1] = 1;
        row[2] = tension;
    }
    for (i = 0; i < 6 && m; ++i)
        getMmAtom(m, i, x + 3 * i);
    if (!m || !ff || EGsolvFG(6, x, rows, 0, 0, &E, NULL, NULL, ff) != 0 ||
        !near(E, 2 * tension * 4 * pi * 3.0 * 3.0, 1e-12))
        answer = 1;
    else if (EGsolvCT(6, x, rows, 1, 0, 0, &E, NULL, NULL, ff) != 0 ||
             !near(E, 2 * tension * 4 * pi * 1.6 * 1.6, 1e-12))
        answer = 2;
    else if (EGsolvCT(6, x, NULL, 0, 0, 0, &E, NULL, NULL, ff) != 0 || E != 0 ||
             EGsolvCT(5, x, rows, 0, 0, 0, &E, NULL, NULL, ff) != 1)
        answer = 3;
    for (i = 0; i < 6; ++i) {
        rows[10 * i] = i % 3 == 0 ? 1.6 : 1.1;
        rows[10 * i + 8] = i % 3 == 0 ? -0.8 : 0.4;
        rows[10 * i + 6] = i % 3 == 0 ? 1.7 : 1.2;
    }
    for (i = 0; i < 18 && answer == 0; ++i) {
        double moved[18];
        memset(g, 0, sizeof g);
        memcpy(moved, x, sizeof moved);
        moved[i] += h;
        EGsolvFG(6, moved, rows, 0, 0, &up, NULL, NULL, ff);
        moved[i] -= 2 * h;
        EGsolvFG(6, moved, rows, 0, 0, &down, NULL, NULL, ff);
        if (EGsolvFG(6, x, rows, 1, 0, &E, g, NULL, ff) != 0 || !near(g[i], (up - down) / (2 * h), 1e-6))
            answer = 4;
        moved[i] += 2 * h;
        EGsolvCT(6, moved, rows, 0, 0, 0, &up, NULL, NULL, ff);
        moved[i] -= 2 * h;
        EGsolvCT(6, moved, rows, 0, 0, 0, &down, NULL, NULL, ff);
        memset(g, 0, sizeof g);
        if (answer == 0 &&
            (EGsolvCT(6, x, rows, 0, 1, 0, &E, g, NULL, ff) != 0 || !near(g[i], (up - down) / (2 * h), 1e-6)))
            answer = 5;
    }
    freeMmMolecule(m);
    return answer;
}

/* The SM5 term writes each charged atom's effective Born radius into its row: what effbornrad_ integrates
 * over the Coulomb radii that the term uses (those of charged hydrogens are 2.25 A, of others 1.28 A).
 * Atoms without a radius or a charge, and the cheap form, leave the number alone. */
int writeBornRadiiInC(void)
{
    const double unset = -7, rho = 1.7;
    double rows[60] = {0}, x[18], rhos[6], E = NAN;
    MmForceField* ff;
    MmMolecule* m = twoWaters(&ff);
    int answer = 0, i;

    for (i = 0; i < 6; ++i) {
        double* row = rows + 10 * i;
        row[0] = i == 3 ? -1 : i % 3 == 0 ? 1.6 : 1.1;
        row[1] = 1;
        row[6] = i % 3 == 0 ? rho : 1.2;
        row[8] = i % 3 == 0 ? -0.8 : i == 1 ? 0 : 0.4;
        row[9] = unset;
        rhos[i] = i % 3 == 0 ? rho : i == 1 ? 1.28 : 2.25;
    }
    for (i = 0; i < 6 && m; ++i)
        getMmAtom(m, i, x + 3 * i);
    if (!m || !ff || EGsolvCT(6, x, rows, 1, 0, 0, &E, NULL, NULL, ff) != 0)
        answer = 1;
    for (i = 0; i < 6 && answer == 0; ++i)
        if (rows[10 * i + 9] != unset)
            answer = 2;
    if (answer == 0 && EGsolvCT(6, x, rows, 0, 0, 0, &E, NULL, NULL, ff) != 0)
        answer = 3;
    for (i = 0; i < 6 && answer == 0; ++i) {
        const int n = 6, k = i + 1;
        double radii[6];
        memcpy(radii, rhos, sizeof radii);
        if (i == 1 || i == 3 ? rows[10 * i + 9] != unset
                             : !near(rows[10 * i + 9], effbornrad_(&n, x, radii, &k), 1e-12))
            answer = 4 + i;
    }
    freeMmMolecule(m);
    return answer;
}

/* The record's grid built from the host's arrays: a periodic 12 A box of 4 A cells holds 27 cells, all in
 * its outer layer, so the fullest cell is found by counting the atoms into cells by hand. */
int buildTheRecordsGridInC(void)
{
    static const double bounds[6] = {-6, -6, -6, 6, 6, 6};
    static const double x[18] = {-5.5, -5.5, -5.5, -5,  -4.5, -3,  -2.5, -3.9, -5.9,
                                 1,    1,    1,    1.5, 1.2,  1.9, 5,    5,    5};
    static const int first[2] = {0, 3}, last[2] = {2, 5};
    int counts[27] = {0}, fullest = 0, answer = 0, i, c;
    MmForceField* ff;
    MmMolecule* m = twoWaters(&ff);

    for (i = 0; i < 6; ++i) {
        int cell = 0, stride = 1;
        for (c = 0; c < 3; ++c, stride *= 3)
            cell += stride * (int)floor((x[3 * i + c] + 6) / 4);
        if (++counts[cell] > fullest)
            fullest = counts[cell];
    }
    if (!m || !ff || setupSortGrid(ff, 0, NULL, NULL, 6, x, 4, bounds, 0, 1) != 0 ||
        checkOctExtremes(ff) != fullest || fullest != 3)
        answer = 1;
    /* The same cell, the next along x, the next row; the far corner touches across the faces. */
    else if (nearCells(ff, 13, 13) != 1 || nearCells(ff, 13, 14) != 1 || nearCells(ff, 13, 16) != 1 ||
             nearCells(ff, 0, 26) != 1 || nearCells(ff, 0, 27) != -1 ||
             resortOctGridGroups(ff, 0, NULL, NULL, 6, x) != 6)
        answer = 2;
    /* The two waters as charge groups, each sorted by its centre; without the wrap, cells two apart along x
     * do not touch. */
    else if (setupSortGrid(ff, 2, first, last, 6, x, 4, bounds, 1, 1) != 0 ||
             resortOctGridGroups(ff, 2, first, last, 6, x) != 2 || checkOctExtremes(ff) != 1 ||
             setupSortGrid(ff, 2, first, last, 6, x, 4, bounds, 1, 0) != 0 || nearCells(ff, 0, 2) != 0 ||
             nearCells(ff, 0, 1) != 1)
        answer = 3;
    else if (cleanOctGrid(ff) != 0 || checkOctExtremes(ff) != 0 || nearCells(ff, 0, 0) != -1 ||
             resortOctGridGroups(ff, 0, NULL, NULL, 6, x) != -1 ||
             setupSortGrid(ff, 2, last, first, 6, x, 4, bounds, 0, 1) != 1)
        answer = 4;
    freeMmMolecule(m);
    return answer;
}
