#include "mechanics3/minimizer/modified_cholesky.hpp"

#include "mechanics3/minimizer/minimum_degree.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zq {

namespace {

std::atomic<BlockCholesky::Layout> chosenLayout{BlockCholesky::Layout::ByFill};

} // namespace

BlockCholesky::Layout preconditionerLayout()
{
    return chosenLayout.load(std::memory_order_relaxed);
}

void setPreconditionerLayout(BlockCholesky::Layout layout)
{
    chosenLayout.store(layout, std::memory_order_relaxed);
}

long long scalarEntries(const BlockMatrix& matrix)
{
    return 6LL * static_cast<long long>(matrix.diagonal.size()) +
           9LL * static_cast<long long>(matrix.offDiagonal.size());
}

int symbolicFlag(const SparsePattern& pattern)
{
    const int order = pattern.order(), n = 3 * order;
    for (int row = 0; row < order; ++row)
        for (int column : pattern.row(row))
            if (column == row || column < 0 || column >= order)
                return 11 * n + 1;
    if (isComplete(pattern))
        return 0;
    std::vector<std::pair<int, int>> pairs; // each block once, lower row first
    pairs.reserve(pattern.columns.size());
    for (int row = 0; row < order; ++row)
        for (int column : pattern.row(row))
            pairs.emplace_back(std::min(row, column), std::max(row, column));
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
    if (matrix == analysed && layout == analysedLayout && numbering == analysedNumbering)
        return;
    analysed.clear(); // in case memory runs out half way

    const int n = matrix.order();
    // A matrix with every block fills its factor in any order.
    const bool complete = n > 1 && isComplete(matrix);
    if (std::ssize(numbering.rank) == n && std::ssize(numbering.atom) == n)
        order = orderByRank(matrix, numbering);
    else
        order = complete ? completeGraphOrder(matrix) : minimumDegreeOrder(matrix);
    const std::vector<int> place = inversePermutation(order);
    pattern = complete ? completeTriangle(n, false) : factorPattern(matrix, place);
    // A factor has no row that lists a column twice or left of its own, so it is full when it has a block
    // for every pair; it then needs no search for where a block lies.
    const bool full = pattern.columns.size() == static_cast<std::size_t>(n) * std::max(n - 1, 0) / 2;
    earlierRows = full ? completeTriangle(n, true) : transposed(pattern);
    // A row that reaches the next row and then exactly its columns reaches the same columns as it from any
    // later one on; chains of such rows are counted from their ends, up to the four that are taken at once.
    // In a full factor every row does.
    chainLength.assign(n, 1);
    for (int i = n - 2; i >= 0; --i) {
        const std::span<const int> own = pattern.row(i), next = pattern.row(i + 1);
        if (full || (own.size() == next.size() + 1 && own.front() == i + 1 &&
                     std::ranges::equal(own.subspan(1), next)))
            chainLength[i] = static_cast<std::uint8_t>(std::min(chainLength[i + 1] + 1, 4));
    }

    const double blockPairs = 0.5 * n * (n - 1.0);
    dense = layout == Layout::Dense ||
            (layout == Layout::ByFill && n > 1 && static_cast<double>(blockCount()) > denseFill * blockPairs);

    targets.clear();
    targets.reserve(matrix.columns.size());
    const auto layOutTargets = [&](auto offsetOf) {
        for (int i = 0; i < n; ++i) {
            for (int j : matrix.row(i)) {
                const auto [row, column] = std::minmax(place[i], place[j]);
                targets.push_back({pattern.rowStart[row] + offsetOf(row, column), place[i] > place[j]});
            }
        }
    };
    if (full) {
        layOutTargets([](int row, int column) { return static_cast<std::size_t>(column - row - 1); });
    } else {
        layOutTargets([&](int row, int column) {
            const std::span<const int> columns = pattern.row(row);
            return static_cast<std::size_t>(std::ranges::lower_bound(columns, column) - columns.begin());
        });
    }

    pivots.resize(n);
    activeOffset.clear();
    solutionOffset.clear();
    if (dense) {
        const std::size_t rows = 3 * static_cast<std::size_t>(n);
        stride = (rows + 3) & ~std::size_t{3};
        whole.reset();
        whole = std::make_unique_for_overwrite<Triple::Lanes[]>(rows * stride / 4 + 1); // and a register's
                                                                                        // room after the last
        clearUnloadedColumns();

        denseSource.assign(static_cast<std::size_t>(n) * (n - 1) / 2, -1);
        const auto sourceAt = [&](int row, int column) -> int& {
            return denseSource[static_cast<std::size_t>(row) * (2 * n - row - 1) / 2 + (column - row - 1)];
        };
        for (int i = 0, b = 0; i < n; ++i)
            for (int j : matrix.row(i))
                sourceAt(std::min(place[i], place[j]), std::max(place[i], place[j])) =
                    2 * b++ + (place[i] > place[j]);
        layOutDenseRuns();
        multipliers.resize(6 * rows);
        denseSolution.resize(rows + 4); // and a register after the last
        blocks = {};
        diagonal = {};
        activeRow = {};
        nextBlock = {};
        solution = {};
    } else {
        blocks.resize(blockCount());
        diagonal.resize(n);
        activeRow.resize(n);
        nextBlock.resize(n);
        solution.resize(n);
        activeOffset.resize(pattern.columns.size());
        solutionOffset.resize(pattern.columns.size());
        for (std::size_t b = 0; b < activeOffset.size(); ++b) {
            activeOffset[b] = static_cast<std::size_t>(pattern.columns[b]) * sizeof(Block);
            solutionOffset[b] = static_cast<std::size_t>(pattern.columns[b]) * sizeof(Triple);
        }
        whole.reset();
        multipliers = {};
        denseSolution = {};
        denseRuns = {};
        denseRunStart = {};
    }
    analysedLayout = layout;
    analysedNumbering = numbering;
    analysed = matrix;
}

void BlockCholesky::layOutDenseRuns()
{
    const int n = pattern.order();
    denseRuns.clear();
    denseRunStart.assign(1, 0);
    const int* source = denseSource.data();
    for (int k = 0; k < n; ++k) {
        const int* const rowEnd = source + (n - k - 1);
        while (source < rowEnd) {
            // A run of missing blocks repeats the code -1; one of blocks steps by two.
            const int first = *source, step = first < 0 ? 0 : 2;
            const int* next = source + 1;
            for (int expected = first + step; next < rowEnd && *next == expected; expected += step)
                ++next;
            denseRuns.push_back({first, static_cast<int>(next - source)});
            source = next;
        }
        denseRunStart.push_back(static_cast<int>(denseRuns.size()));
    }
}

// Loading writes each row from the column of four that holds its own block's first on, and one number past
// its last column. The second block row of a pair is formed from the first one's such column on, and the last
// stretch of a pivot row or a solve reads up to three numbers past the row's end: the padding, the first
// numbers of the next row, or after the last row a register's room. Those stay zeros.
void BlockCholesky::clearUnloadedColumns()
{
    const int n = pattern.order();
    const std::size_t end = 3 * static_cast<std::size_t>(n), start = std::min<std::size_t>(4, stride);
    for (int k = 0; k < n; ++k) {
        const std::size_t pairStart = firstDenseColumn(k & ~1), loaded = firstDenseColumn(k);
        for (std::size_t p = 3 * static_cast<std::size_t>(k); p < 3 * static_cast<std::size_t>(k) + 3; ++p) {
            double* const row = denseRow(p);
            std::fill(row, row + start, 0.0);
            std::fill(row + pairStart, row + loaded, 0.0);
            std::fill(row + end, row + stride, 0.0);
        }
    }
    std::fill_n(denseRow(end), 4, 0.0);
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
    unsigned char* const activeBytes = reinterpret_cast<unsigned char*>(active);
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
        // Where the columns are not side by side, their blocks are found by the offsets laid out with the
        // factor, which spares the loop the multiplication of each column by the block's size.
        const std::size_t* const places = activeOffset.data() + first;
        for (std::size_t b = 0; b < length; ++b) {
            std::array<const Triple*, count> at;
            for (std::size_t r = 0; r < count; ++r)
                at[r] = from[r] + 3 * b;
            Block& to = sideBySide ? active[k + b] : *reinterpret_cast<Block*>(activeBytes + places[b]);
            subtractBlocks<count>(to.rows, m, at);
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
        const unsigned char* const activeBytes = reinterpret_cast<const unsigned char*>(activeRow.data());
        for (std::size_t b = first; b < end; ++b) {
            const Block& from = *reinterpret_cast<const Block*>(activeBytes + activeOffset[b]);
            Triple::Lanes entries = from.rows[r].lanes;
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
        // Two block rows at a time share the loads of the earlier rows; the second then takes the first.
        int k = 0;
        for (; k + 1 < pattern.order(); k += 2) {
            subtractEarlierDenseRows(k, 2);
            eliminateDenseRow(k, rule, 2);
        }
        if (k < pattern.order()) {
            subtractEarlierDenseRows(k, 1);
            eliminateDenseRow(k, rule, 1);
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

// Some steps on the whole factor are written twice: for registers of four numbers, and for the plain
// machine's of two, each entry with the operations of the other in the same order. A build without the
// loader's choice keeps the one that its target runs.
#if ZQ_LANE_VERSIONS
#define ZQ_LANE_FORM ZQ_LANE_VERSION
#define ZQ_PAIR_FORM ZQ_PLAIN_VERSION
#define ZQ_WITH_LANE_FORM 1
#define ZQ_WITH_PAIR_FORM 1
#else
#define ZQ_LANE_FORM
#define ZQ_PAIR_FORM
#if defined(__AVX__)
#define ZQ_WITH_LANE_FORM 1
#define ZQ_WITH_PAIR_FORM 0
#else
#define ZQ_WITH_LANE_FORM 0
#define ZQ_WITH_PAIR_FORM 1
#endif
#endif

namespace {

/// Two numbers of a row that need not lie on a register's bounds.
using LoosePair = double __attribute__((vector_size(16), aligned(8)));

} // namespace

/// Writes the matrix into the whole factor's rows, each from the column of four that holds its own block's
/// first on, with zeros where the matrix has no block, and takes its measure as `load` does. Each block's
/// rows are stored four numbers at a time, the fourth one that the next block to the right overwrites;
/// after a row's last block it falls in the padding, and is a zero.
#if ZQ_WITH_LANE_FORM
ZQ_LANE_FORM PivotRule BlockCholesky::loadDense(const BlockMatrix& matrix)
{
    const auto largestOf = [](double a, double b, double c) {
        return std::max(std::abs(a), std::max(std::abs(b), std::abs(c)));
    };
    using Unaligned = double __attribute__((vector_size(32), aligned(8)));
    using Lanes = Triple::Lanes;
    // A block held by rows, as storeBlock lays it out: the first two rows read whole with the number after,
    // the last from the number before, turned, and the fourth lane of each cleared.
    static_assert(sizeof(Mat3) == 9 * sizeof(double));
    Lanes read[3];
    const auto rowsOf = [&read](const Mat3& m, Lanes(&rows)[3]) -> const Lanes(&)[3] {
        const auto* const numbers = reinterpret_cast<const unsigned char*>(&m);
        for (int r = 0; r < 3; ++r)
            std::memcpy(&read[r], numbers + (r < 2 ? 3 * r : 5) * sizeof(double), sizeof read[r]);
        read[2] = __builtin_shuffle(read[2], LaneBits{1, 2, 3, 0});
        for (int r = 0; r < 3; ++r)
            rows[r] = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(read[r]) & LaneBits{-1, -1, -1, 0});
        return read;
    };
    constexpr LaneBits sizeOfThree{allButSign, allButSign, allButSign, 0};
    const auto put = [&](std::size_t row, std::size_t column, const Lanes(&rows)[3]) {
        for (int r = 0; r < 3; ++r)
            *reinterpret_cast<Unaligned*>(denseRow(row + r) + column) = rows[r];
    };
    const int n = pattern.order();
    const std::size_t end = 3 * static_cast<std::size_t>(n);
    double largestDiagonal = 0, largestOther = 0;
    Lanes largest{};
    const Mat3* const offDiagonal = matrix.offDiagonal.data();
    // The sizes of the blocks held by rows, a register for each of their rows.
    Lanes straightLargest[3] = {};
    for (int k = 0; k < n; ++k) {
        const std::size_t own = 3 * static_cast<std::size_t>(k);
        Lanes rows[3] = {};
        put(own, firstDenseColumn(k), rows);
        const Mat3& m = matrix.diagonal[order[k]];
        rowsOf(m, rows);
        put(own, own, rows);
        largestDiagonal = std::max(largestDiagonal, largestOf(m[0].x, m[1].y, m[2].z));
        largestOther = std::max(largestOther, largestOf(m[0].y, m[0].z, m[1].z));
        double* const written[3] = {denseRow(own), denseRow(own + 1), denseRow(own + 2)};
        std::size_t column = own + 3;
        for (int run = denseRunStart[k]; run < denseRunStart[k + 1]; ++run) {
            const auto [code, count] = denseRuns[run];
            if (code < 0) {
                const Lanes zeros[3] = {};
                for (int b = 0; b < count; ++b, column += 3)
                    put(own, column, zeros);
                continue;
            }
            const Mat3* block = offDiagonal + (static_cast<std::size_t>(code) >> 1);
            // Held by rows: each row as read, with the number after it, which the next block overwrites;
            // after the row's last block it is cleared below. The sizes are taken from the reads whole:
            // their fourth lanes hold numbers of the same block that other lanes hold too, so the largest
            // is the same.
            if ((code & 1) == 0) {
#pragma GCC unroll 2
                for (int b = 0; b < count; ++b, column += 3, ++block) {
                    const auto* const numbers = reinterpret_cast<const unsigned char*>(block);
                    for (int r = 0; r < 3; ++r)
                        std::memcpy(&read[r], numbers + (r < 2 ? 3 * r : 5) * sizeof(double), sizeof read[r]);
                    read[2] = __builtin_shuffle(read[2], LaneBits{1, 2, 3, 0});
                    for (int r = 0; r < 3; ++r) {
                        const auto size =
                            reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(read[r]) & allButSign);
                        straightLargest[r] = size > straightLargest[r] ? size : straightLargest[r];
                        *reinterpret_cast<Unaligned*>(written[r] + column) = read[r];
                    }
                }
                continue;
            }
            for (int b = 0; b < count; ++b, column += 3, ++block) {
                // The sizes straight from the rows as read, their fourth lanes cleared with the signs: the
                // largest is that of the same nine numbers whichever lanes hold them.
                const Lanes(&asRead)[3] = rowsOf(*block, rows);
                for (const Lanes& row : asRead) {
                    const auto size = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(row) & sizeOfThree);
                    largest = size > largest ? size : largest;
                }
                // Turned: the columns of the rows as read, gathered two lanes at a time.
                const Lanes zeros{};
                const Lanes firstAndThird = __builtin_shuffle(asRead[0], asRead[1], LaneBits{0, 4, 2, 6});
                const Lanes lastOfThose = __builtin_shuffle(asRead[2], zeros, LaneBits{0, 4, 2, 6});
                const Lanes second = __builtin_shuffle(asRead[0], asRead[1], LaneBits{1, 5, 3, 7});
                const Lanes lastOfSecond = __builtin_shuffle(asRead[2], zeros, LaneBits{1, 5, 3, 7});
                rows[0] = __builtin_shuffle(firstAndThird, lastOfThose, LaneBits{0, 1, 4, 5});
                rows[1] = __builtin_shuffle(second, lastOfSecond, LaneBits{0, 1, 4, 5});
                rows[2] = __builtin_shuffle(firstAndThird, lastOfThose, LaneBits{2, 3, 6, 7});
                put(own, column, rows);
            }
        }
        if (column > own + 3)
            for (double* const row : written)
                row[end] = 0;
    }
    for (const Lanes& sizes : straightLargest)
        for (int lane = 0; lane < 4; ++lane)
            largest[lane % 3] = sizes[lane] > largest[lane % 3] ? sizes[lane] : largest[lane % 3];
    largestOther = std::max({largestOther, largest[0], largest[1], largest[2]});
    return {largestDiagonal, largestOther, 3 * n};
}
#endif

#if ZQ_WITH_PAIR_FORM
ZQ_PAIR_FORM PivotRule BlockCholesky::loadDense(const BlockMatrix& matrix)
{
    const auto largestOf = [](double a, double b, double c) {
        return std::max(std::abs(a), std::max(std::abs(b), std::abs(c)));
    };
    // Row `r` of a block, or its column for a turned one, at `to`, and the zero after it.
    const auto putRow = [](double* to, const Mat3& m, int r, bool turned) {
        const Vec3 row = turned ? Vec3{m[0][r], m[1][r], m[2][r]} : m[r];
        to[0] = row.x, to[1] = row.y, to[2] = row.z, to[3] = 0;
        return row;
    };
    const auto putZeros = [&](std::size_t row, std::size_t column) {
        for (int r = 0; r < 3; ++r)
            std::fill_n(denseRow(row + r) + column, 4, 0.0);
    };
    const auto larger = [](double size, double largest) { return size > largest ? size : largest; };
    const int n = pattern.order();
    const std::size_t end = 3 * static_cast<std::size_t>(n);
    double largestDiagonal = 0, largestOther = 0;
    double largest[3] = {}; // of the sizes in each of a block row's three columns, as the lanes take them
    const int* source = denseSource.data();
    const Mat3* const offDiagonal = matrix.offDiagonal.data();
    for (int k = 0; k < n; ++k) {
        const std::size_t own = 3 * static_cast<std::size_t>(k);
        putZeros(own, firstDenseColumn(k));
        const Mat3& m = matrix.diagonal[order[k]];
        for (int r = 0; r < 3; ++r)
            putRow(denseRow(own + r) + own, m, r, false);
        largestDiagonal = std::max(largestDiagonal, largestOf(m[0].x, m[1].y, m[2].z));
        largestOther = std::max(largestOther, largestOf(m[0].y, m[0].z, m[1].z));
        for (std::size_t column = own + 3; column < end; column += 3) {
            const int code = *source++;
            if (code < 0) {
                putZeros(own, column);
                continue;
            }
            const Mat3& block = offDiagonal[static_cast<std::size_t>(code) >> 1];
            for (int r = 0; r < 3; ++r) {
                const Vec3 row = putRow(denseRow(own + r) + column, block, r, code & 1);
                largest[0] = larger(std::abs(row.x), largest[0]);
                largest[1] = larger(std::abs(row.y), largest[1]);
                largest[2] = larger(std::abs(row.z), largest[2]);
            }
        }
    }
    largestOther = std::max({largestOther, largest[0], largest[1], largest[2]});
    return {largestDiagonal, largestOther, 3 * n};
}
#endif

namespace {

/// Four numbers of a row that need not lie on a register's bounds.
using Unaligned = double __attribute__((vector_size(32), aligned(8)));
using UnalignedPair = double __attribute__((vector_size(16), aligned(8)));
using Lanes = Triple::Lanes;

/// Columns `column` to `column` + 4 `width` of the `rows` scalar rows `to`, less each of the `count` earlier
/// scalar rows from `earlier` on (`stride` apart) times its multipliers, `rows` of them for each, in the
/// order of the earlier rows. The stretch stays in registers throughout, and each entry takes the operations
/// that the block path gives it. `count` is a multiple of three, a block row's.
template <int rows, int width>
[[gnu::always_inline]] inline void subtractStretch(double* const* to, const double* earlier,
                                                   std::size_t stride, const double* multipliers,
                                                   std::size_t count, std::size_t column)
{
    Lanes sum[rows][width];
    for (int c = 0; c < rows; ++c)
        for (int w = 0; w < width; ++w)
            sum[c][w] = *reinterpret_cast<const Lanes*>(to[c] + column + 4 * w);
    const double* from = earlier + column;
    // A count of block rows down to zero, which spares the loop a comparison.
    for (std::size_t blockRows = count / 3; blockRows > 0; --blockRows) {
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r, from += stride, multipliers += rows) {
            Lanes row[width];
            for (int w = 0; w < width; ++w)
                row[w] = *reinterpret_cast<const Lanes*>(from + 4 * w);
            for (int c = 0; c < rows; ++c) {
                const double m = multipliers[c];
                for (int w = 0; w < width; ++w)
                    sum[c][w] = sum[c][w] - m * row[w];
            }
        }
    }
    for (int c = 0; c < rows; ++c)
        for (int w = 0; w < width; ++w)
            *reinterpret_cast<Lanes*>(to[c] + column + 4 * w) = sum[c][w];
}

/// subtractStretch for six rows over eight columns where the last three rows, whose own columns begin past
/// the first four, take only the second four.
[[gnu::always_inline]] inline void subtractStaggeredStretch(double* const* to, const double* earlier,
                                                            std::size_t stride, const double* multipliers,
                                                            std::size_t count, std::size_t column)
{
    Lanes sum[3][2], later[3];
    for (int c = 0; c < 3; ++c) {
        for (int w = 0; w < 2; ++w)
            sum[c][w] = *reinterpret_cast<const Lanes*>(to[c] + column + 4 * w);
        later[c] = *reinterpret_cast<const Lanes*>(to[c + 3] + column + 4);
    }
    const double* from = earlier + column;
    for (std::size_t blockRows = count / 3; blockRows > 0; --blockRows) {
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r, from += stride, multipliers += 6) {
            const Lanes first = *reinterpret_cast<const Lanes*>(from);
            const Lanes second = *reinterpret_cast<const Lanes*>(from + 4);
            for (int c = 0; c < 3; ++c) {
                const double m = multipliers[c];
                sum[c][0] = sum[c][0] - m * first;
                sum[c][1] = sum[c][1] - m * second;
            }
            for (int c = 0; c < 3; ++c)
                later[c] = later[c] - multipliers[c + 3] * second;
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int w = 0; w < 2; ++w)
            *reinterpret_cast<Lanes*>(to[c] + column + 4 * w) = sum[c][w];
        *reinterpret_cast<Lanes*>(to[c + 3] + column + 4) = later[c];
    }
}

/// The rows `to`, whose own columns begin at `own`, less `count` earlier rows, from column `first` (a
/// multiple of four) to the end of the rows, in stretches of up to twelve columns for three rows or eight for
/// six.
template <int rows>
[[gnu::always_inline]] inline void subtractRows(double* const* to, const double* earlier, std::size_t stride,
                                                const double* multipliers, std::size_t count,
                                                std::size_t first, std::size_t own)
{
    constexpr int widest = rows == 3 ? 3 : 2;
    std::size_t column = first;
    if constexpr (rows == 6) {
        // Where the second block row's own columns begin past the first four, it skips them.
        if (own - first > 0) {
            subtractStaggeredStretch(to, earlier, stride, multipliers, count, column);
            column += 8;
        }
    }
    for (; column + 4 * widest <= stride; column += 4 * widest)
        subtractStretch<rows, widest>(to, earlier, stride, multipliers, count, column);
    if constexpr (widest > 2) {
        if (column + 8 <= stride) {
            subtractStretch<rows, 2>(to, earlier, stride, multipliers, count, column);
            return;
        }
    }
    if (column + 4 <= stride)
        subtractStretch<rows, 1>(to, earlier, stride, multipliers, count, column);
}

/// Two numbers of a row, which lie on a register's bounds.
using Pair = double __attribute__((vector_size(16)));

/// subtractStretch in registers of two numbers, for a machine that has no wider ones: columns `column` to
/// `column` + 2 `width`, with each multiplier held in both lanes of its own pair. Each entry takes the same
/// operations in the same order.
template <int rows, int width>
[[gnu::always_inline]] inline void subtractPairStretch(double* const* to, const double* earlier,
                                                       std::size_t stride, const Pair* multipliers,
                                                       std::size_t count, std::size_t column)
{
    Pair sum[rows][width];
    for (int c = 0; c < rows; ++c)
        for (int w = 0; w < width; ++w)
            sum[c][w] = *reinterpret_cast<const Pair*>(to[c] + column + 2 * w);
    const double* from = earlier + column;
    for (std::size_t p = 0; p < count; ++p, from += stride, multipliers += rows) {
        Pair row[width];
        for (int w = 0; w < width; ++w)
            row[w] = *reinterpret_cast<const Pair*>(from + 2 * w);
        for (int c = 0; c < rows; ++c)
            for (int w = 0; w < width; ++w)
                sum[c][w] = sum[c][w] - multipliers[c] * row[w];
    }
    for (int c = 0; c < rows; ++c)
        for (int w = 0; w < width; ++w)
            *reinterpret_cast<Pair*>(to[c] + column + 2 * w) = sum[c][w];
}

/// subtractRows in registers of two numbers: stretches of up to six columns for three rows or four for
/// six, as many as sixteen registers hold with the earlier row's numbers and a multiplier.
template <int rows>
[[gnu::always_inline]] inline void subtractPairRows(double* const* to, const double* earlier,
                                                    std::size_t stride, const Pair* multipliers,
                                                    std::size_t count, std::size_t first)
{
    constexpr int widest = rows == 3 ? 3 : 2;
    std::size_t column = first;
    for (; column + 2 * widest <= stride; column += 2 * widest)
        subtractPairStretch<rows, widest>(to, earlier, stride, multipliers, count, column);
    if constexpr (widest > 2) {
        if (column + 4 <= stride) {
            subtractPairStretch<rows, 2>(to, earlier, stride, multipliers, count, column);
            return;
        }
    }
    if (column + 2 <= stride)
        subtractPairStretch<rows, 1>(to, earlier, stride, multipliers, count, column);
}

} // namespace

/// Block row k, and block row k + 1 too for two `blockRows`, less every row before k, in the order of the
/// rows. An earlier row that does not reach a column has multipliers of zero there and leaves its entries
/// as they were.
#if ZQ_LANE_VERSIONS
ZQ_LANE_VERSION void BlockCholesky::subtractEarlierDenseRows(int k, int blockRows)
{
    subtractEarlierDenseRowsIn<false>(k, blockRows);
}

ZQ_PLAIN_VERSION void BlockCholesky::subtractEarlierDenseRows(int k, int blockRows)
{
    subtractEarlierDenseRowsIn<true>(k, blockRows);
}
#else
void BlockCholesky::subtractEarlierDenseRows(int k, int blockRows)
{
#if defined(__AVX__)
    subtractEarlierDenseRowsIn<false>(k, blockRows);
#else
    subtractEarlierDenseRowsIn<true>(k, blockRows);
#endif
}
#endif

template <bool pairs>
void BlockCholesky::subtractEarlierDenseRowsIn(int k, int blockRows)
{
    const std::size_t count = 3 * static_cast<std::size_t>(k), own = count;
    const std::size_t rows = 3 * static_cast<std::size_t>(blockRows);
    if constexpr (pairs) {
        // Registers of two numbers take each multiplier twice, in room made on the first factorization.
        const std::size_t room = 12 * 3 * order.size();
        if (multipliers.size() < room)
            multipliers.resize(room);
    }
    if (count == 0)
        return; // the first block rows have no earlier rows
    double* const m = multipliers.data();
    // Each earlier row's multipliers are its entries in the later rows' own columns over its pivot. Four
    // numbers at a time: for three rows the fourth lane falls on the next row's first multiplier, which
    // that row then writes, or after the last row's, where nothing reads it.
    const auto spread = [&]<std::size_t width>() {
        double* to = m;
        for (int i = 0; i < k; ++i) {
            for (int r = 0; r < 3; ++r, to += width) {
                const double* const row = denseRow(3 * static_cast<std::size_t>(i) + r) + own;
                // The pivot's inverse broadcast once, its lower half serving the last two.
                const double single = pivots[i].inverse[r];
                const Lanes inverse{single, single, single, single};
                *reinterpret_cast<Unaligned*>(to) = *reinterpret_cast<const Unaligned*>(row) * inverse;
                if constexpr (width == 6)
                    *reinterpret_cast<UnalignedPair*>(to + 4) =
                        *reinterpret_cast<const UnalignedPair*>(row + 4) *
                        __builtin_shufflevector(inverse, inverse, 0, 1);
            }
        }
    };
    // For registers of two numbers, each multiplier twice, in a pair on a register's bounds.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= alignof(Pair));
    const auto spreadPairs = [&]<std::size_t width>() {
        Pair* to = reinterpret_cast<Pair*>(m);
        for (int i = 0; i < k; ++i) {
            for (int r = 0; r < 3; ++r, to += width) {
                const double* const row = denseRow(3 * static_cast<std::size_t>(i) + r) + own;
                const double inverse = pivots[i].inverse[r];
                for (std::size_t c = 0; c < width; ++c) {
                    const double multiplier = row[c] * inverse;
                    to[c] = Pair{multiplier, multiplier};
                }
            }
        }
    };
    double* to[6] = {};
    for (std::size_t c = 0; c < rows; ++c)
        to[c] = denseRow(own + c);
    if constexpr (pairs) {
        const Pair* const pairsOf = reinterpret_cast<const Pair*>(m);
        if (blockRows == 2) {
            spreadPairs.template operator()<6>();
            subtractPairRows<6>(to, denseRow(0), stride, pairsOf, count, firstDenseColumn(k));
        } else {
            spreadPairs.template operator()<3>();
            subtractPairRows<3>(to, denseRow(0), stride, pairsOf, count, firstDenseColumn(k));
        }
    } else {
        if (blockRows == 2)
            spread.template operator()<6>();
        else
            spread.template operator()<3>();
        if (blockRows == 2)
            subtractRows<6>(to, denseRow(0), stride, m, count, firstDenseColumn(k), own);
        else
            subtractRows<3>(to, denseRow(0), stride, m, count, firstDenseColumn(k), own);
    }
}

/// Takes the three pivots of block row `k` in turn, as eliminateRow does, and for two `blockRows` then
/// those of block row k + 1, in one call. The second row first takes the finished block row k, the last
/// earlier row that it has to take, so that each entry is read and written once for both: its operations and
/// their order are those of a pass over block row k and then the pivots' own.
#if ZQ_LANE_VERSIONS
ZQ_LANE_VERSION void BlockCholesky::eliminateDenseRow(int k, PivotRule& rule, int blockRows)
{
    eliminateDenseRowIn<false>(k, rule, false);
    if (blockRows == 2)
        eliminateDenseRowIn<false>(k + 1, rule, true);
}

ZQ_PLAIN_VERSION void BlockCholesky::eliminateDenseRow(int k, PivotRule& rule, int blockRows)
{
    eliminateDenseRowIn<true>(k, rule, false);
    if (blockRows == 2)
        eliminateDenseRowIn<true>(k + 1, rule, true);
}
#else
void BlockCholesky::eliminateDenseRow(int k, PivotRule& rule, int blockRows)
{
#if defined(__AVX__)
    constexpr bool pairs = false;
#else
    constexpr bool pairs = true;
#endif
    eliminateDenseRowIn<pairs>(k, rule, false);
    if (blockRows == 2)
        eliminateDenseRowIn<pairs>(k + 1, rule, true);
}
#endif

namespace {

/// The rows that a pivot row of the whole factor takes, entry by entry, right of its own block: the three
/// rows of the previous block row times their multipliers, where it takes them, and then the rows above it
/// in its own block times theirs, in that order.
struct RowsAbove {
    const double* previous[3];
    double fromPrevious[3];
    const double* own[2];
    double fromOwn[2];
};

/// `entry`, the numbers of a row from column `j` on that a `Loose` holds (a register of four or two numbers,
/// or one number), less the rows above as pivot row `r` takes them.
template <int r, bool afterPrevious, class Loose, class Entry>
[[gnu::always_inline]] inline void lessRowsAbove(Entry& entry, const RowsAbove& above, std::size_t j)
{
    if constexpr (afterPrevious) {
        entry = entry - above.fromPrevious[0] * *reinterpret_cast<const Loose*>(above.previous[0] + j);
        entry = entry - above.fromPrevious[1] * *reinterpret_cast<const Loose*>(above.previous[1] + j);
        entry = entry - above.fromPrevious[2] * *reinterpret_cast<const Loose*>(above.previous[2] + j);
    }
    if constexpr (r > 0)
        entry -= above.fromOwn[0] * *reinterpret_cast<const Loose*>(above.own[0] + j);
    if constexpr (r > 1)
        entry -= above.fromOwn[1] * *reinterpret_cast<const Loose*>(above.own[1] + j);
}

/// Whether pivot row `r` changes right of its block: the first row of a block that takes no previous row
/// is only measured.
template <int r, bool afterPrevious>
constexpr bool pivotRowChanges = afterPrevious || r > 0;

/// Row `entries` less the rows above from column `j` on, a `Wide` register at a time while a whole one
/// fits before `end`, stored back where it changes, with the largest squares taken lane by lane into
/// `largest`; leaves `j` at the first column not taken.
template <int r, bool afterPrevious, class Wide, class Loose>
[[gnu::always_inline]] inline void lessRowsAboveByRegisters(double* entries, const RowsAbove& above,
                                                            std::size_t& j, std::size_t end, Wide& largest)
{
    constexpr std::size_t width = sizeof(Wide) / sizeof(double);
#pragma GCC unroll 2
    for (; j + width <= end; j += width) {
        Wide entry = *reinterpret_cast<const Loose*>(entries + j);
        lessRowsAbove<r, afterPrevious, Loose>(entry, above, j);
        if constexpr (pivotRowChanges<r, afterPrevious>)
            *reinterpret_cast<Loose*>(entries + j) = entry;
        const Wide squares = entry * entry;
        largest = squares > largest ? squares : largest;
    }
}

/// The largest entry right of its own block of pivot row `r`, `entries`, once it has taken the rows above,
/// from column `first` to `end`: four numbers at a time, or with `pairs` two. The largest square is that
/// of the same entries whichever lanes take them.
template <bool pairs, int r, bool afterPrevious>
[[gnu::always_inline]] inline double largestBesidePivot(double* entries, const RowsAbove& above,
                                                        std::size_t first, std::size_t end)
{
    constexpr bool changes = pivotRowChanges<r, afterPrevious>;
    std::size_t j = first;
    double largestSquare;
    if constexpr (pairs) {
        Pair largest{};
        lessRowsAboveByRegisters<r, afterPrevious, Pair, LoosePair>(entries, above, j, end, largest);
        largestSquare = std::max(largest[0], largest[1]);
        if (j < end) {
            // The last one alone.
            double entry = entries[j];
            lessRowsAbove<r, afterPrevious, double>(entry, above, j);
            if constexpr (changes)
                entries[j] = entry;
            const double square = entry * entry;
            largestSquare = square > largestSquare ? square : largestSquare;
        }
    } else {
        Lanes largest{};
        lessRowsAboveByRegisters<r, afterPrevious, Lanes, Unaligned>(entries, above, j, end, largest);
        if (j < end) {
            // The last one to three columns, in a register whose other lanes, read from the padding or the
            // next row, are stored back as they were.
            const LaneBits taken = LaneBits{0, 1, 2, 3} < static_cast<std::int64_t>(end - j);
            const Lanes before = *reinterpret_cast<const Unaligned*>(entries + j);
            Lanes entry = before;
            lessRowsAbove<r, afterPrevious, Unaligned>(entry, above, j);
            if constexpr (changes)
                *reinterpret_cast<Unaligned*>(entries + j) = taken ? entry : before;
            const Lanes squares = taken ? entry * entry : Lanes{};
            largest = squares > largest ? squares : largest;
        }
        // No lane holds a number that is not one, so the largest is the same in any order.
        const Lanes halves = __builtin_shuffle(largest, LaneBits{2, 3, 0, 1});
        const Lanes larger = halves > largest ? halves : largest;
        largestSquare = std::max(larger[0], larger[1]);
    }
    return std::sqrt(largestSquare);
}

/// takePivot for the whole factor, where the pivots follow each other closely: most pivots stand as they are,
/// and the rule then gives the pivot's size, so its inverse is formed from that at once, and the rows after
/// it in the block go on while the rule, which waits on the measure of the row, has yet to answer. Where it
/// raises the pivot, the inverse is formed again from what it gives; either way the inverse is that of the
/// rule's pivot.
template <class DiagonalBlock>
[[gnu::always_inline]] inline double takeStandingPivot(DiagonalBlock& own, Mat3& unit, int r,
                                                       double largestBeside, PivotRule& rule, int row)
{
    double largestInRow = largestBeside;
    for (int c = r + 1; c < 3; ++c)
        largestInRow = std::max(largestInRow, std::abs(own.rows[r].lanes[c]));
    const double pivot = own.rows[r].lanes[r], size = std::abs(pivot);
    double inverse = 1 / size;
    const double raised = rule.raise(pivot, largestInRow, row);
    if (raised != size) [[unlikely]]
        inverse = 1 / raised;
    for (int c = r + 1; c < 3; ++c) {
        unit[r][c] = own.rows[r].lanes[c] * inverse;
        own.rows[c].lanes -= unit[r][c] * own.rows[r].lanes;
    }
    return inverse;
}

/// Takes pivot `r` of the block `own`, whose rows from column `first` to `end` are `rows`, and answers its
/// inverse: the row first takes the rows above it (those of the previous block row times `fromPrevious`, by
/// those rows and then by its own), and its largest entry beside the block sets how far the pivot is raised.
template <bool pairs, int r, bool afterPrevious, class DiagonalBlock>
[[gnu::always_inline]] inline double takeDensePivot(DiagonalBlock& own, Mat3& unit, double* const (&rows)[3],
                                                    RowsAbove& above, const double (&fromPrevious)[3][3],
                                                    std::size_t first, std::size_t end, PivotRule& rule,
                                                    int row)
{
    for (int q = 0; q < 3; ++q)
        above.fromPrevious[q] = fromPrevious[q][r];
    if constexpr (r > 0)
        above.fromOwn[0] = unit[0][r];
    if constexpr (r > 1)
        above.fromOwn[1] = unit[1][r];
    const double largest = largestBesidePivot<pairs, r, afterPrevious>(rows[r], above, first, end);
    return takeStandingPivot(own, unit, r, largest, rule, row);
}

/// Takes the three pivots of a block in turn, and answers their inverses.
template <bool pairs, bool afterPrevious, class DiagonalBlock>
[[gnu::always_inline]] inline void takeDensePivots(DiagonalBlock& own, Mat3& unit, Vec3& inverse,
                                                   double* const (&rows)[3], RowsAbove& above,
                                                   const double (&fromPrevious)[3][3], std::size_t first,
                                                   std::size_t end, PivotRule& rule, int row)
{
    inverse.x =
        takeDensePivot<pairs, 0, afterPrevious>(own, unit, rows, above, fromPrevious, first, end, rule, row);
    inverse.y = takeDensePivot<pairs, 1, afterPrevious>(own, unit, rows, above, fromPrevious, first, end,
                                                        rule, row + 1);
    inverse.z = takeDensePivot<pairs, 2, afterPrevious>(own, unit, rows, above, fromPrevious, first, end,
                                                        rule, row + 2);
}

} // namespace

namespace {

/// Three numbers of a row and a zero, read as one register: the number after them lies in the row, in its
/// padding or in the register's room after the last row.
[[gnu::always_inline]] inline void readFirstThree(const double* numbers, Lanes& into)
{
    const Lanes four = *reinterpret_cast<const Unaligned*>(numbers);
    into = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(four) & LaneBits{-1, -1, -1, 0});
}

} // namespace

/// The diagonal block of block row `k` less the finished block row k - 1, whose rows are then `previous`,
/// with their multipliers for each of k's rows in `fromPrevious`.
[[gnu::always_inline]] inline void BlockCholesky::takePreviousBlockRow(int k, Block& block,
                                                                       const double* (&previous)[3],
                                                                       double (&fromPrevious)[3][3])
{
    const std::size_t own = 3 * static_cast<std::size_t>(k);
    for (int q = 0; q < 3; ++q) {
        previous[q] = denseRow(own - 3 + q);
        for (int r = 0; r < 3; ++r)
            fromPrevious[q][r] = previous[q][own + r] * pivots[k - 1].inverse[q];
    }
    for (int q = 0; q < 3; ++q) {
        Lanes row;
        readFirstThree(previous[q] + own, row);
        for (int r = 0; r < 3; ++r)
            block.rows[r].lanes = block.rows[r].lanes - fromPrevious[q][r] * row;
    }
}

template <bool pairs>
void BlockCholesky::eliminateDenseRowIn(int k, PivotRule& rule, bool lessPrevious)
{
    const std::size_t own = 3 * static_cast<std::size_t>(k), first = own + 3, end = 3 * order.size();
    double* const rows[3] = {denseRow(own), denseRow(own + 1), denseRow(own + 2)};
    Block block;
    for (int r = 0; r < 3; ++r)
        readFirstThree(rows[r] + own, block.rows[r].lanes);
    RowsAbove above{{}, {}, {rows[0], rows[1]}, {}};
    double fromPrevious[3][3] = {}; // the multipliers of block row k - 1's rows for each of k's
    if (lessPrevious)
        takePreviousBlockRow(k, block, above.previous, fromPrevious);
    Mat3 unit;
    Vec3& inverse = pivots[k].inverse;
    if (lessPrevious)
        takeDensePivots<pairs, true>(block, unit, inverse, rows, above, fromPrevious, first, end, rule,
                                     3 * order[k]);
    else
        takeDensePivots<pairs, false>(block, unit, inverse, rows, above, fromPrevious, first, end, rule,
                                      3 * order[k]);
    pivots[k] = {inverse, unit[0].y, unit[0].z, unit[1].z};
}

// Each block row's entries are taken from the register in which the row before left them, not read back from
// where it stored them: a narrow read of a wider store, or the other way round, would wait for the store.
#if ZQ_WITH_LANE_FORM
namespace {

// The steps of the forward substitution below, for its registers of four numbers.

/// The solution of a block row from the three entries that the rows before it left, by its pivot block.
template <class Pivot>
[[gnu::always_inline]] ZQ_LANE_FORM inline Vec3 solveBlockRow(const Lanes& entries, const Pivot& pivot)
{
    Vec3 t{entries[0], entries[1], entries[2]};
    t.y -= pivot.xy * t.x;
    t.z -= pivot.xz * t.x + pivot.yz * t.y;
    return {t.x * pivot.inverse.x, t.y * pivot.inverse.y, t.z * pivot.inverse.z};
}

/// What a block row solved as `t`, whose scalar rows are `rows`, takes from four entries from column `j` on.
[[gnu::always_inline]] ZQ_LANE_FORM inline Lanes partOf(const Vec3& t, const double* const (&rows)[3],
                                                        std::size_t j)
{
    return t.x * *reinterpret_cast<const Unaligned*>(rows[0] + j) +
           t.y * *reinterpret_cast<const Unaligned*>(rows[1] + j) +
           t.z * *reinterpret_cast<const Unaligned*>(rows[2] + j);
}

/// Two solved block rows, `t` over `rows` and then `u` over `next`.
struct SolvedPair {
    Vec3 t, u;
    const double* rows[3];
    const double* next[3];
};

/// Four entries from column `j` on less the parts of both rows of `pair` in turn, stored back; the lanes
/// from `end` on, read from the padding, are kept. With `whole`, the four lie before `end`.
template <bool whole = false>
[[gnu::always_inline]] ZQ_LANE_FORM inline Lanes lessSolvedPair(double* solved, const SolvedPair& pair,
                                                                std::size_t j, std::size_t end)
{
    const Lanes before = *reinterpret_cast<const Unaligned*>(solved + j);
    Lanes entries = before;
    entries -= partOf(pair.t, pair.rows, j);
    entries -= partOf(pair.u, pair.next, j);
    if (!whole && j + 4 > end) {
        const LaneBits taken = LaneBits{0, 1, 2, 3} < static_cast<std::int64_t>(end - j);
        entries = taken ? entries : before;
    }
    *reinterpret_cast<Unaligned*>(solved + j) = entries;
    return entries;
}

} // namespace

/// Two block rows at a time: the second is solved from its entries less the first's part, kept in a
/// register, and the later entries are read and written once for both, each less the first's part and then
/// the second's, as one row at a time would take them.
ZQ_LANE_FORM void BlockCholesky::substituteDenseForward()
{
    const std::size_t count = order.size(), end = 3 * count;
    double* const solved = denseSolution.data();
    const auto store = [solved](std::size_t at, const Vec3& t) {
        solved[at] = t.x, solved[at + 1] = t.y, solved[at + 2] = t.z;
    };
    // The entries of the next two block rows, and a number more, as the rows before them left them.
    Lanes next = *reinterpret_cast<const Unaligned*>(solved);
    Lanes after = *reinterpret_cast<const Unaligned*>(solved + 3);
    std::size_t k = 0;
    for (; k + 1 < count; k += 2) {
        const std::size_t own = 3 * k;
        SolvedPair pair{solveBlockRow(next, pivots[k]),
                        {},
                        {denseRow(own), denseRow(own + 1), denseRow(own + 2)},
                        {denseRow(own + 3), denseRow(own + 4), denseRow(own + 5)}};
        store(own, pair.t);
        pair.u = solveBlockRow(after - partOf(pair.t, pair.rows, own + 3), pivots[k + 1]);
        store(own + 3, pair.u);
        // The first two registers of what follows hold the next two block rows' entries.
        std::size_t j = own + 6;
        Lanes first{}, second{};
        if (j < end) {
            first = lessSolvedPair(solved, pair, j, end);
            j += 4;
        }
        if (j < end) {
            second = lessSolvedPair(solved, pair, j, end);
            j += 4;
        }
#pragma GCC unroll 2
        for (; j + 4 <= end; j += 4)
            lessSolvedPair<true>(solved, pair, j, end);
        if (j < end)
            lessSolvedPair(solved, pair, j, end);
        next = first;
        after = __builtin_shuffle(first, second, LaneBits{3, 4, 5, 6});
    }
    if (k < count)
        store(3 * k, solveBlockRow(next, pivots[k])); // the last, which has no entries after it
}
#endif

#if ZQ_WITH_PAIR_FORM
ZQ_PAIR_FORM void BlockCholesky::substituteDenseForward()
{
    const std::size_t end = 3 * order.size();
    double* const solved = denseSolution.data();
    // The first three entries of the next block row: two in a register and the third.
    Pair next = *reinterpret_cast<const LoosePair*>(solved);
    double nextLast = solved[2];
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Pivot& pivot = pivots[k];
        const std::size_t own = 3 * k;
        Vec3 t{next[0], next[1], nextLast};
        t.y -= pivot.xy * t.x;
        t.z -= pivot.xz * t.x + pivot.yz * t.y;
        t = {t.x * pivot.inverse.x, t.y * pivot.inverse.y, t.z * pivot.inverse.z};
        solved[own] = t.x, solved[own + 1] = t.y, solved[own + 2] = t.z;
        const double *x = denseRow(own), *y = denseRow(own + 1), *z = denseRow(own + 2);
        const auto takeFrom = [&](std::size_t j) {
            Pair entries = *reinterpret_cast<const LoosePair*>(solved + j);
            entries -= t.x * *reinterpret_cast<const LoosePair*>(x + j) +
                       t.y * *reinterpret_cast<const LoosePair*>(y + j) +
                       t.z * *reinterpret_cast<const LoosePair*>(z + j);
            *reinterpret_cast<LoosePair*>(solved + j) = entries;
            return entries;
        };
        const auto takeOneFrom = [&](std::size_t j) {
            return solved[j] -= t.x * x[j] + t.y * y[j] + t.z * z[j];
        };
        std::size_t j = own + 3;
        if (j < end) {
            next = takeFrom(j);
            nextLast = takeOneFrom(j + 2);
            j += 3;
        }
        for (; j + 2 <= end; j += 2)
            takeFrom(j);
        if (j < end)
            takeOneFrom(j);
    }
}
#endif

#if ZQ_WITH_LANE_FORM
ZQ_LANE_FORM void BlockCholesky::substituteDenseBackward()
{
    const std::size_t count = order.size(), end = 3 * count;
    double* const solved = denseSolution.data();
    Lanes known{}; // the block row solved last, in three lanes
    for (std::size_t k = count; k-- > 0;) {
        const std::size_t own = 3 * k;
        const double *rx = denseRow(own), *ry = denseRow(own + 1), *rz = denseRow(own + 2);
        // Each block's three columns in the lanes of a register, as the block loop adds them; the fourth lane
        // is never used. Two blocks a step, after one alone where their count is odd: each lane still adds
        // the blocks in their order.
        Lanes x{}, y{}, z{};
        Lanes entries = known;
        const auto addBlock = [&](std::size_t j) {
            x += *reinterpret_cast<const Unaligned*>(rx + j) * entries;
            y += *reinterpret_cast<const Unaligned*>(ry + j) * entries;
            z += *reinterpret_cast<const Unaligned*>(rz + j) * entries;
            entries = *reinterpret_cast<const Unaligned*>(solved + j + 3); // after the last, the padding
        };
        std::size_t j = own + 3;
        if ((count - k) % 2 == 0) { // an odd number of blocks right of the diagonal
            addBlock(j);
            j += 3;
        }
        for (; j < end; j += 6) {
            addBlock(j);
            addBlock(j + 3);
        }
        // The sums of x's and y's lanes side by side, each still the first two lanes and then the third.
        const Lanes firstAndThird = __builtin_shuffle(x, y, LaneBits{0, 4, 2, 6});
        const Lanes second = __builtin_shuffle(x, y, LaneBits{1, 5, 3, 7});
        const Lanes sums = (firstAndThird + second) + __builtin_shuffle(firstAndThird, LaneBits{2, 3, 0, 1});
        const Pivot& pivot = pivots[k];
        Vec3 t{solved[own], solved[own + 1], solved[own + 2]};
        t.z -= pivot.inverse.z * (z[0] + z[1] + z[2]);
        t.y -= pivot.inverse.y * sums[1] + pivot.yz * t.z;
        t.x -= pivot.inverse.x * sums[0] + pivot.xy * t.y + pivot.xz * t.z;
        solved[own] = t.x, solved[own + 1] = t.y, solved[own + 2] = t.z;
        known = Lanes{t.x, t.y, t.z, 0};
    }
}
#endif

#if ZQ_WITH_PAIR_FORM
ZQ_PAIR_FORM void BlockCholesky::substituteDenseBackward()
{
    const std::size_t end = 3 * order.size();
    double* const solved = denseSolution.data();
    Pair known{}; // the block row solved last: its first two, and the third
    double knownLast = 0;
    for (std::size_t k = order.size(); k-- > 0;) {
        const std::size_t own = 3 * k;
        const double *rx = denseRow(own), *ry = denseRow(own + 1), *rz = denseRow(own + 2);
        // Each block's first two columns in a register and its third apart, as the block loop adds them.
        Pair x{}, y{}, z{};
        double xLast = 0, yLast = 0, zLast = 0;
        Pair entries = known;
        double entriesLast = knownLast;
        for (std::size_t j = own + 3; j < end; j += 3) {
            x += *reinterpret_cast<const LoosePair*>(rx + j) * entries;
            y += *reinterpret_cast<const LoosePair*>(ry + j) * entries;
            z += *reinterpret_cast<const LoosePair*>(rz + j) * entries;
            xLast += rx[j + 2] * entriesLast;
            yLast += ry[j + 2] * entriesLast;
            zLast += rz[j + 2] * entriesLast;
            entries = *reinterpret_cast<const LoosePair*>(solved + j + 3); // after the last, the padding
            entriesLast = solved[j + 5];
        }
        const Pivot& pivot = pivots[k];
        Vec3 t{solved[own], solved[own + 1], solved[own + 2]};
        t.z -= pivot.inverse.z * (z[0] + z[1] + zLast);
        t.y -= pivot.inverse.y * (y[0] + y[1] + yLast) + pivot.yz * t.z;
        t.x -= pivot.inverse.x * (x[0] + x[1] + xLast) + pivot.xy * t.y + pivot.xz * t.z;
        solved[own] = t.x, solved[own + 1] = t.y, solved[own + 2] = t.z;
        known = Pair{t.x, t.y};
        knownLast = t.z;
    }
}
#endif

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
            solutionAt(b).lanes -= t.x * x.lanes + t.y * y.lanes + t.z * z.lanes;
        }
    }
}

ZQ_LANE_VECTORS void BlockCholesky::substituteBackward()
{
    for (int k = pattern.order() - 1; k >= 0; --k) {
        Triple::Lanes x{}, y{}, z{};
        for (std::size_t b = pattern.rowStart[k]; b < pattern.rowStart[k + 1]; ++b) {
            const Triple::Lanes& known = solutionAt(b).lanes;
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
        // Each atom's three numbers copied as they lie; the order and its length are read once, since the
        // copies could otherwise overwrite them as far as the compiler knows.
        constexpr std::size_t three = 3 * sizeof(double);
        double* const solved = denseSolution.data();
        const std::span<const int> rows = order;
        for (std::size_t k = 0; k < rows.size(); ++k)
            std::memcpy(solved + 3 * k, b.data() + 3 * static_cast<std::size_t>(rows[k]), three);
        substituteDenseForward();
        substituteDenseBackward();
        for (std::size_t k = 0; k < rows.size(); ++k)
            std::memcpy(z.data() + 3 * static_cast<std::size_t>(rows[k]), solved + 3 * k, three);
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
