#include "mechanics3/minimizer/modified_cholesky.hpp"

#include "mechanics3/minimizer/minimum_degree.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zq {

long long scalarEntries(const BlockMatrix& matrix)
{
    return 6LL * static_cast<long long>(matrix.diagonal.size()) +
           9LL * static_cast<long long>(matrix.offDiagonal.size());
}

int symbolicFlag(const SparsePattern& pattern)
{
    const int order = pattern.order(), n = 3 * order;
    std::vector<std::pair<int, int>> pairs; // each block once, lower row first
    pairs.reserve(pattern.columns.size());
    for (int row = 0; row < order; ++row) {
        for (int column : pattern.row(row)) {
            if (column == row || column < 0 || column >= order)
                return 11 * n + 1;
            pairs.emplace_back(std::min(row, column), std::max(row, column));
        }
    }
    std::ranges::sort(pairs);
    const auto twice = std::ranges::adjacent_find(pairs);
    return twice == pairs.end() ? 0 : 2 * n + 3 * twice->first + 1;
}

namespace {

/// The minimum-degree order of `matrix` as laid out in another numbering, in the matrix's own rows.
std::vector<int> orderByRank(const SparsePattern& matrix, const RowNumbering& numbering)
{
    const int n = matrix.order();
    const std::span<const int> rank = numbering.rank, atom = numbering.atom;
    const std::vector<int> rowOfRank = inversePermutation(rank);
    std::vector<std::vector<int>> rows(n);
    for (int i = 0; i < n; ++i) {
        for (int j : matrix.row(i)) {
            const auto [low, high] = atom[i] < atom[j] ? std::pair{i, j} : std::pair{j, i};
            rows[rank[low]].push_back(high);
        }
    }
    SparsePattern renumbered;
    for (std::vector<int>& row : rows) {
        std::ranges::sort(row, {}, [&](int k) { return atom[k]; });
        for (int k : row)
            renumbered.columns.push_back(rank[k]);
        renumbered.closeRow();
    }
    std::vector<int> order = minimumDegreeOrder(renumbered);
    for (int& row : order)
        row = rowOfRank[row];
    return order;
}

} // namespace

void BlockCholesky::analyse(const SparsePattern& matrix, Layout layout, const RowNumbering& numbering)
{
    if (matrix == analysed && dense == (layout == Layout::Dense))
        return;
    analysed.clear(); // in case memory runs out half way

    const int n = matrix.order();
    order = std::ssize(numbering.rank) == n && std::ssize(numbering.atom) == n
                ? orderByRank(matrix, numbering)
                : minimumDegreeOrder(matrix);
    const std::vector<int> place = inversePermutation(order);
    pattern = factorPattern(matrix, place);
    earlierRows = transposed(pattern);
    // A row that reaches the next row and then exactly its columns reaches the same columns as it from any
    // later one on; chains of such rows are counted from their ends, up to the four that are taken at once.
    chainLength.assign(n, 1);
    for (int i = n - 2; i >= 0; --i) {
        const std::span<const int> own = pattern.row(i), next = pattern.row(i + 1);
        if (own.size() == next.size() + 1 && own.front() == i + 1 && std::ranges::equal(own.subspan(1), next))
            chainLength[i] = static_cast<std::uint8_t>(std::min(chainLength[i + 1] + 1, 4));
    }

    dense = layout == Layout::Dense;

    targets.clear();
    targets.reserve(matrix.columns.size());
    for (int i = 0; i < n; ++i) {
        for (int j : matrix.row(i)) {
            const auto [row, column] = std::minmax(place[i], place[j]);
            const std::span<const int> columns = pattern.row(row);
            const auto offset = std::ranges::lower_bound(columns, column) - columns.begin();
            targets.push_back({pattern.rowStart[row] + offset, place[i] > place[j]});
        }
    }

    pivots.resize(n);
    diagonal.resize(n);
    if (dense) {
        denseStart.resize(n + 1);
        denseStart[0] = 0;
        for (int k = 0; k < n; ++k)
            denseStart[k + 1] = denseStart[k] + 3 * denseLength(k);
        upper.resize(denseStart[n]);
        denseTarget.clear();
        denseTarget.reserve(matrix.columns.size());
        for (int i = 0; i < n; ++i) {
            for (int j : matrix.row(i)) {
                const auto [row, column] = std::minmax(place[i], place[j]);
                denseTarget.push_back(
                    {denseStart[row] + 3 * static_cast<std::size_t>(column - row - 1), denseLength(row)});
            }
        }
        denseSolution.resize(3 * static_cast<std::size_t>(n));
        blocks = {};
        activeRow = {};
        nextBlock = {};
        solution = {};
    } else {
        blocks.resize(blockCount());
        activeRow.resize(n);
        nextBlock.resize(n);
        solution.resize(n);
        upper = {};
        denseSolution = {};
    }
    analysed = matrix;
}

namespace {

/// The lanes of a block's row as bits, for taking their sizes by clearing the signs.
using LaneBits = std::int64_t __attribute__((vector_size(32)));
constexpr std::int64_t allButSign = std::numeric_limits<std::int64_t>::max();

/// A block of the matrix as rows of the factor, or its columns for one that lies below the diagonal there.
[[gnu::always_inline]] inline void storeBlock(Triple (&to)[3], const Mat3& m, bool transposed)
{
    if (transposed) {
        to[0].lanes = Triple::Lanes{m[0].x, m[1].x, m[2].x, 0};
        to[1].lanes = Triple::Lanes{m[0].y, m[1].y, m[2].y, 0};
        to[2].lanes = Triple::Lanes{m[0].z, m[1].z, m[2].z, 0};
        return;
    }
    // The nine numbers lie in a row, so the first two rows are each loaded whole with the number after.
    static_assert(sizeof(Mat3) == 9 * sizeof(double));
    const auto* const numbers = reinterpret_cast<const unsigned char*>(&m);
    Triple::Lanes first, second;
    std::memcpy(&first, numbers, sizeof first);
    std::memcpy(&second, numbers + 3 * sizeof(double), sizeof second);
    first[3] = 0, second[3] = 0;
    to[0].lanes = first, to[1].lanes = second;
    to[2].lanes = Triple::Lanes{m[2].x, m[2].y, m[2].z, 0};
}

} // namespace

/// Spreads the matrix over the factor's storage and takes its measure.
ZQ_LANE_VECTORS PivotRule BlockCholesky::load(const BlockMatrix& matrix)
{
    const auto store = [](Block& to, const Mat3& from) {
        for (int r = 0; r < 3; ++r)
            to.rows[r].set(from[r]);
    };
    const auto largestOf = [](double a, double b, double c) {
        return std::max(std::abs(a), std::max(std::abs(b), std::abs(c)));
    };

    double largestDiagonal = 0, largestOther = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Mat3& m = matrix.diagonal[order[k]];
        store(diagonal[k], m);
        largestDiagonal = std::max(largestDiagonal, largestOf(m[0].x, m[1].y, m[2].z));
        largestOther = std::max(largestOther, largestOf(m[0].y, m[0].z, m[1].z));
    }
    if (targets.size() < blocks.size())
        std::ranges::fill(blocks, Block{});
    // The largest size of the off-diagonal blocks is taken lane by lane, from what was stored.
    Triple::Lanes largest{};
    for (std::size_t b = 0; b < targets.size(); ++b) {
        Block& to = blocks[targets[b].block];
        storeBlock(to.rows, matrix.offDiagonal[b], targets[b].transposed);
        for (const Triple& row : to.rows) {
            const auto size =
                reinterpret_cast<Triple::Lanes>(reinterpret_cast<LaneBits>(row.lanes) & allButSign);
            largest = size > largest ? size : largest;
        }
    }
    largestOther = std::max({largestOther, largest[0], largest[1], largest[2]});
    return {largestDiagonal, largestOther, 3 * static_cast<int>(order.size())};
}

namespace {

/// The rows of the multipliers with which a finished block row is subtracted from a later one.
struct Multipliers {
    Triple::Lanes x, y, z;
};

/// `to` -= `m` `from`, with the block rows as lanes.
[[gnu::always_inline]] inline void subtractBlock(Triple* to, const Multipliers& m, const Triple* from)
{
    const Triple::Lanes x = from[0].lanes, y = from[1].lanes, z = from[2].lanes;
    to[0].lanes = to[0].lanes - m.x[0] * x - m.y[0] * y - m.z[0] * z;
    to[1].lanes = to[1].lanes - m.x[1] * x - m.y[1] * y - m.z[1] * z;
    to[2].lanes = to[2].lanes - m.x[2] * x - m.y[2] * y - m.z[2] * z;
}

/// The same for `count` blocks in turn, each less its rows' multipliers in the order given. All is loaded
/// before anything is stored, since the compiler cannot know that `to` is apart from the others; the
/// entries of `to` are subtracted from in the same order as by `subtractBlock` called for each in turn.
template <std::size_t count>
[[gnu::always_inline]] inline void subtractBlocks(Triple* to, const std::array<Multipliers, count>& m,
                                                  const std::array<const Triple*, count>& from)
{
    Triple::Lanes r0 = to[0].lanes, r1 = to[1].lanes, r2 = to[2].lanes;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i) {
        const Triple::Lanes x = from[i][0].lanes, y = from[i][1].lanes, z = from[i][2].lanes;
        r0 = r0 - m[i].x[0] * x - m[i].y[0] * y - m[i].z[0] * z;
        r1 = r1 - m[i].x[1] * x - m[i].y[1] * y - m[i].z[1] * z;
        r2 = r2 - m[i].x[2] * x - m[i].y[2] * y - m[i].z[2] * z;
    }
    to[0].lanes = r0, to[1].lanes = r1, to[2].lanes = r2;
}

} // namespace

/// Nearly all the time of a factorization is spent in the innermost loops here. The factor of a small
/// molecule is nearly dense, so most earlier rows reach every later column, and in a large one's the rows
/// of a chain often reach the same columns; up to four rows that do are taken in one pass, which shares the
/// loads and stores of the active row among them.
ZQ_LANE_VECTORS void BlockCholesky::subtractEarlierRows(int k)
{
    const int* const columns = pattern.columns.data();
    const Block* const finished = blocks.data();
    Block* const active = activeRow.data();
    const int lastColumn = pattern.order() - 1;

    // Whole registers at a time: a copy in halves would stall the loads that follow it.
    const auto copy = [](Block& to, const Block& from) {
        for (int r = 0; r < 3; ++r)
            to.rows[r].lanes = from.rows[r].lanes;
    };
    copy(active[k], diagonal[k]);
    for (std::size_t b = pattern.rowStart[k]; b < pattern.rowStart[k + 1]; ++b)
        copy(active[columns[b]], finished[b]);

    // Takes row i's block in column k, which every later pass starts after.
    const auto multipliersOf = [&](int i) {
        const std::size_t first = nextBlock[i]++;
        return Multipliers{finished[first].rows[0].lanes * pivots[i].inverse.x,
                           finished[first].rows[1].lanes * pivots[i].inverse.y,
                           finished[first].rows[2].lanes * pivots[i].inverse.z};
    };
    // Whether row i, from column k on, holds every column up to the last.
    const auto isFull = [&](int i) {
        const std::size_t first = nextBlock[i], end = pattern.rowStart[i + 1];
        return static_cast<std::size_t>(lastColumn - k) + 1 == end - first;
    };

    const std::span<const int> rows = earlierRows.row(k);
    std::size_t next = 0;
    // Whether the `count` rows from `next` on all reach every column up to the last.
    const auto allFull = [&](std::size_t count) {
        if (next + count > rows.size())
            return false;
        for (std::size_t r = 0; r < count; ++r)
            if (!isFull(rows[next + r]))
                return false;
        return true;
    };
    // Whether the `count` rows from `next` on form a chain. Each row of a chain reaches the next row and then
    // exactly its columns, so beyond the chain, and so from k on, they all reach the same columns.
    const auto chained = [&](std::size_t count) {
        const int i = rows[next];
        return chainLength[i] >= count && next + count <= rows.size() &&
               rows[next + count - 1] == i + static_cast<int>(count) - 1;
    };
    // Each earlier row is still subtracted in turn from every entry.
    const auto subtractRows = [&]<std::size_t count, bool sideBySide>() {
        const std::size_t first = nextBlock[rows[next]], length = pattern.rowStart[rows[next] + 1] - first;
        std::array<Multipliers, count> m;
        std::array<const Triple*, count> from;
        for (std::size_t r = 0; r < count; ++r) {
            const int i = rows[next + r];
            from[r] = finished[nextBlock[i]].rows;
            m[r] = multipliersOf(i);
        }
        for (std::size_t b = 0; b < length; ++b) {
            std::array<const Triple*, count> at;
            for (std::size_t r = 0; r < count; ++r)
                at[r] = from[r] + 3 * b;
            subtractBlocks<count>(active[sideBySide ? k + b : columns[first + b]].rows, m, at);
        }
        next += count;
    };
    while (rowPasses == RowPasses::Grouped && next < rows.size()) {
        const bool full = isFull(rows[next]);
        if (full && allFull(4))
            subtractRows.template operator()<4, true>();
        else if (chained(4))
            full ? subtractRows.template operator()<4, true>() : subtractRows.template operator()<4, false>();
        else if (full && allFull(2))
            subtractRows.template operator()<2, true>();
        else if (chained(2))
            full ? subtractRows.template operator()<2, true>() : subtractRows.template operator()<2, false>();
        else
            subtractRows.template operator()<1, false>();
    }
    for (; next < rows.size(); ++next) {
        const int i = rows[next];
        const std::size_t first = nextBlock[i], end = pattern.rowStart[i + 1];
        const Multipliers m = multipliersOf(i);
        for (std::size_t b = first; b < end; ++b)
            subtractBlock(active[columns[b]].rows, m, finished[b].rows);
    }
}

/// Raises pivot `r` of a diagonal block by the rule, against the largest entry beside it in its row, and
/// takes it out of the block's rows below. Answers the pivot's inverse. Inlined into each vector clone of its
/// callers, so that every path rounds alike.
template <class DiagonalBlock>
[[gnu::always_inline]] inline double takePivot(DiagonalBlock& own, Mat3& unit, int r, double largestBeside,
                                               PivotRule& rule, int row)
{
    double largestInRow = largestBeside;
    for (int c = r + 1; c < 3; ++c)
        largestInRow = std::max(largestInRow, std::abs(own.rows[r].lanes[c]));
    const double inverse = 1 / rule.raise(own.rows[r].lanes[r], largestInRow, row);
    for (int c = r + 1; c < 3; ++c) {
        unit[r][c] = own.rows[r].lanes[c] * inverse;
        own.rows[c].lanes -= unit[r][c] * own.rows[r].lanes;
    }
    return inverse;
}

/// Takes the three pivots of block row `k` in turn, exactly as a scalar factorization would.
ZQ_LANE_VECTORS void BlockCholesky::eliminateRow(int k, PivotRule& rule)
{
    const std::size_t first = pattern.rowStart[k], end = pattern.rowStart[k + 1];
    Block& own = activeRow[k];
    Mat3 unit;
    for (int r = 0; r < 3; ++r) {
        Triple::Lanes largest{};
        for (std::size_t b = first; b < end; ++b) {
            Triple::Lanes entries = activeRow[pattern.columns[b]].rows[r].lanes;
            for (int above = 0; above < r; ++above)
                entries -= unit[above][r] * blocks[b].rows[above].lanes;
            blocks[b].rows[r].lanes = entries;
            const Triple::Lanes squares = entries * entries;
            largest = squares > largest ? squares : largest;
        }
        const double largestBeside = std::sqrt(std::max({largest[0], largest[1], largest[2]}));
        pivots[k].inverse[r] = takePivot(own, unit, r, largestBeside, rule, 3 * order[k] + r);
    }
    pivots[k] = {pivots[k].inverse, unit[0].y, unit[0].z, unit[1].z};
    nextBlock[k] = first;
}

int BlockCholesky::factor(const BlockMatrix& matrix)
{
    if (dense) {
        PivotRule rule = loadDense(matrix);
        for (int k = 0; k < pattern.order(); ++k) {
            subtractEarlierDenseRows(k);
            eliminateDenseRow(k, rule);
        }
        return rule.flag();
    }
    PivotRule rule = load(matrix);
    for (int k = 0; k < pattern.order(); ++k) {
        subtractEarlierRows(k);
        eliminateRow(k, rule);
    }
    return rule.flag();
}

ZQ_LANE_VECTORS PivotRule BlockCholesky::loadDense(const BlockMatrix& matrix)
{
    const auto largestOf = [](double a, double b, double c) {
        return std::max(std::abs(a), std::max(std::abs(b), std::abs(c)));
    };
    double largestDiagonal = 0, largestOther = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Mat3& m = matrix.diagonal[order[k]];
        for (int r = 0; r < 3; ++r)
            diagonal[k].rows[r].set(m[r]);
        largestDiagonal = std::max(largestDiagonal, largestOf(m[0].x, m[1].y, m[2].z));
        largestOther = std::max(largestOther, largestOf(m[0].y, m[0].z, m[1].z));
    }
    std::ranges::fill(upper, 0.0);
    for (std::size_t b = 0; b < denseTarget.size(); ++b) {
        const Mat3& m = matrix.offDiagonal[b];
        const auto [first, stride] = denseTarget[b];
        double* to = upper.data() + first;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const double entry = targets[b].transposed ? m[c][r] : m[r][c];
                to[r * stride + c] = entry;
                largestOther = std::max(largestOther, std::abs(entry));
            }
        }
    }
    return {largestDiagonal, largestOther, 3 * static_cast<int>(order.size())};
}

namespace {

/// Four numbers of a row, which need not be aligned.
using Wide = double __attribute__((vector_size(32), aligned(8)));

/// What one earlier block row subtracts from a later one: m[r][c] multiplies the earlier row r for the
/// later row c, and x, y and z are the earlier rows from the later one's first column on.
struct EarlierRow {
    double m[3][3];
    const double *x, *y, *z;
};

/// The three rows of `to`, each `length` long, less `a` and then `b`, each entry in the order of
/// operations of the block path.
[[gnu::always_inline]] inline void subtractTwoRows(double* __restrict r0, double* __restrict r1,
                                                   double* __restrict r2, std::size_t length,
                                                   const EarlierRow& a, const EarlierRow& b)
{
    std::size_t j = 0;
    for (; j + 4 <= length; j += 4) {
        const Wide x = *reinterpret_cast<const Wide*>(a.x + j), y = *reinterpret_cast<const Wide*>(a.y + j),
                   z = *reinterpret_cast<const Wide*>(a.z + j);
        const Wide u = *reinterpret_cast<const Wide*>(b.x + j), v = *reinterpret_cast<const Wide*>(b.y + j),
                   w = *reinterpret_cast<const Wide*>(b.z + j);
        Wide* const to[3] = {reinterpret_cast<Wide*>(r0 + j), reinterpret_cast<Wide*>(r1 + j),
                             reinterpret_cast<Wide*>(r2 + j)};
        for (int c = 0; c < 3; ++c) {
            const Wide t = *to[c] - a.m[0][c] * x - a.m[1][c] * y - a.m[2][c] * z;
            *to[c] = t - b.m[0][c] * u - b.m[1][c] * v - b.m[2][c] * w;
        }
    }
    double* const rows[3] = {r0, r1, r2};
    for (; j < length; ++j) {
        for (int c = 0; c < 3; ++c) {
            const double t = rows[c][j] - a.m[0][c] * a.x[j] - a.m[1][c] * a.y[j] - a.m[2][c] * a.z[j];
            rows[c][j] = t - b.m[0][c] * b.x[j] - b.m[1][c] * b.y[j] - b.m[2][c] * b.z[j];
        }
    }
}

[[gnu::always_inline]] inline void subtractOneRow(double* __restrict r0, double* __restrict r1,
                                                  double* __restrict r2, std::size_t length,
                                                  const EarlierRow& a)
{
    std::size_t j = 0;
    for (; j + 4 <= length; j += 4) {
        const Wide x = *reinterpret_cast<const Wide*>(a.x + j), y = *reinterpret_cast<const Wide*>(a.y + j),
                   z = *reinterpret_cast<const Wide*>(a.z + j);
        Wide* const to[3] = {reinterpret_cast<Wide*>(r0 + j), reinterpret_cast<Wide*>(r1 + j),
                             reinterpret_cast<Wide*>(r2 + j)};
        for (int c = 0; c < 3; ++c)
            *to[c] = *to[c] - a.m[0][c] * x - a.m[1][c] * y - a.m[2][c] * z;
    }
    double* const rows[3] = {r0, r1, r2};
    for (; j < length; ++j)
        for (int c = 0; c < 3; ++c)
            rows[c][j] = rows[c][j] - a.m[0][c] * a.x[j] - a.m[1][c] * a.y[j] - a.m[2][c] * a.z[j];
}

} // namespace

/// Row k less each earlier row, the rows in the same order, and each entry in the same order of
/// operations, as the blocks are subtracted.
ZQ_LANE_VECTORS void BlockCholesky::subtractEarlierDenseRows(int k)
{
    const std::size_t length = denseLength(k);
    double* const active = denseRow(k);
    Block& own = diagonal[k];
    const auto earlier = [&](int i) {
        const std::size_t stride = denseLength(i), column = 3 * static_cast<std::size_t>(k - i - 1);
        const double* const x = denseRow(i) + column;
        const double *const y = x + stride, *const z = y + stride;
        const Vec3 inverse = pivots[i].inverse;
        EarlierRow row{{}, x + 3, y + 3, z + 3};
        for (int c = 0; c < 3; ++c) {
            row.m[0][c] = x[c] * inverse.x;
            row.m[1][c] = y[c] * inverse.y;
            row.m[2][c] = z[c] * inverse.z;
        }
        const Triple::Lanes tx{x[0], x[1], x[2], 0}, ty{y[0], y[1], y[2], 0}, tz{z[0], z[1], z[2], 0};
        for (int c = 0; c < 3; ++c)
            own.rows[c].lanes = own.rows[c].lanes - row.m[0][c] * tx - row.m[1][c] * ty - row.m[2][c] * tz;
        return row;
    };
    int i = 0;
    for (; i + 1 < k; i += 2) {
        const EarlierRow a = earlier(i), b = earlier(i + 1);
        subtractTwoRows(active, active + length, active + 2 * length, length, a, b);
    }
    if (i < k)
        subtractOneRow(active, active + length, active + 2 * length, length, earlier(i));
}

ZQ_LANE_VECTORS void BlockCholesky::eliminateDenseRow(int k, PivotRule& rule)
{
    const std::size_t length = denseLength(k);
    double* const rows[3] = {denseRow(k), denseRow(k) + length, denseRow(k) + 2 * length};
    Block& own = diagonal[k];
    Mat3 unit;
    for (int r = 0; r < 3; ++r) {
        double largest = 0;
        double* entries = rows[r];
        for (std::size_t j = 0; j < length; ++j) {
            double entry = entries[j];
            for (int above = 0; above < r; ++above)
                entry -= unit[above][r] * rows[above][j];
            entries[j] = entry;
            largest = std::max(largest, entry * entry);
        }
        pivots[k].inverse[r] = takePivot(own, unit, r, std::sqrt(largest), rule, 3 * order[k] + r);
    }
    pivots[k] = {pivots[k].inverse, unit[0].y, unit[0].z, unit[1].z};
}

ZQ_LANE_VECTORS void BlockCholesky::substituteDenseForward()
{
    const int n = pattern.order();
    for (int k = 0; k < n; ++k) {
        const Pivot& pivot = pivots[k];
        double* const own = denseSolution.data() + 3 * k;
        Vec3 t{own[0], own[1], own[2]};
        t.y -= pivot.xy * t.x;
        t.z -= pivot.xz * t.x + pivot.yz * t.y;
        t = {t.x * pivot.inverse.x, t.y * pivot.inverse.y, t.z * pivot.inverse.z};
        own[0] = t.x, own[1] = t.y, own[2] = t.z;
        const std::size_t length = denseLength(k);
        const double *x = denseRow(k), *y = x + length, *z = y + length;
        double* later = own + 3;
        for (std::size_t j = 0; j < length; ++j)
            later[j] -= t.x * x[j] + t.y * y[j] + t.z * z[j];
    }
}

ZQ_LANE_VECTORS void BlockCholesky::substituteDenseBackward()
{
    for (int k = pattern.order() - 1; k >= 0; --k) {
        const std::size_t length = denseLength(k);
        const double *rx = denseRow(k), *ry = rx + length, *rz = ry + length;
        double* const own = denseSolution.data() + 3 * k;
        const double* known = own + 3;
        // Three sums of each row, by column within the blocks, as the block loop adds its lanes.
        double x[3] = {}, y[3] = {}, z[3] = {};
        for (std::size_t j = 0; j < length; j += 3) {
            for (int l = 0; l < 3; ++l) {
                x[l] += rx[j + l] * known[j + l];
                y[l] += ry[j + l] * known[j + l];
                z[l] += rz[j + l] * known[j + l];
            }
        }
        const Pivot& pivot = pivots[k];
        Vec3 t{own[0], own[1], own[2]};
        t.z -= pivot.inverse.z * (z[0] + z[1] + z[2]);
        t.y -= pivot.inverse.y * (y[0] + y[1] + y[2]) + pivot.yz * t.z;
        t.x -= pivot.inverse.x * (x[0] + x[1] + x[2]) + pivot.xy * t.y + pivot.xz * t.z;
        own[0] = t.x, own[1] = t.y, own[2] = t.z;
    }
}

ZQ_LANE_VECTORS void BlockCholesky::substituteForward()
{
    for (int k = 0; k < pattern.order(); ++k) {
        const Pivot& pivot = pivots[k];
        Vec3 t = solution[k].vec3();
        t.y -= pivot.xy * t.x;
        t.z -= pivot.xz * t.x + pivot.yz * t.y;
        t = {t.x * pivot.inverse.x, t.y * pivot.inverse.y, t.z * pivot.inverse.z};
        solution[k].set(t);
        for (std::size_t b = pattern.rowStart[k]; b < pattern.rowStart[k + 1]; ++b) {
            const auto& [x, y, z] = blocks[b].rows;
            solution[pattern.columns[b]].lanes -= t.x * x.lanes + t.y * y.lanes + t.z * z.lanes;
        }
    }
}

ZQ_LANE_VECTORS void BlockCholesky::substituteBackward()
{
    for (int k = pattern.order() - 1; k >= 0; --k) {
        Triple::Lanes x{}, y{}, z{};
        for (std::size_t b = pattern.rowStart[k]; b < pattern.rowStart[k + 1]; ++b) {
            const Triple::Lanes& known = solution[pattern.columns[b]].lanes;
            x += blocks[b].rows[0].lanes * known;
            y += blocks[b].rows[1].lanes * known;
            z += blocks[b].rows[2].lanes * known;
        }
        const Pivot& pivot = pivots[k];
        Vec3 t = solution[k].vec3();
        t.z -= pivot.inverse.z * (z[0] + z[1] + z[2]);
        t.y -= pivot.inverse.y * (y[0] + y[1] + y[2]) + pivot.yz * t.z;
        t.x -= pivot.inverse.x * (x[0] + x[1] + x[2]) + pivot.xy * t.y + pivot.xz * t.z;
        solution[k].set(t);
    }
}

void BlockCholesky::solve(ConstVector b, Vector z)
{
    if (dense) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Vec3 v = triplesOf(b)[order[k]];
            denseSolution[3 * k] = v.x, denseSolution[3 * k + 1] = v.y, denseSolution[3 * k + 2] = v.z;
        }
        substituteDenseForward();
        substituteDenseBackward();
        for (std::size_t k = 0; k < order.size(); ++k)
            triplesOf(z)[order[k]] = {denseSolution[3 * k], denseSolution[3 * k + 1],
                                      denseSolution[3 * k + 2]};
        return;
    }
    for (std::size_t k = 0; k < order.size(); ++k)
        solution[k].set(triplesOf(b)[order[k]]);
    substituteForward();
    substituteBackward();
    for (std::size_t k = 0; k < order.size(); ++k)
        triplesOf(z)[order[k]] = solution[k].vec3();
}

} // namespace zq
