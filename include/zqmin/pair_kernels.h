/* The non-bonded kernels over lists of atom pairs and of charge-group pairs, for a host that holds a job's
 * force-field record (getMmForceField) and its own or the record's pair lists. Each kernel sums the van der
 * Waals and Coulomb energies of the pairs it is given, in kcal/mol, with 332.0716 kcal A/(mol e^2) and the
 * record's ranges (VDW, VDW2, FARELECT, FARELECT2), smoothing constants, box and frozen atoms.
 *
 * Common arguments:
 *   - list: the pairs, atoms (or charge groups) from 0; it must not name one outside the record.
 *   - xyz: three coordinates (Angstrom) for each atom of the record.
 *   - charges (e, one an atom), types (the van der Waals class of each atom, from 0 below the record's
 *     class count T, getMmVdwClassCount), and the T x T tables of R* (A), well depths (kcal/mol) and tails
 *     (three numbers a class pair, -t0 D^3 (1 + t1 D (1 + t2 D)) with D = VDW2 - r), read where the smaller
 *     class comes first (a T + b for a <= b). Each is lent to the record for the call; NULL stands for the
 *     record's own.
 *   - gradFlag: add the gradient (kcal/mol/A) into `gradient`, three numbers an atom. hessFlag, with
 *     gradFlag: add second derivatives, either, with offDiagFlag, into hessValues, the record's block Hessian
 *     as 9 (N + B) numbers (the N diagonal blocks, then the B pair blocks of getMmHessBlockCount, each row by
 *     row; a pair without a block adds only to the diagonal), or, without it, into diag, six numbers an atom
 *     (xx, xy, xz, yy, yz, zz) for its own block alone.
 *   - reclassify, with the bounds lower and upper (A when positive, a multiple of the pair's R* when
 *     negative, no test when 0): a pair closer than the lower bound is added to downList, else one farther
 *     than the upper to upList.
 *   - elec and vdw receive the two energies, set and not added.
 * Each answers 0, or 1 with a message and nothing touched when a call is refused: a NULL record, list,
 * coordinate or energy pointer, or an array that the flags ask for; a pair, type or group outside the
 * record; a charge, table entry or coordinate that is not finite; a Hessian asked of a record without a
 * block Hessian.
 */
#ifndef ZQMIN_PAIR_KERNELS_H
#define ZQMIN_PAIR_KERNELS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>

/* The record's number of van der Waals classes T, or -1 without a record; and its list of the pairs of one
 * class (0 the 1-4 pairs, 1 touching, 2 near, 3 mid), or NULL. The list belongs to the record, and lives
 * until the record next sorts its pairs. */
ZQ_API int getMmVdwClassCount(const MmForceField* ff);
ZQ_API MmPairList* getMmNbPairList(MmForceField* ff, int pairClass);

/* ---- Pairs of atoms */

/* The 6-12 force fields. EGnbs6_12_se is the touching, near and mid classes: Coulomb q q / r smoothed to
 * zero at FARELECT2, and eps (x^2 - 2 x + x^3/30), x = (R* / r)^6, up to VDW, then the tail, and nothing from
 * VDW2 on. EGnb6_12_es is the 1-4 class: plain q q / r and the same form at every distance, with the
 * energies scaled by elecScale and vdwScale. Both pass over a pair of two frozen atoms. */
ZQ_API int EGnbs6_12_se(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                        const double* rStar, const double* eps, double lower, double upper,
                        const double* tail, int gradFlag, int hessFlag, int offDiagFlag, int reclassify,
                        MmPairList* downList, MmPairList* upList, double* elec, double* vdw, double* gradient,
                        double* hessValues, double* diag, MmForceField* ff);
ZQ_API int EGnb6_12_es(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                       const double* rStar, const double* eps, double elecScale, double vdwScale,
                       int gradFlag, int hessFlag, int offDiagFlag, double* elec, double* vdw,
                       double* gradient, double* hessValues, double* diag, MmForceField* ff);

/* The same for the polarisable force fields, whose pairs also couple the record's bond dipoles with the
 * charges (in elec). polField, unless NULL, gains the field of the pairs' charges and dipoles at each atom,
 * three numbers an atom (e/A^2, without the Coulomb constant), as the induced-dipole step reads it. The
 * variant p, polWork, spare, polFieldGrad and polPairTensors are not read: the record keeps its own dipoles,
 * and works the field's derivatives out where it needs them. EGnbs6_12_seds also scales its energies. */
ZQ_API int EGnbs6_12_sed(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                         const double* rStar, const double* eps, double lower, double upper,
                         const double* tail, int p, double* polWork, double* polField, double* spare,
                         double* polFieldGrad, double* polPairTensors, int gradFlag, int hessFlag,
                         int offDiagFlag, int reclassify, MmPairList* downList, MmPairList* upList,
                         double* elec, double* vdw, double* gradient, double* hessValues, double* diag,
                         MmForceField* ff);
ZQ_API int EGnb6_12_eds(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                        const double* rStar, const double* eps, double elecScale, double vdwScale, int p,
                        double* polWork, double* polField, double* spare, double* polFieldGrad,
                        double* polPairTensors, int gradFlag, int hessFlag, int offDiagFlag, double* elec,
                        double* vdw, double* gradient, double* hessValues, double* diag, MmForceField* ff);
ZQ_API int EGnbs6_12_seds(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                          const double* rStar, const double* eps, double elecScale, double vdwScale,
                          double lower, double upper, const double* tail, int p, double* polWork,
                          double* polField, double* spare, double* polFieldGrad, double* polPairTensors,
                          int gradFlag, int hessFlag, int offDiagFlag, int reclassify, MmPairList* downList,
                          MmPairList* upList, double* elec, double* vdw, double* gradient, double* hessValues,
                          double* diag, MmForceField* ff);

/* MMFF94's buffered forms, for every class: elecScale q q / (r + 0.05), smoothed as above, and Halgren's
 * buffered 14-7 eps (1.07 R* / (r + 0.07 R*))^7 (1.12 R*^7/(r^7 + 0.12 R*^7) - 2) up to VDW, then the tail.
 */
ZQ_API int EGnb2(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                 const double* rStar, const double* eps, double elecScale, double lower, double upper,
                 const double* tail, int gradFlag, int hessFlag, int offDiagFlag, int reclassify,
                 MmPairList* downList, MmPairList* upList, double* elec, double* vdw, double* gradient,
                 double* hessValues, double* diag, MmForceField* ff);
/* Van der Waals alone, eps (x^2 - 2 x) up to VDW, then the tail; the nearest image in the molecule's box
 * when periodic is not 0, else none. */
ZQ_API int EGnb1(const MmPairList* list, const double* xyz, const int* types, const double* rStar,
                 const double* eps, const double* tail, double lower, double upper, int gradFlag,
                 int hessFlag, int offDiagFlag, int periodic, int reclassify, MmPairList* downList,
                 MmPairList* upList, double* vdw, double* gradient, double* hessValues, double* diag,
                 MmForceField* ff);

/* ---- Whole molecules over a neighbour list, as a dynamics run keeps them
 *
 * The tables A (R*) and B (well depths) are as rStar and eps above. These kernels have no Hessian; they add
 * into gradient unless it is NULL, whatever gradFlag says, and nbVirial, unless NULL, gains the sum of
 * r dE/dr. */

/* The 1-4 pairs: B (x^2 - 2 x) and scale q q / (r + 0.05), whatever the force field. */
ZQ_API int EGnb1_4(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                   const double* A, const double* B, double scale, int gradFlag, double* elec, double* vdw,
                   double* gradient, double* nbVirial, MmForceField* ff);
/* The molecule groups of the record, each with the higher groups that its row of the neighbour list names
 * (groupNbStart holds one more number than there are groups, from 0; groupNbList the partners, each row
 * beginning with the group itself), switched off between VDW and VDW2 by the distance of their centres.
 * The host's list, when given, is only read and becomes the record's; NULL keeps the record's own. Either is
 * made again when the atoms have moved too far from where the record last made its list, or when it has
 * made none. centres, unless NULL, receives three numbers a group. EGnb3 is van der Waals alone,
 * B s (s - 1) with s = (A / r)^6 (charges are not read, and elec is 0); EGnb4 adds scale q q / (r + 0.05)
 * and MMFF94's buffered 14-7 form (q q / r and B s (s - 1) when the record's dynamics brings its own atom
 * parameters), under the ramp of a dynamics run. atomNbEnergy (N numbers) gains each atom's switched share
 * unless NULL, and nbDrift, unless NULL, holds the atoms' drift since the list was made, read and written
 * back. Both rebuild the record's lists of close contacts and hydrogen bonds. */
ZQ_API int EGnb3(const double* xyz, double* centres, const double* charges, const int* types, const double* A,
                 const double* B, int gradFlag, const int* groupNbStart, const int* groupNbList, double* elec,
                 double* vdw, double* gradient, MmForceField* ff);
ZQ_API int EGnb4(const double* xyz, double* centres, const double* charges, const int* types, const double* A,
                 const double* B, double scale, int gradFlag, const int* groupNbStart, const int* groupNbList,
                 double* elec, double* vdw, double* gradient, double* atomNbEnergy, double* nbDrift,
                 double* nbVirial, MmForceField* ff);
/* The same over the atoms: atomNbStart holds N + 1 numbers, atomNbList each atom's partners; without a
 * switch, with B (x^2 - 2 x) and q q / (r + 0.05). centres is not written; atomNbEnergy is set, not added
 * to. */
ZQ_API int EGnb4A(const double* xyz, double* centres, const double* charges, const int* types,
                  const double* A, const double* B, double scale, int gradFlag, const int* atomNbStart,
                  const int* atomNbList, double* elec, double* vdw, double* gradient, double* atomNbEnergy,
                  double* nbDrift, double* nbVirial, MmForceField* ff);

/* ---- Pairs of charge groups
 *
 * Every atom pair of each listed pair of the record's charge groups, at full weight and at every distance:
 * q q / r less the share 332.0716 Q_A Q_B / (n_A n_B FARELECT2) of the groups' net charges (Q, n atoms),
 * and eps x (x - 2 + x^2/30), or its repulsion eps x (x + x^2/30) in EGnb12_eg_GroupPairList_noH, taking
 * one image for the whole pair from the groups' centres as the record last placed them. A pair of groups
 * whose first atoms are both frozen is passed over. pairCount, unless NULL, receives the atom pairs
 * summed. With mapFlag the Hessian goes into hessValues, else the groups' diagonal blocks into diag.
 * shares (2N numbers: each atom's half of its pairs' Coulomb energies, then of their van der Waals
 * energies) is added to. */
ZQ_API int EGnb6_12_eg_GroupPairList(const MmPairList* list, int* pairCount, const double* xyz,
                                     const double* charges, const int* types, const double* rStar,
                                     const double* eps, int gradFlag, int hessFlag, int mapFlag, double* elec,
                                     double* vdw, double* gradient, double* hessValues, double* diag,
                                     MmForceField* ff);
ZQ_API int EGnb6_12_eg_GroupPairList_save(const MmPairList* list, int* pairCount, const double* xyz,
                                          const double* charges, const int* types, const double* rStar,
                                          const double* eps, int gradFlag, int hessFlag, int mapFlag,
                                          double* elec, double* vdw, double* gradient, double* hessValues,
                                          double* diag, double* shares, MmForceField* ff);
ZQ_API int EGnb6_12_eg_GroupPairList_noH(const MmPairList* list, int* pairCount, const double* xyz,
                                         const double* charges, const int* types, const double* rStar,
                                         const double* eps, int gradFlag, double* elec, double* vdw,
                                         double* gradient, MmForceField* ff);
ZQ_API int EGnb12_eg_GroupPairList_noH(const MmPairList* list, int* pairCount, const double* xyz,
                                       const double* charges, const int* types, const double* rStar,
                                       const double* eps, int gradFlag, double* elec, double* vdw,
                                       double* gradient, double* shares, MmForceField* ff);

#endif
