/* The minimizers for a host's own function, the remaining symmetry and volume routines, units, radii and
 * formulas from C99, against minima, point groups and constants known beforehand. Each function answers 0 if
 * every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

#define PI 3.14159265358979323846

/* (x0 - 1)^2 + 2 (x1 + 0.5)^2, whose minimum is at (1, -0.5). The differences are taken over a tenth of the
 * characteristic step. */
static void bowl(const int* n, const double* x, const double* settings, double* E, const int* kind,
                 void* user)
{
    (void)n, (void)settings, (void)kind;
    ++*(int*)user;
    *E = (x[0] - 1) * (x[0] - 1) + 2 * (x[1] + 0.5) * (x[1] + 0.5);
}

static void bowlWithDerivatives(const int* n, const double* x, double* E, double* G, double* H,
                                const double* dir, const double* settings, const int* request, int* spare,
                                void* context)
{
    (void)n, (void)settings, (void)spare, (void)context;
    *E = (x[0] - 1) * (x[0] - 1) + 2 * (x[1] + 0.5) * (x[1] + 0.5);
    if (*request == 11) {
        G[0] = 2 * (x[0] - 1) * dir[0] + 4 * (x[1] + 0.5) * dir[1];
        H[0] = 2 * dir[0] * dir[0] + 4 * dir[1] * dir[1];
        return;
    }
    if (*request >= 2)
        G[0] = 2 * (x[0] - 1), G[1] = 4 * (x[1] + 0.5);
    if (*request >= 3)
        H[0] = 2, H[1] = 0, H[2] = 0, H[3] = 4;
}

static int minimizers(void)
{
    const paramBounds bounds[2] = {{-10, 10, 0.01, 1}, {-10, 10, 0.01, 1}};
    double x[2];
    int calls = 0, form;

    for (form = 0; form < 2; ++form) {
        x[0] = 3, x[1] = 2;
        if ((form == 0 ? doEonlyMin(0, 2, x, bounds, 0, bowl, 0.1, &calls)
                       : doUmin(2, 2, x, bounds, 0, bowl, 0.1, &calls)) != 0)
            return 1 + form;
        if (!near(x[0], 1, 0.006) || !near(x[1], -0.5, 0.006) || calls < 3)
            return 3 + form;
    }
    x[0] = 3, x[1] = 2;
    if (doSimpleMin(0, 2, x, bounds, 0, bowlWithDerivatives, NULL) != 0 || !near(x[0], 1, 0.006) ||
        !near(x[1], -0.5, 0.006))
        return 5;
    return 0;
}

/* After a BFGS update H s equals the change of the gradient (the secant condition). */
static int secantUpdate(void)
{
    double H[4] = {1, 0, 0, 1}, work[4], Hs0, Hs1;
    const double s[2] = {0.5, -0.25}, g[2] = {1.5, 0.25}, gOld[2] = {0.5, 0.75};
    int info = -1;
    updateHessian(2, 2, H, s, g, gOld, 1, work, &info);
    Hs0 = H[0] * s[0] + H[1] * s[1];
    Hs1 = H[2] * s[0] + H[3] * s[1];
    if (info != 2 || !near(Hs0, g[0] - gOld[0], 1e-12) || !near(Hs1, g[1] - gOld[1], 1e-12) ||
        !near(H[1], H[2], 1e-12))
        return 1;
    return 0;
}

/* Water in the plane z = 0 (bohr): C2v with two unique atoms and two symmetric degrees of freedom, its
 * symmetric stretch and its bend. */
static int symmetryOfWater(void)
{
    static const int elements[3] = {8, 1, 1};
    static const double xyz[9] = {0, 0, 0, 1.43, 1.1, 0, -1.43, 1.1, 0};
    const int three = 3, on = 1, two = 2;
    double tol = 1e-3, xyzOut[9], trans[9], ops[48 * 9], moved[9], axis[3], angle = 0, scale = 0,
           tidyTol = 1e-3;
    double transform[16], ax = 0, ay = 0, az = 0, xyzNew[9], avgMove = -1, maxMove = -1;
    int image[3 * 48], order = 0, nOps = 0, nUnique = 0, unique[3], dof = -1, status = -1, i, op;
    int nOps1 = 0, nUnique1 = 0, dof1 = 0, nOps2 = 0, nUnique2 = 0, dof2 = 0;
    char group[4] = "   ", code[4] = "CNV", group1[8], group2[8];

    symaxs_(&three, elements, xyz, xyzOut, trans, group, &order, &tol, &on, &on, 3);
    if (strncmp(group, "CNV", 3) != 0 || order != 2)
        return 1;
    symtryq_(&three, elements, xyz, group, &order, xyzOut, trans, &nOps, image, ops, &tol, &on, &on, &status,
             3);
    if (strncmp(group, "CNV", 3) != 0 || nOps != 4)
        return 2;
    mmnumdof_(&three, &nOps, group, &order, &dof, &nUnique, unique, image, NULL, &status, 3);
    if (status != 0 || nUnique != 2 || dof != 2)
        return 3;
    /* One hydrogen moved a little is put back as the mirror image of the other. */
    memcpy(moved, xyzOut, sizeof moved);
    for (i = 0; i < 3; ++i)
        if (unique[i] == 3) /* keep the first hydrogen as the unique one */
            unique[i] = 2;
    forcesym_(&three, &nUnique, unique, &nOps, image, ops, NULL, moved);
    tidysym_(&three, &nUnique, unique, &nOps, image, ops, NULL, moved, &tidyTol);
    fixcoords_(&three, moved, trans, &nOps, ops, group, &order, &nUnique, &dof, &tidyTol, image, unique, NULL,
               NULL);
    if (!near(hypot(moved[3] - moved[0], moved[4] - moved[1]),
              hypot(moved[6] - moved[0], moved[7] - moved[1]), 1e-9))
        return 4;
    /* Among the operations are the C2 rotation (angle pi) and two reflections (scale -1). */
    for (op = 0, i = 0; op < nOps; ++op) {
        rm2vec_(ops + 9 * op, axis, &angle, &scale);
        i += near(angle, PI, 1e-9) && scale > 0;
    }
    if (i != 1)
        return 5;
    prettygroupf_(code, &two, 3);
    if (strncmp(code, "C2v", 3) != 0)
        return 6;
    /* A quarter turn about z. */
    memset(transform, 0, sizeof transform);
    transform[1] = 1, transform[4] = -1, transform[10] = 1, transform[15] = 1;
    convertMatrixAxisAngle(transform, &ax, &ay, &az, &angle, &scale, 0);
    if (!near(fabs(angle), PI / 2, 1e-9) || !near(fabs(az), 1, 1e-9) || !near(scale, 1, 1e-9))
        return 7;
    if (symsearch_(3, elements, xyz, group1, &nOps1, &nUnique1, &dof1, xyzNew, group2, &nOps2, &nUnique2,
                   &dof2, &avgMove, &maxMove) != 0 ||
        strcmp(group1, "C2v") != 0 || nOps1 != 4 || nOps2 != 0)
        return 8;
    /* Flat in z = 0, every atom its own unique atom. */
    flatCsSymtry(&three, NULL, xyz, group, &order, xyzOut, &tol, trans, &nOps, &dof, &nUnique, unique, image,
                 ops);
    if (strncmp(group, "CS", 2) != 0 || nUnique != 3)
        return 9;
    return 0;
}

/* Two unit spheres one Angstrom apart, by atom: each has 3 pi of area and half the union's volume. */
static int volumesByAtom(void)
{
    const double x[2] = {0, 1}, y[2] = {0, 0}, z[2] = {0, 0}, unionVolume = 8 * PI / 3 - PI * 5 / 12;
    double radii[2] = {1, 1}, areas[2] = {0, 0}, volumes[2] = {0, 0};
    const float xyzF[6] = {0, 0, 0, 1, 0, 0}, radiiF[2] = {1, 1};
    float rmax = 0;
    const int two = 2, first = 0, every = 1, sphere = 1;
    int failed = 0;

    if (getCPKav1at(&two, &first, x, y, z, radii, areas, volumes) != 0 || !near(areas[0], 3 * PI, 1e-6) ||
        !near(volumes[0], unionVolume / 2, 1e-6))
        return 1;
    areas[0] = areas[1] = volumes[0] = volumes[1] = 0;
    volume_(areas, volumes, x, y, z, radii, &two, &every, &sphere, &failed);
    if (failed != -1 || !near(areas[1], 3 * PI, 1e-6) || !near(volumes[0] + volumes[1], unionVolume, 1e-6))
        return 2;
    {
        const int one = 1;
        maxrad_sp_(&two, xyzF, &one, radiiF, &rmax);
    }
    if (!near(rmax, 2, 1e-6))
        return 3;
    return makeradcheader_(NULL, radii) == 0 ? 0 : 4;
}

static int unitsRadiiAndFormulas(void)
{
    /* Atomic units: 1 hartree is 627.5095 kcal/mol and 1 bohr 0.529177 Angstrom. */
    const unsigned atomicUnits = 2u << 28;
    const int count = 104;
    const double x[3] = {1, 0, 0}, origin[3] = {0, 0, 0}, y[3] = {0, 1, 0}, up[3] = {0, 1, 1};
    double energy = 0, gradient = 0, length = 0, radii[104], angle = 0, value = 0;
    char label[9], text[64];

    getUnitCnv(0, &energy, &gradient, &length, label);
    if (energy != 1 || length != 1)
        return 1;
    getUnitCnv(atomicUnits, &energy, &gradient, &length, label);
    if (!near(1 / energy, 627.5095, 0.01) || !near(length * 0.529177, 1, 1e-4))
        return 2;
    readradii_(radii, &count);
    if (!(radii[1] > 0.8 && radii[1] < radii[6] && radii[6] < 2.2))
        return 3;
    make2x2table();
    vangle3d_(x, origin, y, &angle);
    if (!near(angle, PI / 2, 1e-12))
        return 4;
    vdihedrald_(x, origin, y, up, &angle);
    if (!near(fabs(angle), PI / 2, 1e-12))
        return 5;
    if (BDformulaParse2("1+2*3", text, 0, &value, NULL) != 0 || value != 7)
        return 6;
    if (BDformulaParse2("", text, 0, &value, NULL) != 6)
        return 7;
    return 0;
}

int minimizeAndAnalyseMoreInC(void)
{
    int failed;
    if ((failed = minimizers()))
        return failed;
    if ((failed = secantUpdate()))
        return 100 + failed;
    if ((failed = symmetryOfWater()))
        return 200 + failed;
    if ((failed = volumesByAtom()))
        return 300 + failed;
    if ((failed = unitsRadiiAndFormulas()))
        return 400 + failed;
    return 0;
}
