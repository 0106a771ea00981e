/* The geometry behind the solvation models: exposed areas, Born radii and two pair functions.
 * All are re-entrant. Lengths are Angstrom. Those that need memory answer NaN when there is none, and so do
 * those that take a count or an atom by address when it is NULL.
 */
#ifndef ZQMIN_SOLVATION_H
#define ZQMIN_SOLVATION_H

#include <zqmin/export.h>

/* The solid angle, 0 to 4 pi, of the part of a sphere that lies inside none of `n` others. Each of those has
 * `ld` numbers in `xyz`: with 3, its position; with more, its offset from the centre and then its distance.
 * One whose radius is not positive is passed over. Where three circles of intersection meet in a point, `r`
 * is enlarged by a few parts in 1e9 (in the float forms, 1e5). Missing arrays answer NaN. */
ZQ_API double areal1n_(const double* xyz, const int* n, const int* ld, const double* radii, double* r,
                       const double* centre);
ZQ_API void areac_(const double* xyz, const int* n, const int* ld, const double* radii, double* r,
                   const double* centre, double* area);
ZQ_API float areal1n_sp_(const float* xyz, const int* n, const int* ld, const float* radii, float* r,
                         const float* centre);
ZQ_API void areac_sp_(const float* xyz, const int* n, const int* ld, const float* radii, float* r,
                      const float* centre, float* area);

/* The effective Born radius of atom `k` among atoms with the Coulomb radii `rho`; NaN if there is no such
 * atom or array. Its own radius may be enlarged as above. */
ZQ_API double effbornrad_(const int* n, const double* xyz, double* rho, const int* k);
ZQ_API float effbornrad_sp_(const int* n, const float* xyz, float* rho, const int* k);

/* The radius of the smallest sphere about atom `k` that holds all the atoms' spheres; NaN without the atom or
 * an array. */
ZQ_API void maxrad_(const int* n, const double* xyz, const int* k, const double* radii, double* rmax);
ZQ_API void maxrad_sp_(const int* n, const float* xyz, const int* k, const float* radii, float* rmax);

/* The switch exp(-DR / (Rbar + DR - R)), which is 0 from Rbar + DR on. `d1` and `d2`, which may be NULL,
 * receive its derivatives by R. */
ZQ_API double COT(double* d1, double* d2, double R, double DR, double Rbar);

/* The area `b` of sphere i that lies inside sphere j, both enlarged by `rs`, and its derivatives by their
 * distance. `pair` receives xi - xj, the distance and its inverse. */
ZQ_API void Hassel_b(const double* xi, const double* xj, double pair[5], double* b, double* db, double* d2b,
                     double ri, double rj, double rs);

#endif
