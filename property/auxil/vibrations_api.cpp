/*
 * Gives hosts plain C entries that take pointers, most of them thin wrappers around the
 * vibrational analysis. An entry first checks its pointers and returns without writing if a
 * required one is null, then turns the raw arrays into spans and calls the library, usually inside
 * `guarded`. Matrices are stored by columns. Results go straight into the caller's arrays, so
 * these must have the full size that the counts imply. Positions that cross this boundary count
 * from 1, while the code inside counts from 0.
 */
#include <zqmin/vibrations.h>

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/lapack.hpp"
#include "property/auxil/host_arrays.hpp"
#include "property/auxil/mode_report.hpp"
#include "property/auxil/rigid_motions.hpp"
#include "property/auxil/vibrations.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace zq;

namespace {

// In characters; the labels stand side by side without terminators, so mode i starts at 3 * i.
constexpr int modeLabelWidth = 3, atomLabelWidth = 8;

void writeToStandardOutput(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
}

// Builds the identity minus the sum of v * v^T over the motions, which takes the rigid part out of
// a vector if the motions are orthonormal. `motions` must hold rigidMotionCount columns, since n
// is derived from its size. A single motion (0.6, 0.8) would give the diagonal 0.64, 0.36 and
// -0.48 beside it.
void formProjector(std::span<const double> motions, double* projector)
{
    const std::size_t n = motions.size() / rigidMotionCount;
    for (std::size_t column = 0; column < n; ++column)
        for (std::size_t row = 0; row < n; ++row) {
            double element = row == column ? 1 : 0;
            for (int k = 0; k < rigidMotionCount; ++k)
                element -= motions[row + n * k] * motions[column + n * k];
            projector[row + n * column] = element;
        }
}

} // namespace

void vib_freqc_(const int* nAtoms, const double* xyz, const int*, const double* hessian, const double* masses,
                const char* group, const int* order, double* result, int)
{
    if (!allGiven(nAtoms, xyz, hessian, masses, group, order, result))
        return;
    // Filled in before the analysis, so a caller finds NaN and no limited modes when it yields
    // nothing. The zero is written after the fill so that the fill cannot replace it.
    std::fill_n(result, MM_THERMO_UNUSED, std::numeric_limits<double>::quiet_NaN());
    result[MM_THERMO_LIMITED_MODES] = 0;
    guarded([&] {
        const std::size_t n = countOf(nAtoms);
        const HarmonicModel model{asPoints(xyz, n), {masses, n}, {hessian, 9 * n * n}};
        if (const auto analysis = analyseVibrations(model, groupCodeOf(group), *order)) {
            writeThermoResult(analysis->thermo, std::span<double, MM_THERMO_COUNT>(result, MM_THERMO_COUNT));
            result[MM_THERMO_LIMITED_MODES] = analysis->thermo.limitedModes;
        }
    });
}

// Works in place. `ld` is the distance between columns and may exceed three times the number of
// atoms; the rows beyond that stay as they are.
void masswt_(const int* nAtoms, const int* ld, double* hessian, const double* masses)
{
    if (!allGiven(hessian, masses))
        return;
    guarded([&] { massWeight(hessian, countOf(ld), {masses, countOf(nAtoms)}); });
}

void projectm_(const int* nAtoms, const int*, const int* printLevel, const double* xyz, double* projector,
               double* vectors, double* hessian, const double* masses)
{
    if (!allGiven(nAtoms, printLevel, xyz, projector, vectors, hessian, masses))
        return;
    guarded([&] {
        const std::span<const Vec3> bohr = asPoints(xyz, countOf(nAtoms));
        const std::size_t n = 3 * bohr.size();
        // Here the geometry itself decides about linearity, as no group code is passed.
        const std::vector<double> motions = rigidMotions(bohr, {masses, bohr.size()}, isCollinear(bohr));
        std::ranges::copy(motions, vectors);
        formProjector(motions, projector);
        // Overwrites the caller's Hessian, which must be contiguous, and comes before the listing,
        // which prints the projected matrix.
        projectOut(motions, {hessian, n * n});
        if (*printLevel >= 4)
            writeToStandardOutput(rigidMotionListing(motions) + " The projection matrix\n" +
                                  matrixListing(projector, n) + " The Hessian after projection\n" +
                                  matrixListing(hessian, n));
    });
}

// Computes left * matrix * right in two products, with `work` holding matrix * right in between.
// `work` and `product` need ld * n doubles and must not overlap the inputs of the product that
// writes them.
void onetr_(const int* n, const int* ld, const double* left, const double* right, double* work,
            const double* matrix, double* product)
{
    if (!allGiven(n, ld, left, right, work, matrix, product))
        return;
    // Returns with `product` untouched for an order below 1 or columns that would overlap, since
    // BLAS treats a leading dimension below n as an error.
    if (*n < 1 || *ld < *n)
        return;
    const double one = 1, zero = 0;
    // With beta zero, `work` need not be initialised. The last two arguments are the hidden
    // lengths of the "N" strings.
    dgemm_("N", "N", n, n, n, &one, matrix, ld, right, ld, &zero, work, ld, 1, 1);
    dgemm_("N", "N", n, n, n, &one, left, ld, work, ld, &zero, product, ld, 1, 1);
}

// Unlike projectm_, takes the centre and axes from the caller instead of deriving them.
void formtrm_(const int* nAtoms, const int*, const double* xyz, const double* centre, const double* axes,
              double* vectors, const double* masses)
{
    if (!allGiven(nAtoms, xyz, centre, axes, vectors, masses))
        return;
    guarded([&] {
        const std::size_t n = countOf(nAtoms);
        // The caller stores an axis per column, but rigidMotions is given an axis per row.
        const Mat3 axisRows = transposed(matrixFromColumns(axes));
        std::ranges::copy(rigidMotions(asPoints(xyz, n), {masses, n}, asPoints(centre, 1)[0], axisRows),
                          vectors);
    });
}

void prnthess_(const int* n, const double* matrix)
{
    if (!matrix)
        return;
    guarded([&] { writeToStandardOutput(matrixListing(matrix, countOf(n))); });
}

// Moves the vibrations to the front of the three parallel arrays and counts them in `nvib`; what
// lies behind that count is left over. For a bent molecule of three atoms with modes 0 to 5 rigid,
// modes 6, 7 and 8 move to places 0, 1 and 2.
void normout_(const int* nAtoms, const int* nCoordinates, const void*, double* vectors, double* frequencies,
              char* labels, int* nvib, const void*, const void*, const void*, const char* group,
              const double* xyz, int, int, int)
{
    if (!allGiven(nAtoms, nCoordinates, vectors, frequencies, labels, nvib, group, xyz))
        return;
    *nvib = 0;
    guarded([&] {
        const std::size_t n = countOf(nCoordinates);
        const bool linear = isLinear(groupCodeOf(group), asPoints(xyz, countOf(nAtoms)));
        for (int mode : vibrationalModes({frequencies, n}, linear)) {
            // The modes come in ascending order, so `place` never passes `mode` and a copy cannot
            // overwrite a mode that is still to be read.
            const int place = (*nvib)++;
            if (place == mode)
                continue;
            frequencies[place] = frequencies[mode];
            std::copy_n(labels + mode * modeLabelWidth, modeLabelWidth, labels + place * modeLabelWidth);
            std::copy_n(vectors + mode * n, n, vectors + place * n);
        }
    });
}

void check_value_(const int* k, int* positions, double* magnitudes, const int* m, const double* list)
{
    if (!allGiven(k, positions, magnitudes, m, list))
        return;
    // Marks every place as free first, because fewer than k values may be ranked. For the list 3,
    // -1, 0.5 and k = 2 the positions become 3, 2 and the magnitudes 0.5, 1.
    std::fill_n(magnitudes, countOf(k), unrankedMagnitude);
    guarded([&] {
        for (int i : leastInMagnitude({list, countOf(m)}, *k)) {
            *positions++ = i + 1;
            *magnitudes++ = std::abs(list[i]);
        }
    });
}

void insert_value_(const int* position, const int* slot, const double* value, const int* k, int* positions,
                   double* magnitudes)
{
    if (!allGiven(position, slot, value, k, positions, magnitudes))
        return;
    if (*slot < 1 || *slot > *k)
        return;
    // Entries from the slot onwards move one place back and the last falls off. With k = 3,
    // putting 5 into slot 2 of 4, 7, 9 gives 4, 5, 7. Both lists get the same shift, so a position
    // stays beside its magnitude.
    const auto insert = [at = *slot - 1, size = *k](auto* list, auto entry) {
        std::shift_right(list + at, list + size, 1);
        list[at] = entry;
    };
    insert(positions, *position);
    insert(magnitudes, std::abs(*value));
}

void normoutwrite_(const int* nAtoms, const int* ld, const int* nModes, const char* axisLetters,
                   const double* vectors, const double* frequencies, const char* labels,
                   const int* intOptions, const double* realOptions, const char* atomLabels, int, int, int)
{
    if (!allGiven(nAtoms, ld, nModes, axisLetters, vectors, frequencies, labels, intOptions, realOptions,
                  atomLabels))
        return;
    guarded([&] {
        const auto modeLabels = fixedWidthTexts(labels, countOf(nModes), modeLabelWidth, modeLabelWidth);
        const NormalModes modes{{frequencies, countOf(nModes)}, modeLabels, vectors, countOf(ld)};
        // Any option other than 1 asks for the short list, and the scale factor is passed to that
        // list alone.
        if (intOptions[MM_THERMO_INT_MODE_TABLE] != 1)
            return writeToStandardOutput(frequencyList(modes, realOptions[MM_THERMO_REAL_SCALE]));
        const auto atoms = fixedWidthTexts(atomLabels, countOf(nAtoms), atomLabelWidth, atomLabelWidth);
        writeToStandardOutput(modeTable(modes, atoms, {axisLetters, 3}));
    });
}
