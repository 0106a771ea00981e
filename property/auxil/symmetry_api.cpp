/*
 * Exposes the symmetry code to C and Fortran hosts through functions that take raw arrays. An
 * entry point typically checks its pointers, turns the arrays into records, does the work inside a
 * guard and writes the results back. Atoms are numbered from 1 on the host's side and from 0
 * inside. A host first detects the operations and images, then passes them back to obtain the
 * unique atoms, and with those tidies or regenerates the coordinates; nothing is remembered
 * between calls, so the arrays carry the state.
 */
#include <zqmin/symmetry.h>

#include "ZQUtils/utils/guard.hpp"
#include "property/auxil/axis_angle.hpp"
#include "property/auxil/host_arrays.hpp"
#include "property/auxil/point_group.hpp"
#include "property/auxil/symmetrise.hpp"
#include "property/auxil/symmetry_operations.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

using namespace zq;

namespace {

// The image table holds one row of this length per atom and one column per operation, both counted
// from 0 here. The image of atom 1 under operation 2 is at `1 * imageStride + 2`, however few
// operations are in use.
constexpr std::size_t imageStride = MM_MAX_SYMMETRY_OPERATIONS;
static_assert(imageStride == maxSymmetryOperations);

// A host's operation M acts as Mᵀr, hence the transpositions.

/// `matrices` may be null where only the images matter.
Symmetry readOperations(std::size_t atomCount, const int* nOps, const int* image, const double* matrices)
{
    Symmetry symmetry;
    // Operations beyond the row length are ignored, since column k would otherwise run into the
    // row of the next atom.
    symmetry.symOps.resize(std::min(countOf(nOps), imageStride));
    for (std::size_t k = 0; k < symmetry.symOps.size(); ++k) {
        SymmetryOperation& operation = symmetry.symOps[k];
        // Operation k occupies nine numbers from `9 * k`. Without matrices the record keeps its
        // default one, which is enough for work on orbits.
        if (matrices)
            operation.matrix = transposed(matrixFromColumns(matrices + 9 * k));
        for (std::size_t atom = 0; atom < atomCount; ++atom) {
            // Ids outside 1 to `atomCount` become `noImage`, so later code meets either a valid
            // index or that marker. With three atoms, 3 is read as 2, while 0 and 4 both give
            // `noImage`.
            const int id = image[atom * imageStride + k];
            operation.image.push_back(id >= 1 && static_cast<std::size_t>(id) <= atomCount ? id - 1
                                                                                           : noImage);
        }
    }
    return symmetry;
}

// The counterpart of readOperations, with the same layout and transposition. Columns of the image
// table past the last operation keep what the host had there.
void writeOperations(const Symmetry& symmetry, int* image, double* matrices)
{
    for (std::size_t k = 0; k < symmetry.symOps.size(); ++k) {
        const SymmetryOperation& operation = symmetry.symOps[k];
        writeColumns(transposed(operation.matrix), matrices + 9 * k);
        for (std::size_t atom = 0; atom < operation.image.size(); ++atom)
            image[atom * imageStride + k] = operation.image[atom] + 1;
    }
}

/// False if one of them is not an atom.
bool readUniqueAtoms(Symmetry& symmetry, int atomCount, const int* nUnique, const int* unique)
{
    for (int id : std::span(unique, countOf(nUnique))) {
        // Ids read before the bad one stay in `symUnique`, so the record must not be used after a
        // false answer; both callers stop there.
        if (id < 1 || id > atomCount)
            return false;
        symmetry.symUnique.push_back(id - 1);
    }
    return true;
}

void writeUniqueAtoms(const Symmetry& symmetry, int* unique)
{
    std::ranges::transform(symmetry.symUnique, unique, [](int atom) { return atom + 1; });
}

// The destination needs room for three numbers per point.
void writePoints(std::span<const Vec3> points, double* xyz)
{
    std::ranges::copy(constFlat(points), xyz);
}

void writeGroup(PointGroup pointGroup, char* group, int* order)
{
    std::ranges::copy(storedForm(pointGroup.code), group);
    *order = pointGroup.order;
}

// Both flags must be zero to skip the detection; a nonzero value in either one keeps it on.
bool isSwitchedOff(const int* useSymmetry, const int* symSwitch)
{
    return *useSymmetry == 0 && *symSwitch == 0;
}

// Stands in for a detection that was not run: a single operation that leaves each atom in place,
// the coordinates as given without centring, and no rotation. The callers can then write it out
// exactly like a real result.
DetectedSymmetry unexamined(std::span<const Vec3> xyz)
{
    DetectedSymmetry detected;
    detected.xyz.assign(xyz.begin(), xyz.end());
    std::vector<int>& image = detected.symmetry.symOps.emplace_back().image;
    image.resize(xyz.size());
    std::iota(image.begin(), image.end(), 0);
    return detected;
}

void writeDetection(const DetectedSymmetry& detected, char* group, int* order, double* xyz, double* trans,
                    int* nOps, int* image, double* ops)
{
    writeGroup(detected.symmetry.pointGroup, group, order);
    writePoints(detected.xyz, xyz);
    writeColumns(detected.rotation, trans);
    *nOps = detected.symmetry.nSymOps();
    writeOperations(detected.symmetry, image, ops);
}

// The buffer must hold `groupCodeLength + 1` characters. Unlike writeGroup, this gives the display
// form of the group.
void writeSummary(const Symmetry& symmetry, char* group, int* nOps, int* nUnique, int* dof)
{
    copyText(group, groupCodeLength + 1, displayForm(symmetry.pointGroup));
    *nOps = symmetry.nSymOps();
    *nUnique = symmetry.nUniqueAtoms();
    *dof = symmetry.nSymDOF;
}

} // namespace

// Finds the group and the orientation only, without operations or images. `tol` goes both ways: it
// brings the tolerance to start from and takes back the one held by the result.
void symaxs_(const int* nAtoms, const int* elements, const double* xyzIn, double* xyzOut, double* trans,
             char* group, int* order, double* tol, const int* useSymmetry, const int* symSwitch, int)
{
    if (!allGiven(nAtoms, elements, xyzIn, xyzOut, trans, group, order, tol, useSymmetry, symSwitch))
        return;
    guarded([&] {
        const std::span<const Vec3> xyz = asPoints(xyzIn, countOf(nAtoms));
        // With the symmetry switched off the coordinates go out unturned, under a default group,
        // and the tolerance comes back unchanged.
        const OrientedMolecule molecule = isSwitchedOff(useSymmetry, symSwitch)
                                              ? OrientedMolecule{{}, {{}, {xyz.begin(), xyz.end()}, *tol}}
                                              : findPointGroup({elements, xyz.size()}, xyz, *tol);
        writeGroup(molecule.group, group, order);
        writePoints(molecule.atoms.xyz, xyzOut);
        writeColumns(molecule.atoms.rotation, trans);
        *tol = molecule.atoms.tolerance;
    });
}

void symtry_(const int* nAtoms, const int* elements, const double* xyzIn, char* group, int* order,
             double* xyzOut, double* trans, int* nOps, int* image, double* ops, const double* tol,
             const int* useSymmetry, const int* symSwitch, int)
{
    if (!allGiven(nAtoms, elements, xyzIn, group, order, xyzOut, trans, nOps, image, ops, tol, useSymmetry,
                  symSwitch))
        return;
    guarded([&] {
        const std::span<const Vec3> xyz = asPoints(xyzIn, countOf(nAtoms));
        // detectSymmetry may decide to stay in the caller's orientation, in which case `trans`
        // receives the identity although symmetry was found.
        const DetectedSymmetry detected = isSwitchedOff(useSymmetry, symSwitch)
                                              ? unexamined(xyz)
                                              : detectSymmetry({elements, xyz.size()}, xyz, *tol);
        writeDetection(detected, group, order, xyzOut, trans, nOps, image, ops);
    });
}

// The elements are not consulted, because each atom is its own image here. The coordinates are
// neither centred nor turned, so the plane must already be x = 0 or z = 0.
void flatCsSymtry(const int* nAtoms, const int*, const double* xyzIn, char* group, int* order, double* xyzOut,
                  const double* tol, double* trans, int* nOps, int* dof, int* nUnique, int* unique,
                  int* image, double* ops)
{
    if (!allGiven(nAtoms, xyzIn, group, order, xyzOut, tol, trans, nOps, dof, nUnique, unique, image, ops))
        return;
    guarded([&] {
        DetectedSymmetry detected = unexamined(asPoints(xyzIn, countOf(nAtoms)));
        // Only the symmetry is replaced; the coordinates and the identity rotation from unexamined
        // remain. flatSymmetry fills in the unique atoms and the degrees of freedom itself, so no
        // call to findUniqueAtoms is needed.
        detected.symmetry = flatSymmetry(detected.xyz, *tol);
        writeDetection(detected, group, order, xyzOut, trans, nOps, image, ops);
        writeUniqueAtoms(detected.symmetry, unique);
        *nUnique = detected.symmetry.nUniqueAtoms();
        *dof = detected.symmetry.nSymDOF;
    });
}

void symtryq_(const int* nAtoms, const int* elements, const double* xyzIn, char* group, int* order,
              double* xyzOut, double* trans, int* nOps, int* image, double* ops, const double* tol,
              const int* useSymmetry, const int* symSwitch, int* status, int)
{
    if (!allGiven(nAtoms, elements, xyzIn, group, order, xyzOut, trans, nOps, image, ops, tol, useSymmetry,
                  symSwitch)) {
        // `status` is optional and so is left out of the check above.
        if (status)
            *status = -1;
        return;
    }
    guarded([&] {
        const std::span<const Vec3> xyz = asPoints(xyzIn, countOf(nAtoms));
        const DetectedSymmetry detected = isSwitchedOff(useSymmetry, symSwitch)
                                              ? unexamined(xyz)
                                              : detectSymmetryQuietly({elements, xyz.size()}, xyz, *tol);
        writeDetection(detected, group, order, xyzOut, trans, nOps, image, ops);
        // `status` is written only when there is something to tell, so the caller must set it
        // beforehand. Removed operations take precedence over an abandoned group: if a group was
        // abandoned and four operations went as well, the answer is 4, not -1.
        if (status && detected.removedOperations > 0)
            *status = detected.removedOperations;
        else if (status && detected.abandoned)
            *status = -1;
    });
}

// Returns 1 if a higher symmetry was found and 0 otherwise. The atom count comes by value here,
// and a negative one is treated as zero for the initial summary.
int symsearch_(int nAtoms, const int* elements, const double* xyz, char* group1, int* nOps1, int* nUnique1,
               int* dof1, double* xyzNew, char* group2, int* nOps2, int* nUnique2, int* dof2, double* avgMove,
               double* maxMove)
{
    if (!allGiven(elements, xyz, group1, nOps1, nUnique1, dof1, xyzNew, group2, nOps2, nUnique2, dof2,
                  avgMove, maxMove))
        return 0;
    return guardedOr(0, [&] {
        // The first summary is filled in for no symmetry before the search starts, so those
        // outputs hold a defined answer even if the search does not finish.
        Symmetry none;
        ignoreStatus(findUniqueAtoms(none, std::max(nAtoms, 0)), "no symmetry: every atom is unique");
        writeSummary(none, group1, nOps1, nUnique1, dof1);
        // The remaining outputs for the second group, the new coordinates and the moves are
        // written only when the function returns 1.
        group2[groupCodeLength] = '\0';
        *nOps2 = 0;

        const std::size_t count = countOf(&nAtoms);
        const auto [original, improvement] = searchHigherSymmetry({elements, count}, asPoints(xyz, count));
        writeSummary(original, group1, nOps1, nUnique1, dof1);
        if (!improvement)
            return 0;
        writeSummary(improvement->symmetry, group2, nOps2, nUnique2, dof2);
        // `avgMove` receives the root mean square of the displacements, not their arithmetic mean.
        writePoints(improvement->xyz, xyzNew);
        *avgMove = improvement->rmsMove;
        *maxMove = improvement->maxMove;
        return 1;
    });
}

void mmnumdof_(const int* nAtoms, const int* nOps, const char* group, const int* order, int* dof,
               int* nUnique, int* unique, const int* image, int*, int* status, int)
{
    if (!allGiven(nAtoms, nOps, group, order, dof, nUnique, unique, image, status)) {
        if (status)
            *status = code(Status::Failed);
        return;
    }
    *nUnique = 0;
    *status = guarded([&] {
        // Orbits follow from the images alone, so no matrices are read.
        Symmetry symmetry = readOperations(countOf(nAtoms), nOps, image, nullptr);
        symmetry.pointGroup = {parseGroupCode(groupCodeOf(group)), *order};
        const Status outcome = findUniqueAtoms(symmetry, std::max(*nAtoms, 0));
        *nUnique = symmetry.nUniqueAtoms();
        writeUniqueAtoms(symmetry, unique);
        // On failure `dof` keeps its former value, whereas the unique atoms and their number have
        // been written already.
        if (!failed(outcome))
            *dof = symmetry.nSymDOF;
        return outcome;
    });
}

void tidysym_(const int* nAtoms, const int* nUnique, int* unique, const int* nOps, const int* image,
              const double* ops, int*, double* xyz, const double* tol)
{
    if (!allGiven(nAtoms, nUnique, unique, nOps, image, ops, xyz, tol))
        return;
    guarded([&] {
        Symmetry symmetry = readOperations(countOf(nAtoms), nOps, image, ops);
        // An invalid unique atom ends the call with the coordinates untouched.
        if (!readUniqueAtoms(symmetry, *nAtoms, nUnique, unique))
            return;
        symmetrise(symmetry, asPoints(xyz, countOf(nAtoms)), *tol);
        // symmetrise may have chosen another atom of an orbit, so the host's list has to be
        // updated along with the coordinates.
        writeUniqueAtoms(symmetry, unique);
    });
}

// Rebuilds the positions without the snapping and equalising of tidysym_, and leaves the choice of
// unique atoms alone.
void forcesym_(const int* nAtoms, const int* nUnique, const int* unique, const int* nOps, const int* image,
               const double* ops, int*, double* xyz)
{
    if (!allGiven(nAtoms, nUnique, unique, nOps, image, ops, xyz))
        return;
    guarded([&] {
        Symmetry symmetry = readOperations(countOf(nAtoms), nOps, image, ops);
        if (readUniqueAtoms(symmetry, *nAtoms, nUnique, unique))
            regenerateFromUniqueAtoms(symmetry, asPoints(xyz, countOf(nAtoms)));
    });
}

void fixcoords_(const int* nAtoms, double* xyz, const double* trans, const int* nOps, double* ops,
                const char* group, const int* order, int* nUnique, int* dof, const double* tol,
                const int* image, int* unique, int* work, int* table)
{
    if (!allGiven(nAtoms, xyz, trans, nOps, ops, group, order, nUnique, dof, tol, image, unique))
        return;
    int status = 0;
    // This has to come first, because it fills `nUnique` and `unique`, which tidysym_ reads.
    mmnumdof_(nAtoms, nOps, group, order, dof, nUnique, unique, image, table, &status, groupCodeLength);
    tidysym_(nAtoms, nUnique, unique, nOps, image, ops, work, xyz, tol);

    // `trans` leads from the original frame to that of the operations, and the transpose of a
    // rotation is its inverse. The turn back comes last because tidying needs coordinates and
    // operations in the same frame.
    const Mat3 back = transposed(matrixFromColumns(trans));
    // The stored matrices can be turned without transposing them first: R Mᵀ Rᵀ is the transpose
    // of R M Rᵀ.
    for (std::size_t k = 0; k < countOf(nOps); ++k)
        writeColumns(conjugated(matrixFromColumns(ops + 9 * k), back), ops + 9 * k);
    for (Vec3& position : asPoints(xyz, countOf(nAtoms)))
        position = back * position;
}

void center_(const int* nAtoms, const void*, double* xyz, double* centroid)
{
    if (!allGiven(nAtoms, xyz, centroid))
        return;
    asPoints(centroid, 1)[0] = moveToCentroid(asPoints(xyz, countOf(nAtoms)));
}

void prettygroup_(char* code, int n)
{
    if (!code)
        return;
    // The conversion works in place, and the terminator that follows needs one character beyond
    // the code.
    prettygroupf_(code, &n, groupCodeLength);
    code[groupCodeLength] = '\0';
}

void prettygroupf_(char* code, const int* n, int length)
{
    // A length of 0 is accepted as well as the full one. With another length or an empty code the
    // text stays as it is.
    if (allGiven(code, n) && (length == groupCodeLength || length == 0) && code[0] != '\0')
        guarded([&] { std::ranges::copy(displayForm(groupCodeOf(code), *n), code); });
}

void rm2vec_(const double* matrix, double* axis, double* angle, double* scale)
{
    if (!allGiven(matrix, axis, angle, scale))
        return;
    const AxisAngle reading = axisAngleOf(transposed(matrixFromColumns(matrix)));
    asPoints(axis, 1)[0] = reading.axis;
    *angle = reading.angle;
    *scale = reading.scale;
}

void convertMatrixAxisAngle(double* transform, double* ax, double* ay, double* az, double* angle,
                            double* scale, int depth)
{
    if (!allGiven(transform, ax, ay, az, angle, scale))
        return;
    // The matrix is stored with four numbers per column, so the columns used here start at
    // elements 0, 4 and 8; the fourth number of each is skipped.
    const auto column = [&](int j) -> Vec3& { return asPoints(transform + 4 * j, 1)[0]; };
    const Mat3 action{{column(0), column(1), column(2)}};
    const AxisAngle reading = depth == 0 ? axisAngleOf(action) : axisAngleOfNegated(action);
    // `action` is a copy, so the reading above is unaffected by this change to the caller's
    // matrix. Negating three columns reverses the sign of the determinant, which turns an improper
    // operation into a proper one.
    if (depth == 0 && readsAsImproper(action))
        for (int j = 0; j < 3; ++j)
            column(j) *= -1;
    *ax = reading.axis.x;
    *ay = reading.axis.y;
    *az = reading.axis.z;
    *angle = reading.angle;
    *scale = reading.scale;
}
