/* The van der Waals (CPK) volume and surface area of a molecule, taken as a union of spheres.
 *
 * An atom's area is the part of its sphere that lies inside no other; its volume is the part of the union
 * on its side of the radical planes. Lengths are Angstrom. In a table of radii a negative entry stands for
 * the element's default; elements beyond 103 take the entry of 103.
 */
#ifndef ZQMIN_VOLUME_H
#define ZQMIN_VOLUME_H

#include <zqmin/export.h>

/* `radii[z - 1]` is the radius of element z, so a dummy atom reads the entry BEFORE the first: fill 104
 * entries with readradii_ and pass the address of the second. `atomAreas` and `atomVolumes` may be NULL.
 * Answers 0, or 1 on failure, which includes a NULL count, output or, for atoms, input, and coordinates that
 * are not finite. */
ZQ_API int getvolume_(const int* natoms, const double* xyz, const int* atomicNumbers, const double* radii,
                      double* volume, double* area, double* atomAreas, double* atomVolumes);

/* Here `radii[z]` is the radius of element z, and the answer is 1 on SUCCESS, 0 on failure, which includes
 * coordinates that are not finite.
 * `atomAreas` may be NULL; the other pointers are refused with 0. */
ZQ_API int GetCPKVolumeAreaExp(const int* natoms, const double* xyz, const int* atomicNumbers,
                               const double* radii, double* volume, double* area, double* atomAreas);

/* Fills only the entries of `atom`, counted from 0. Here `radii` is by atom; should the atom's share not be
 * resolved, its radius grows in steps of 0.001. Answers 0; with a NULL it does nothing, and it refuses
 * an atom outside the molecule and coordinates that are not finite with 1. */
ZQ_API int getCPKav1at(const int* natoms, const int* atom, const double* x, const double* y, const double* z,
                       double* radii, double* atomAreas, double* atomVolumes);

/* One attempt at the share of `sphere`, counted from 1 (mode 0), or of every sphere (mode 1).
 * `failedSphere` becomes the first that could not be resolved, or -1; it stays at the first when a coordinate
 * is not finite. With a NULL it does nothing. */
ZQ_API void volume_(double* atomAreas, double* atomVolumes, const double* x, const double* y, const double* z,
                    const double* radii, const int* natoms, const int* mode, const int* sphere,
                    int* failedSphere);

/* Prints the radii of elements 1 to 103 as the C source of an array; `radii[0]` is hydrogen's. Without a
 * count or radii it prints nothing and answers 0. */
ZQ_API int makeradcheader_(const int* count, const double* radii);

#endif
