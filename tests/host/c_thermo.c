/* Frequencies and thermochemistry from C99, against constants: one cm-1 is 2.859144e-3 kcal/mol, and a
 * stretch of k = 1000 kcal/(mol A^2) between two atoms of 1 amu has 4856.3 cm-1. Each function answers 0 if
 * every check holds, or the number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

#define WAVENUMBER_IN_KCAL 2.859144e-3

/* Water's three modes: the zero-point energy is half their sum, and the translational entropy that of
 * Sackur and Tetrode, 34.61 cal/(mol K) at 298.15 K and 1 atm. */
static int waterModes(void)
{
    static const double xyz[9] = {0, 0, 0, 1.43, 1.1, 0, -1.43, 1.1, 0},
                        masses[3] = {15.9949, 1.00783, 1.00783};
    static const double frequencies[3] = {1600, 3700, 3800};
    const int three = 3, order = 2, quiet = -1;
    const double temperature = 298.15, pressure = 1, step = 0;
    int intOptions[100], limited = -1;
    double realOptions[100], result[MM_THERMO_COUNT], range[MM_THERMO_COUNT];

    memset(intOptions, 0, sizeof intOptions);
    memset(realOptions, 0, sizeof realOptions);
    intOptions[MM_THERMO_INT_UNIT] = MM_THERMO_UNIT_KCAL;
    realOptions[MM_THERMO_REAL_SCALE] = 1;
    if (thermo2_(&three, "C2v", &order, NULL, xyz, &temperature, &pressure, &three, frequencies, intOptions,
                 realOptions, masses, &quiet, result, NULL, NULL, &limited, 3, 0) != 0)
        return 1;
    if (!near(result[MM_THERMO_ZPE], 0.5 * 9100 * WAVENUMBER_IN_KCAL, 1e-3) ||
        !near(result[MM_THERMO_S_TRANSLATION] * 1000, 34.61, 0.03))
        return 2;
    if (thermorange_(&three, "C2v", &order, NULL, xyz, &temperature, &temperature, &step, &pressure, &three,
                     frequencies, intOptions, realOptions, masses, &quiet, range, 3) != 0 ||
        !near(range[MM_THERMO_ZPE], result[MM_THERMO_ZPE], 1e-9))
        return 3;
    deleteDprop("THERMO_RANGE_TEMPS", NULL);
    deleteDprop("THERMO_RANGE_GIBBS", NULL);
    deleteDprop("THERMO_RANGE_H", NULL);
    deleteDprop("THERMO_RANGE_S", NULL);
    deleteDprop("THERMO_RANGE_CV", NULL);
    return 0;
}

/* The stretch of two atoms of 1 amu along x, from its Hessian in kcal/(mol A^2). */
static int diatomicStretch(void)
{
    const double k = 1000, xyz[6] = {0, 0, 0, 0.74, 0, 0}, masses[2] = {1, 1};
    const int two = 2, order = 1, six = 6, level = 0;
    const double wavenumber = 4856.3;
    double hessian[36], result[MM_THERMO_COUNT], projector[36], vectors[36], weighted[36], bohr[6];
    double frequencies[6] = {0, 0.1, -0.1, 0, 0, wavenumber}, modes[36], product;
    char labels[19] = "A  A  A  A  A  SG ";
    int nvib = 6, i, j, l;

    memset(hessian, 0, sizeof hessian);
    hessian[0] = hessian[21] = k;
    hessian[3] = hessian[18] = -k;
    vib_freqc_(&two, xyz, NULL, hessian, masses, "C1 ", &order, result, 3);
    if (!near(result[MM_THERMO_ZPE], 0.5 * wavenumber * WAVENUMBER_IN_KCAL, 0.01))
        return 1;

    /* The projector of the rigid motions is idempotent, and leaves no translation in the Hessian. */
    for (i = 0; i < 6; ++i)
        bohr[i] = xyz[i] / 0.52917721;
    memcpy(weighted, hessian, sizeof weighted);
    masswt_(&two, &six, weighted, masses);
    projectm_(&two, &six, &level, bohr, projector, vectors, weighted, masses);
    for (i = 0; i < 6; ++i)
        for (j = 0; j < 6; ++j) {
            product = 0;
            for (l = 0; l < 6; ++l)
                product += projector[6 * i + l] * projector[6 * l + j];
            if (!near(product, projector[6 * i + j], 1e-9))
                return 2;
        }
    for (i = 0; i < 6; ++i)
        if (!near(weighted[6 * i + 1] + weighted[6 * i + 4], 0, 1e-9)) /* a shift along y */
            return 3;
    {
        const double centre[3] = {0.37 / 0.52917721, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        formtrm_(&two, &six, bohr, centre, axes, vectors, masses);
        if (!isfinite(vectors[0]))
            return 4;
    }
    /* Of six modes a linear molecule keeps one: the five of least frequency go. */
    memset(modes, 0, sizeof modes);
    normout_(&two, &six, NULL, modes, frequencies, labels, &nvib, NULL, NULL, NULL, "C1 ", bohr, 0, 3, 3);
    if (nvib != 1 || frequencies[0] != wavenumber)
        return 5;
    {
        int intOptions[100];
        double realOptions[100];
        memset(intOptions, 0, sizeof intOptions);
        memset(realOptions, 0, sizeof realOptions);
        realOptions[MM_THERMO_REAL_SCALE] = 1;
        normoutwrite_(&two, &six, &nvib, "XYZ", modes, frequencies, labels, intOptions, realOptions,
                      "H1      H2      ", 3, 3, 8);
    }
    return 0;
}

int computeThermochemistryInC(void)
{
    int failed;
    if ((failed = waterModes()))
        return failed;
    if ((failed = diatomicStretch()))
        return 100 + failed;
    return 0;
}
