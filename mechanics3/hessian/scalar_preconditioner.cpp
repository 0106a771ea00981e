// The preconditioner matrix number by number, for callers with a sparse solver of their own and for the
// checks and printouts. A row holds its diagonal, the later coordinates of its atom, then its partners.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/molecule/dev_flags.hpp"

#include <algorithm>
#include <limits>
#include <optional>

using namespace zq;

namespace zq {
namespace {

/// Which of a row's blocks couples it with `column`.
std::optional<int> partnerNumber(const SparsePattern& pattern, int row, int column)
{
    // The answer counts within the row, so callers add rowStart to reach the block itself. The
    // search is linear and does not rely on sorted columns.
    const std::span<const int> columns = pattern.row(row);
    const auto found = std::ranges::find(columns, column);
    return found == columns.end() ? std::nullopt : std::optional<int>(found - columns.begin());
}

// Null when there is no preconditioner or when either index lies outside its rows, so callers can
// index freely once they have a matrix.
const BlockMatrix* matrixHolding(const _MMFFprops& ff, int a, int b)
{
    const Preconditioner* pcg = ff.preconditioner.find();
    return pcg && std::min(a, b) >= 0 && std::max(a, b) < pcg->matrix.pattern.order() ? &pcg->matrix
                                                                                      : nullptr;
}

/// Where the number (i, j) of a row's diagonal block lies, or that of a partner's block.
int placeOf(const SparsePattern& pattern, int row, std::optional<int> partner, int i, int j)
{
    // Only the upper triangle of a diagonal block is stored, so a lower place is answered by its
    // mirror.
    if (!partner && j < i)
        std::swap(i, j);
    // Numbers of the diagonal block stored up to and including line i, as the lines hold 3, 2 and
    // 1 of them.
    constexpr int ownNumbersThrough[] = {3, 5, 6};
    const int partners = static_cast<int>(pattern.row(row).size());
    // Earlier rows take 6 numbers each and 9 per partner. For row 0 with two partners, place (1,
    // 2) of partner 1 is 5 + 6 + 2 + 3 = 16, counted from 0. Own numbers end just before the first
    // partner, hence the -3. This holds when spellOut left nothing out.
    const int firstPartner =
        6 * row + 9 * static_cast<int>(pattern.rowStart[row]) + ownNumbersThrough[i] + 3 * partners * i;
    return firstPartner + j + (partner ? 3 * *partner : -3);
}

/// Spells the matrix out. Once `room` off-diagonal numbers are used, later rows get only their diagonal.
ScalarMatrix spellOut(const BlockMatrix& matrix, long long room, bool& overflow)
{
    const SparsePattern& pattern = matrix.pattern;
    ScalarMatrix scalar;
    // Once room has run out, `overflow` stays set and each later call fails, so a smaller request
    // cannot slip in afterwards.
    const auto takeThree = [&] { return !(overflow = overflow || (room -= 3) < 0); };
    const auto add = [&](int column, const Vec3& values, int first, int end) {
        for (int j = first; j < end; ++j) {
            scalar.JA.push_back(3 * column + j + 1);
            scalar.A.push_back(values[j]);
        }
    };
    for (int row = 0; row < pattern.order(); ++row) {
        // Pays for the three numbers above the diagonal in the atom's own block. With room for 9
        // and one partner, the row spends 3 here and 3 on each of its first two lines; the
        // partner's third line is then dropped.
        takeThree();
        for (int i = 0; i < 3; ++i) {
            scalar.IA.push_back(static_cast<int>(scalar.JA.size()) + 1);
            // After an overflow just the diagonal number itself is written, so no row is ever
            // empty.
            add(row, matrix.diagonal[row][i], i, overflow ? i + 1 : 3);
            for (std::size_t b = pattern.rowStart[row]; b < pattern.rowStart[row + 1] && takeThree(); ++b)
                add(pattern.columns[b], matrix.offDiagonal[b][i], 0, 3);
        }
    }
    // Closes the last row, giving three entries per block row and one more.
    scalar.IA.push_back(static_cast<int>(scalar.JA.size()) + 1);
    return scalar;
}

void fillCallersMatrix(const int* IA, const int* JA, double* A, _MMFFprops& ff, Folding folding)
{
    // The columns may be null here when copy2aNEW runs before calcPat; A is then left untouched.
    if (!IA || !JA)
        return;
    // The layout is renewed before the fill, so the numbers match the current map even if it
    // changed since the caller's pattern was made.
    generateSparseReverseMap(ff);
    const int rows = 3 * fillPreconditioner(ff, folding).pattern.order();
    for (int row = 0; row < rows; ++row) {
        Mat3 block;
        // A block is looked up again when the block column changes, so neighbouring entries share
        // one search. JA = 8 is column 7, coordinate 1 of block 2.
        for (int e = IA[row] - 1, blockColumn = -1; e < IA[row + 1] - 1; ++e) {
            const int column = JA[e] - 1;
            // A pair the matrix lacks gives a zero block, which writes zeros into the caller's
            // entries.
            if (column / 3 != blockColumn)
                get3x3MHess(row / 3, blockColumn = column / 3, block, ff);
            A[e] = block[row % 3][column % 3];
        }
    }
}

} // namespace

int get3x3MHess(int a, int b, Mat3& out, const _MMFFprops& ff)
{
    out = {};
    const BlockMatrix* matrix = matrixHolding(ff, a, b);
    if (!matrix)
        return 0;
    const SparsePattern& pattern = matrix->pattern;
    // A pair is stored in one row or the other, so both are searched; found in b's row, the block
    // must be transposed to read as (a, b).
    if (a == b)
        out = matrix->diagonal[a];
    else if (const std::optional<int> inA = partnerNumber(pattern, a, b))
        out = matrix->offDiagonal[pattern.rowStart[a] + *inA];
    else if (const std::optional<int> inB = partnerNumber(pattern, b, a))
        out = transposed(matrix->offDiagonal[pattern.rowStart[b] + *inB]);
    else
        return 0;
    return 1;
}

int get3x3MHessIndx(int a, int b, int idx[9], const _MMFFprops& ff)
{
    std::fill_n(idx, 9, -1);
    const BlockMatrix* matrix = matrixHolding(ff, a, b);
    if (!matrix)
        return 0;
    const SparsePattern& pattern = matrix->pattern;
    const std::optional<int> inA = partnerNumber(pattern, a, b), inB = partnerNumber(pattern, b, a);
    if (a != b && !inA && !inB)
        return 0;
    // Found in b's row, the place is asked for with i and j exchanged. For a == b neither row
    // lists a partner and placeOf takes the diagonal: row 0 without partners gives 0 1 2, 1 3 4, 2
    // 4 5.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            idx[3 * i + j] = inB ? placeOf(pattern, b, inB, j, i) : placeOf(pattern, a, inA, i, j);
    return 3;
}

ScalarMatrix scalarPreconditioner(const _MMFFprops& ff)
{
    const Preconditioner* pcg = ff.preconditioner.find();
    bool overflow = false;
    // Unlimited room keeps every block, which the places computed by get3x3MHessIndx depend on.
    return pcg ? spellOut(pcg->matrix, std::numeric_limits<long long>::max(), overflow) : ScalarMatrix{};
}

void printScalarPattern(const ScalarMatrix& matrix, const _MMFFprops& ff)
{
    constexpr int perLine = 17;
    // An empty matrix gives n = -1, and none of the loops below runs.
    const int n = static_cast<int>(matrix.IA.size()) - 1;
    ZQ_printf("\n Dumping PCG hessian pattern \n");
    ZQ_printf(" N_=%d ni3=%d\n", n, ff.variables.nVar());
    ZQ_printf(" IA:");
    for (int row = 0; row <= n; ++row)
        ZQ_printf("%3d %s", matrix.IA[row], (row + 1) % perLine == 0 ? "\n ..." : "");
    // The line break is left out when the IA loop has just made one.
    ZQ_printf("%s JA:", (n + 1) % perLine == 0 ? "" : "\n");
    for (int row = 0; row < n; ++row) {
        if (row > 0)
            ZQ_printf("\n     %3d: ", row + 1);
        for (int e = matrix.IA[row]; e < matrix.IA[row + 1]; ++e)
            ZQ_printf("%3d ", matrix.JA[e - 1]);
    }
    ZQ_printf("\n");
}

} // namespace zq

// Answers -1 when an array or the force field is not given, otherwise 0 or 1.
int calcPat(const int*, const double*, double*, int* IA, int* JA, _MMFFprops* ff)
{
    if (!allGiven(IA, JA, ff))
        return -1;
    generateSparseReverseMap(*ff);
    Preconditioner& pcg = ff->preconditioner.get();
    bool overflow = false;
    // Three numbers per atom are set aside for the diagonal, which is written even after the room
    // for the others is used up.
    const ScalarMatrix scalar = spellOut(pcg.matrix, estimateNZmax(*ff) - 3LL * ff->nAtoms, overflow);
    std::ranges::copy(scalar.IA, IA);
    std::ranges::copy(scalar.JA, JA);
    // The address is kept, not the contents: the caller's array must stay alive and in place for
    // copy2aNEW to read it.
    pcg.callersColumns = JA;
    if (ff->printLevel >= 6)
        printScalarPattern(scalar, *ff);
    return overflow;
}

void copy2a(const int* IA, const int* JA, double* A, _MMFFprops* ff)
{
    if (!allGiven(IA, JA, A, ff))
        return;
    fillCallersMatrix(IA, JA, A, *ff, devFlag(DevFlag::NewOrder) ? Folding::None : Folding::BySymmetry);
}

void copy2aOLD(const int* IA, const int* JA, double* A, _MMFFprops* ff)
{
    if (!allGiven(IA, JA, A, ff))
        return;
    fillCallersMatrix(IA, JA, A, *ff, Folding::BySymmetry);
}

void copy2aNEW(const int* IA, const double*, double* A, _MMFFprops* ff)
{
    // JA is not checked here, as it comes from the last calcPat. The coordinates are not used.
    if (!allGiven(IA, A, ff))
        return;
    fillCallersMatrix(IA, ff->preconditioner.get().callersColumns, A, *ff, Folding::None);
}

void copy2aNEW2(const int* IA, const double* x, double* A, _MMFFprops* ff)
{
    copy2aNEW(IA, x, A, ff);
}
