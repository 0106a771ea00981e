/* Areas, volumes, eigenvalues, moments, thermochemistry and point groups from C99, against closed forms,
 * finite differences and published values. Each function answers 0 if every check holds, or the number of
 * the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

/* C99's math.h does not promise a constant for pi. */
#define PI 3.14159265358979323846

/* Two unit spheres one Angstrom apart: each loses a cap of height 1/2, a quarter of its surface, and the lens
 * they share is pi (4r + d)(2r - d)^2 / 12. */
static int twoSpheres(void)
{
    static const double xyz[6] = {0, 0, 0, 1, 0, 0}, other[3] = {1, 0, 0}, centre[3] = {0, 0, 0};
    static const float xyzF[3] = {1, 0, 0}, centreF[3] = {0, 0, 0};
    static const int carbons[2] = {6, 6};
    const int two = 2, one = 1, three = 3, first = 1;
    /* With r = d = 1 the lens is pi * 5 * 1 / 12, taken once from two volumes of 4 pi / 3. The
       area is twice three quarters of 4 pi. */
    const double unionVolume = 8 * PI / 3 - PI * 5 / 12, unionArea = 6 * PI;
    double radii[104], volume = 0, area = 0, atomAreas[2], atomVolumes[2], r = 1, rmax = 0, exposed;
    float rF = 1, radiusF = 1, areaF = 0;
    int i;

    for (i = 0; i < 104; ++i)
        radii[i] = 1;
    /* The two calls take the radius table at different offsets; every entry is 1, so the results
       do not depend on that. By symmetry each atom owns half of the volume. */
    if (getvolume_(&two, xyz, carbons, radii + 1, &volume, &area, atomAreas, atomVolumes) != 0 ||
        !near(volume, unionVolume, 1e-6) || !near(area, unionArea, 1e-6) ||
        !near(atomVolumes[0], volume / 2, 1e-6))
        return 1;
    /* Success is 1 here, but 0 for getvolume_. */
    if (GetCPKVolumeAreaExp(&two, xyz, carbons, radii, &volume, &area, NULL) != 1 ||
        !near(volume, unionVolume, 1e-6) || !near(area, unionArea, 1e-6))
        return 2;
    /* The cap of height 1/2 has area 2 pi * 1/2 = pi, which leaves 4 pi - pi = 3 pi. The function
       and the subroutine must agree on it. */
    exposed = areal1n_(other, &one, &three, radii, &r, centre);
    areac_(other, &one, &three, radii, &r, centre, &area);
    if (!near(exposed, 3 * PI, 1e-9) || !near(area, 3 * PI, 1e-9))
        return 3;
    /* Single precision holds about seven digits, hence the wider tolerance. */
    if (!near(areal1n_sp_(xyzF, &one, &three, &radiusF, &rF, centreF), 3 * PI, 1e-4))
        return 4;
    areac_sp_(xyzF, &one, &three, &radiusF, &rF, centreF, &areaF);
    if (!near(areaF, 3 * PI, 1e-4))
        return 5;
    maxrad_(&two, xyz, &first, radii, &rmax);
    return near(rmax, 2, 1e-12) ? 0 : 6;
}

/* The switch and the overlap pair function, against their closed form and central differences. */
static int pairFunctions(void)
{
    static const double xi[3] = {1.2, 0, 0}, xj[3] = {0, 0, 0};
    const double h = 1e-5;
    double d1 = 0, d2 = 0, pair[5], b = 0, db = 0, d2b = 0, below = 0, above = 0, ignored[5];
    /* These shifts repeat the value of `h` and must change with it, because the difference
       quotient below divides by 2 * h. */
    double lower[3] = {1.2 - 1e-5, 0, 0}, upper[3] = {1.2 + 1e-5, 0, 0};

    if (!near(COT(NULL, NULL, 5, 1, 5), exp(-1.0), 1e-12) || COT(NULL, NULL, 6.5, 1, 5) != 0)
        return 1;
    /* The truncation error of a central difference goes with h squared, about 1e-10 here, far
       below the tolerance of 1e-6. */
    COT(&d1, &d2, 5.3, 1, 5);
    if (!near(d1, (COT(NULL, NULL, 5.3 + h, 1, 5) - COT(NULL, NULL, 5.3 - h, 1, 5)) / (2 * h), 1e-6))
        return 2;
    Hassel_b(xi, xj, pair, &b, &db, &d2b, 1.0, 1.0, 0.2);
    if (pair[0] != 1.2 || !near(pair[3], 1.2, 1e-15) || !near(pair[4], 1 / 1.2, 1e-15) || !(b > 0))
        return 3;
    /* d1 and d2 now merely receive derivatives that are not needed. Moving xi along x changes the
       distance by the same amount, so the quotient is the derivative by distance. */
    Hassel_b(lower, xj, ignored, &below, &d1, &d2, 1.0, 1.0, 0.2);
    Hassel_b(upper, xj, ignored, &above, &d1, &d2, 1.0, 1.0, 0.2);
    return near(db, (above - below) / (2 * h), 1e-6 * (1 + fabs(db))) ? 0 : 4;
}

/* Born radii: an atom far from any other keeps its own radius. */
static int bornRadii(void)
{
    static const double xyz[6] = {0, 0, 0, 100, 0, 0};
    static const float xyzF[6] = {0, 0, 0, 100, 0, 0};
    double rho[2] = {1.5, 1.5};
    float rhoF[2] = {1.5f, 1.5f};
    const int two = 2, first = 1;
    /* Atom numbers are passed counted from 1. The tolerance leaves room for a slight effect of the
       neighbour 100 away. */
    if (!near(effbornrad_(&two, xyz, rho, &first), 1.5, 1e-3) ||
        !near(effbornrad_sp_(&two, xyzF, rhoF, &first), 1.5, 1e-3))
        return 1;
    return 0;
}

/* The symmetric eigen-solvers on [[2, 1], [1, 2]]: eigenvalues 1 and 3, vectors (1, -1) and (1, 1) / sqrt 2.
 */
static int eigenvalues(void)
{
    const int two = 2;
    double a[4], w[2], work[32], e[2], d[2], e2[2], u[2];
    int p1[2], p2[2], p3[2], form;

    for (form = 0; form < 4; ++form) {
        /* The solvers overwrite the matrix with its eigenvectors, so each pass must fill it again. */
        a[0] = 2, a[1] = 1, a[2] = 1, a[3] = 2;
        w[0] = w[1] = 0;
        if (form == 0) {
            ssqeig_ab0_(&two);
            ssqeig_ab_(&two, a, w);
        } else if (form == 1)
            ssqeig_ab1_(&two, a, w, work);
        else if (form == 2)
            ssqeig_ab2_(&two, a, w, e, d, e2, p1, p2, p3, u);
        else
            ssqeig2_(&two, a, w);
        /* An eigenvector's sign is arbitrary, so the first one is checked by the size of a[0] and
           by its two components cancelling. The answer, 1 to 4, tells which solver failed. */
        if (!near(w[0], 1, 1e-12) || !near(w[1], 3, 1e-12) || !near(fabs(a[0]), sqrt(0.5), 1e-12) ||
            !near(a[0] + a[1], 0, 1e-12))
            return 1 + form;
    }
    return 0;
}

static int vectorsAndMatrices(void)
{
    const int three = 3, two = 2, k = 2, four = 4, one = 1, slot = 1, position = 9;
    const double s = 2, values[4] = {3, -1, 2, 0.5}, insertedValue = -0.1, masses[1] = {4};
    const double identity[4] = {1, 0, 0, 1}, m[4] = {1, 2, 3, 4};
    double a[3] = {1, 2, 3}, b[3], work[4], product[4], magnitudes[2],
           hessian[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int positions[2];

    /* b becomes (2, 4, 6) and the product 2 + 8 + 18 = 28; small integers are exact in a double,
       so no tolerance is needed. */
    ascale_(&three, &s, a, b);
    if (b[2] != 6 || sprod_(&three, a, b) != 28)
        return 1;
    aclear_(&three, a);
    if (a[0] != 0 || a[2] != 0)
        return 2;
    /* Finds the k smallest magnitudes, with positions from 1: of 3, 1, 2 and 0.5 these are 0.5 at
       4 and 1 at 2. */
    check_value_(&k, positions, magnitudes, &four, values);
    if (positions[0] != 4 || positions[1] != 2 || magnitudes[0] != 0.5 || magnitudes[1] != 1)
        return 3;
    /* Works on the lists that the previous call left: 0.1 enters slot 1, 0.5 moves to slot 2, and
       1 drops out because k is 2. */
    insert_value_(&position, &slot, &insertedValue, &k, positions, magnitudes);
    if (positions[0] != 9 || positions[1] != 4 || !near(magnitudes[0], 0.1, 1e-15) || magnitudes[1] != 0.5)
        return 4;
    /* Identity transforms must return m bit for bit; m is not symmetric, so a transposed result
       would fail too. */
    onetr_(&two, &two, identity, identity, work, m, product);
    if (memcmp(product, m, sizeof m) != 0)
        return 5;
    /* Each element is divided by the root of the product of its two masses: 1 / sqrt(4 * 4) =
       0.25. */
    masswt_(&one, &three, hessian, masses);
    if (hessian[0] != 0.25 || hessian[4] != 0.25 || hessian[1] != 0)
        return 6;
    prnthess_(&two, m);
    return 0;
}

/* Moments of inertia in amu A^2 from coordinates in bohr (0.529177 A). */
static int moments(void)
{
    static const double line[9] = {-1, 0, 0, 0, 0, 0, 1, 0, 0}, bent[9] = {-1, 0, 0, 0, 1, 0, 1, 0, 0};
    const double masses[3] = {1, 0, 1}, bohr = 0.52917721;
    const int three = 3;
    double mass = 0, principal[3];

    /* True comes back as -1. The middle atom is off the line only in `bent`. */
    if (is_linear_(&three, line) != -1 || is_linear_(&three, bent) != 0)
        return 1;
    /* Two unit masses 1 bohr from the centre give 2 * 0.529177^2 = 0.56 about either perpendicular
       axis and 0 about the line itself, in ascending order. */
    moment_(&three, line, &mass, principal, masses);
    if (mass != 2 || !near(principal[0], 0, 1e-9) || !near(principal[1], 2 * bohr * bohr, 1e-6) ||
        !near(principal[2], principal[1], 1e-9))
        return 2;
    return 0;
}

/* Argon at 298.15 K and 1 atm: the Sackur-Tetrode entropy, 36.98 cal/(mol K), the standard value. */
static int thermochemistryOfArgon(void)
{
    static const double noMoments[3] = {0, 0, 0};
    double entropy = 0, enthalpy = 0, freeEnergy = 0, heatCapacity = 0;
    /* A single atom has neither vibrations nor moments of inertia, so translation accounts for the
       entropy and the heat capacity. */
    thermoc("C1 ", 1, 0, NULL, noMoments, &entropy, 39.948, 0, 0, 0, 0, 298.15, 1, 1, &enthalpy, &freeEnergy,
            &heatCapacity, NULL, NULL);
    /* A monatomic gas: Cv = 3/2 R = 2.981 cal/(mol K). */
    if (!near(entropy, 36.98, 0.05) || !near(heatCapacity, 2.981, 0.01))
        return 1;
    return 0;
}

/* Water lies in the C2v point group. */
static int pointGroups(void)
{
    static const int elements[3] = {8, 1, 1};
    static const double xyz[9] = {0, 0, 0, 1.43, 1.1, 0, -1.43, 1.1, 0};
    const int three = 3, on = 1;
    const double tol = 1e-3;
    double xyzOut[9], trans[9], ops[48 * 9], copy[9], centroid[3];
    int image[3 * 120], order = 0, nOps = 0;
    char group[4] = "   ", display[5];

    /* The final 3 is the length of `group`, passed after the other arguments as Fortran does. The
       name keeps a literal N, with the 2 in `order`; the four operations are the identity, the
       twofold axis and two mirror planes. */
    symtry_(&three, elements, xyz, group, &order, xyzOut, trans, &nOps, image, ops, &tol, &on, &on, 3);
    if (strncmp(group, "CNV", 3) != 0 || order != 2 || nOps != 4)
        return 1;
    /* prettygroup_ rewrites its text in place, so it gets a terminated copy. */
    memcpy(display, group, 3);
    display[3] = '\0';
    prettygroup_(display, order);
    if (strcmp(display, "C2v") != 0)
        return 2;
    /* center_ moves the coordinates it is given, hence the copy. Without masses the centroid is
       the plain mean, (0 + 1.1 + 1.1) / 3 in y. */
    memcpy(copy, xyz, sizeof copy);
    center_(&three, NULL, copy, centroid);
    if (!near(centroid[1], 2.2 / 3, 1e-12) || !near(copy[1] + copy[4] + copy[7], 0, 1e-12))
        return 3;
    return 0;
}

/* The hundreds name the group of checks and the rest the check within it: 403 is the third check
   of vectorsAndMatrices. Groups after the first failure do not run. */
int analyseInC(void)
{
    int failed;
    if ((failed = twoSpheres()))
        return failed;
    if ((failed = pairFunctions()))
        return 100 + failed;
    if ((failed = bornRadii()))
        return 200 + failed;
    if ((failed = eigenvalues()))
        return 300 + failed;
    if ((failed = vectorsAndMatrices()))
        return 400 + failed;
    if ((failed = moments()))
        return 500 + failed;
    if ((failed = thermochemistryOfArgon()))
        return 600 + failed;
    if ((failed = pointGroups()))
        return 700 + failed;
    return 0;
}
