/* Molecular dynamics. Lengths are Angstrom, times ps, masses g/mol, temperatures K and pressures atm. */
#ifndef ZQMIN_DYNAMICS_H
#define ZQMIN_DYNAMICS_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* Runs the simulation that the molecule's keywords ask for, or carries on the last one up to SIM_TIME=.
 * Answers 0, 14 when it was stopped, 23 to 25 when a step failed, or the status of the set-up. */
ZQ_API int doDynamics(MmMolecule* m);

/* The set-up of a fresh run. Velocities and gradient hold three numbers an atom, the masses one. The
 * velocities are read if `velocitiesSupplied`, the masses if `resume`; all four arrays are written. */
ZQ_API int SetUp_DynFF(MmMolecule* m, double* velocities, double* gradient, double* masses, double* invMasses,
                       int applyOpls, double temperature, double fieldStrength, double boxX, double boxY,
                       double boxZ, int useCurrentLengths, int velocitiesSupplied, int minimizeCycles,
                       int resume, const char* callerFile, int callerLine);

/* The start of a run's first step on the host's arrays, three values an atom: the accelerations from the
 * set-up's gradient, a = -418.4 invMass g (A/ps^2) for the first `nCopy` values and 0 up to `nCoord`, then
 * the velocity pass of the constraints over `velocities` with the step `dt` (ps). The molecule's own
 * coordinates, velocities and stored gradient are left as they are; `molCenters` is not read and may be NULL.
 * Answers 0, or 1 without a molecule, before SetUp_DynFF, without an array, for counts beyond 3 values an
 * atom or values that are not finite. */
ZQ_API int initForces(MmMolecule* m, double* molCenters, double* xyz, double* velocities,
                      const double* invMasses, double* accelerations, double dt, int nCoord, int nCopy);

/* Couples each kind of motion to a bath of its own, by the ensemble number `mode`, after removing the motion
 * of the whole system when `removeSystemMotion` is set; without `scale` it only measures. `dt` in ps,
 * `target` in K. Does nothing before SetUp_DynFF or with numbers that are not finite. */
ZQ_API void berendsenMod2(MmMolecule* m, int mode, int removeSystemMotion, int scale, double dt,
                          double target);

/* Moves each separate molecule of a periodic box back into it, by whole box edges, when the plain mean of its
 * atoms lies more than margin[axis] outside; molecules with a frozen atom stay. The host's coordinates `xyz`
 * (three an atom) are wrapped in place, or the molecule's own when it is NULL. `moved` (may be NULL)
 * receives the number of molecules moved. Margins or coordinates that are not finite change nothing. */
ZQ_API void wrapMolecule(MmMolecule* m, double* xyz, const double margin[3], int* moved);

/* The van der Waals volume and area of one of the separate molecules, or of all if `molIndex` is negative.
 * Both are -1 when a coordinate is not finite. */
ZQ_API double TotalMolecularVolume(const double* xyz, int molIndex, double* area, MmMolecule* m);

/* ---- Parameters of the host's own, by OPLS type. Of several nodes that match a term, the last holds. */

typedef struct OplsBond {
    double length, k;
    int type1, type2;
    void* spare;
    struct OplsBond* next;
} OplsBond;

typedef struct OplsAngle {
    double degrees, k;
    int spare, centre, end1, end2;
    struct OplsAngle* next;
} OplsAngle;

typedef struct OplsTorsion {
    double v1, v2, v3;
    int spare, types[4];
    struct OplsTorsion* next;
} OplsTorsion;

/* Lends the molecule the lists and `types`, two numbers an atom of which the second is its type. Answers 1.
 */
ZQ_API int OPLS_PARAMETER_SETUP(const int* types, OplsBond* const* bonds, OplsAngle* const* angles,
                                OplsTorsion* const* torsions, MmMolecule* m);
/* Applies the "BOND", "ANGLE" or "TORSION" list to the molecule's present terms. */
ZQ_API void OPLS_SETUP(const char* kind, MmMolecule* m);

/* ---- Random numbers, drawn from rand(). */

ZQ_API void RandVec3(double* unitVector);
ZQ_API double GaussRandom_QEL(void);
ZQ_API double GaussRandom1_QEL(double sigma);
ZQ_API double BoltzmannRandom_QEL(double mass, double temperature); /* m/s */
/* These two draw their deviates in pairs, and keep the second for the next call. */
ZQ_API double GaussRandom1(double sigma);
ZQ_API double BoltzmannRandom(double mass, double temperature); /* Angstrom/ps */

#endif
