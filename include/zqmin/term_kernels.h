/* The energy terms one family at a time, over a host's own term arrays. Each routine evaluates `n` entries
 * laid out as the force-field record lays out its lists, with the record `ff` of a job (getMmForceField)
 * for the atom count, the layout of the block Hessian and what a family reads besides its own arrays.
 *
 * Common arguments:
 *   - x: three coordinates (Angstrom) for each atom of the record. Atoms in the entries count from 0.
 *   - gradFlag: add the gradient (kcal/mol/A) into g, three numbers for each atom of the record.
 *   - hessFlag, looked at only with gradFlag: add the second derivatives into H, the record's block Hessian
 *     as 9 (N + B) numbers: the N diagonal blocks of the atoms, then the B blocks that getMmHessBlockCount
 *     counts, in the order of the record's map, each row by row. A pair without a block is left out.
 *   - tv: two numbers, a length and its inverse, for each entry of the record's stretch list; the stretch
 *     terms write them, and the others read those that their stretch indices name (-1 names none, and the
 *     distance is then measured). A stretch index must lie within the record's stretch list.
 *   - E receives the energy (kcal/mol), set and not added.
 * The term routines answer 0, or 1 with a message and nothing touched when an argument is refused: a NULL
 * record or array that the call needs, a count below 0, an atom or stretch index outside the record,
 * non-finite coordinates, or a Hessian asked of a record without a block Hessian. The routines further on
 * say what they answer.
 */
#ifndef ZQMIN_TERM_KERNELS_H
#define ZQMIN_TERM_KERNELS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>

/* The number of pair blocks B of the record's block Hessian, or -1 when it has none (or ff is NULL); and
 * where the block of atoms a and b (from 0, either order) lies among them, or -1 when the pair has none. A
 * pair's block has the rows of its lower atom and the columns of the higher. */
ZQ_API int getMmHessBlockCount(const MmForceField* ff);
ZQ_API int getMmHessBlockOf(const MmForceField* ff, int a, int b);

/* Stretches: `pairs` two atoms an entry, `r0` the lengths (A; -b is flat below b in EGbond1) and `k` the
 * force constants (md/A; not positive: off). EGbond3 is MMFF94's quartic form, EGbond1 the harmonic one.
 * tv here holds the two numbers of these n entries. */
ZQ_API int EGbond3(int n, const double* x, const int* pairs, const double* r0, const double* k, int gradFlag,
                   int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff);
ZQ_API int EGbond1(int n, const double* x, const int* pairs, const double* r0, const double* k, int gradFlag,
                   int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff);
/* Ligand points held at the centroid of their members: `k` (md/A; not positive: off) and 32 ints an entry,
 * the point's atom, the member count (1 to 30) and the members. */
ZQ_API int EGcent(int n, const double* x, const double* k, const int* groups, int gradFlag, int hessFlag,
                  double* E, double* g, double* H, MmForceField* ff);

/* MMFF94's bends: slots of 5 ints (stretch of i-j, stretch of k-j, i, j, k; both stretches given) and of 4
 * doubles (theta0 in radians, ka, and the stretch-bend constants of i-j and k-j). The nBends bends fill the
 * first slots, the nLinear linear bends the last, of nSlots. r0 holds the reference length of each stretch
 * of the record. Ebend receives the bend energy, Esb that of the stretch-bends. */
ZQ_API int EGbend3(int nBends, int nLinear, int nSlots, const double* x, const int* atoms,
                   const double* params, const double* r0, int gradFlag, int hessFlag, double* tv,
                   double* Ebend, double* Esb, double* g, double* H, MmForceField* ff);
/* Harmonic bends: 5 ints as above (stretches may be -1) and 2 doubles (theta0 in radians, k in md A/rad^2).
 */
ZQ_API int EGbend1(int n, const double* x, const int* atoms, const double* params, int gradFlag, int hessFlag,
                   double* tv, double* E, double* g, double* H, MmForceField* ff);
/* Cosine-series angles: 5 ints as above, where an end -(p+1) stands for the centroid of ligand point p of
 * `groups` (32 ints a point, as for EGcent; p below the record's ligand-point count), and 5 doubles (K in
 * md A, C0 to C3). */
ZQ_API int EGbendU(int n, const double* x, const int* atoms, const double* params, const int* groups,
                   int gradFlag, int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff);
/* Angles kept between limits: 8 ints (four atoms, the stretches of a0-a1, a1-a2, a2-a3, and the mode: 0 the
 * angle a0-a1-a2 alone, -1 and 1 also a1-a2-a3 on the trans and cis sides) and 4 doubles (k in md A/rad^2,
 * the lower and upper limits in degrees, 0 for none, and one not read). */
ZQ_API int EGbendLim1(int n, const double* x, const int* atoms, const double* params, int gradFlag,
                      int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff);

/* Out-of-plane terms: 8 ints (i, the centre j, k, l, the stretches of j-i, j-k and j-l, one not read) and a
 * force constant each. EGoopW is MMFF94's Wilson angle (md A/rad^2, whatever its sign); EGoopPl the
 * height of the centre over the plane of i, k, l (kcal/mol/A^2), which reads no term values. */
ZQ_API int EGoopW(int n, const double* x, const int* atoms, const double* k, int gradFlag, int hessFlag,
                  double* tv, double* E, double* g, double* H, MmForceField* ff);
ZQ_API int EGoopPl(int n, const double* x, const int* atoms, const double* k, int gradFlag, int hessFlag,
                   double* E, double* g, double* H, MmForceField* ff);
/* Pins: atom `atoms[i]` is held within the sphere of 8 doubles `pins + 8 i` (the anchor x, y, z, the radius
 * in A, the force constant in md/A, three not read). */
ZQ_API int EGpin1(int n, const int* atoms, const double* pins, const double* x, int gradFlag, int hessFlag,
                  double* E, double* g, double* H, MmForceField* ff);

/* Torsions: 8 ints (i, j, k, l, the stretches of i-j, j-k and k-l, one not read) and V1 to V4 (kcal/mol).
 * With `offsets` each term adds its own offset (kcal/mol); without, half the record's offset sum is added
 * once. */
ZQ_API int EGtor3(int n, const double* x, const int* atoms, const double* params, const double* offsets,
                  int gradFlag, int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff);
/* Torsion restraints: 8 ints as above and 4 doubles (not read, J, K, k in kcal/mol): k (1 - cos(phi - phi0))
 * for J = cos phi0 and K = sin phi0; J + 2, J + 4 and J + 6 select the mirrored, band and cone forms, and J
 * above 7.0001 switches the restraint off. */
ZQ_API int EGtor1(int n, const double* x, const int* atoms, const double* params, int gradFlag, int hessFlag,
                  double* tv, double* E, double* g, double* H, MmForceField* ff);

/* The soft wall of a box centred on the origin with edges Lx, Ly, Lz (A), and the further planes of the
 * molecule's wall mode. nCoord is 3N; classOfAtom the van der Waals class of each atom in the record's
 * table. Sets wallVirial and adds into it, into g and into atomEnergy (N numbers, may be NULL). Answers the
 * energy, 0 in a periodic box, or NaN when refused. */
ZQ_API double Wallpotential(const double* x, double* g, int nCoord, const int* classOfAtom,
                            double* wallVirial, double* atomEnergy, double sigma, double eps, double Lx,
                            double Ly, double Lz, MmForceField* ff);
/* A uniform field along z: fieldType 1 gravity on the masses of a dynamics run, from the floor of a box Lz
 * high; 2 an electric field on `charges` (e, N numbers). Adds into g and atomEnergy (may be NULL); answers
 * the energy, 0 for other types or without masses, or NaN when refused. */
ZQ_API double ExternalPotential(const double* x, double* g, int nCoord, int fieldType, const double* charges,
                                double* atomEnergy, double strength, double Lz, MmForceField* ff);

/* Implicit solvation of the n atoms of the record (n must be the record's), with the host's solvation rows,
 * ten numbers an atom: radius (A; not positive: no parameters), overlap weight, surface tension and its
 * hydrogen correction (kcal/mol/A^2), the correction's switching middle (A), the halogen divisor, the
 * Coulomb radius (A), d, the charge (e), and the Born radius (A); NULL rows give 0. EGsolvFG puts fixed
 * tensions on pairwise solvent-accessible areas; EGsolvCT is the SM5 model, with pairwise areas and no Born
 * energy when `cheap`. Its Hessian leaves out couplings (it guides a minimizer). Unless `cheap`, EGsolvCT
 * writes the effective Born radius (A) of each atom with a radius and a charge into the tenth number of its
 * row. */
ZQ_API int EGsolvFG(int n, const double* xyz, const double* solvParams, int gradFlag, int hessFlag, double* E,
                    double* gradSlice, double* hessValues, MmForceField* ff);
ZQ_API int EGsolvCT(int n, const double* xyz, double* solvParams, int cheap, int gradFlag, int hessFlag,
                    double* E, double* gradSlice, double* hessValues, MmForceField* ff);

/* The far class: Coulomb terms over every pair of the record that is neither short-range nor in a class list
 * (nor two frozen atoms), with 332.0716 q q / (r + 0.05) in EGnbFar and / r in EGnbFar2, switched off
 * between the record's FARELECT and FARELECT2. natoms must be the record's; charges are N numbers (e).
 * energy is set; gradFlag adds into gradient (3N), and diagFlag with it adds each pair's second derivatives
 * to the diagonal blocks of its atoms in diagBlocks, six numbers an atom (xx, xy, xz, yy, yz, zz). With
 * reclassify, the pairs closer than `bound` (A) are added to farToMid. EGtrackFar only adds those pairs.
 * Each answers 0, or 1 with a message when refused. */
ZQ_API int EGnbFar(int natoms, const double* xyz, const double* charges, int gradFlag, int diagFlag,
                   int reclassify, double bound, MmPairList* farToMid, double* energy, double* gradient,
                   double* diagBlocks, MmForceField* ff);
ZQ_API int EGnbFar2(int natoms, const double* xyz, const double* charges, int gradFlag, int diagFlag,
                    int reclassify, double bound, MmPairList* farToMid, double* energy, double* gradient,
                    double* diagBlocks, MmForceField* ff);
ZQ_API int EGtrackFar(int natoms, const double* xyz, MmPairList* farToMid, MmForceField* ff, double bound);

/* Fits, for the m x m class-pair tables of R* (A) and well depths (kcal/mol), read where the smaller class
 * comes first (a m + b for a <= b), the tails -t0 D^3 (1 + t1 D (1 + t2 D)), D = rOff - r, that take the
 * van der Waals form of the record's force field to zero at rOff with its value, slope and curvature at rOn;
 * writes t0, t1, t2 at smooth[3 (a m + b)]. Answers 0, or 1 when refused (m outside 0 to 512, a NULL
 * table, numbers that are not finite, rOn not below rOff). */
ZQ_API int calculate_vdw_smooth(int m, const double* rStar, const double* eps, double* smooth,
                                const MmForceField* ff, double rOn, double rOff);

/* The sorted cell grid that the record holds for its non-bonded and solvation terms, built from the host's
 * arrays: atomCount atoms (at most the record's) at xyz, grouped by the groupCount charge groups from
 * groupFirst[g] to groupLast[g] (atoms from 0; NULL arrays or no groups sort the atoms themselves), in cells
 * of cellWidth A over the six bounds xmin, ymin, zmin, xmax, ymax, zmax or, given NULL, over the atoms with a
 * margin; with the oct-tree above them unless farMethod is 0, and wrapped when periodic. setupSortGrid
 * answers 0, 12 when memory runs out, or 1 when refused; cleanOctGrid empties the grid and answers 0;
 * resortOctGridGroups sorts the entries into the cells they now lie in and answers their number, or -1;
 * checkOctExtremes answers the most entries in any cell of the outer layer, 0 for an empty grid, or -1;
 * nearCells answers 1 when cells a and b are the same or touch, across the faces of a periodic grid too, 0
 * when not, -1 for a cell outside the grid. */
ZQ_API int setupSortGrid(MmForceField* ff, int groupCount, const int* groupFirst, const int* groupLast,
                         int atomCount, const double* xyz, double cellWidth, const double* bounds,
                         int farMethod, int periodic);
ZQ_API int cleanOctGrid(MmForceField* ff);
ZQ_API int resortOctGridGroups(MmForceField* ff, int groupCount, const int* groupFirst, const int* groupLast,
                               int atomCount, const double* xyz);
ZQ_API int checkOctExtremes(MmForceField* ff);
ZQ_API int nearCells(MmForceField* ff, int a, int b);

/* Multipole expansions of 72 numbers: the coefficients X(l, m) for 0 <= m <= l <= 7, l the slower, each as
 * its real and imaginary parts. M2M writes
 * into `out` the input expanded about a centre moved by `shift`; M2L the local expansion about a distant
 * point `shift` away. Both answer 0, or 1 when an array is NULL or the shift is not finite. */
ZQ_API int M2M(const double* in, double* out, const double* shift);
ZQ_API int M2L(const double* in, double* out, const double* shift);

#endif
