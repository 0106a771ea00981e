// The preconditioner's factorization: sparse UᵀDU with pivots raised until the matrix is positive
// definite (Gill, Murray and Wright, Practical Optimization). It orders and works by atoms, in
// 3 x 3 blocks, so one index serves nine numbers and the inner loop is dense arithmetic.
#pragma once

#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/hessian/sparse_pattern.hpp"
#include "mechanics3/minimizer/triple.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/records/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zq {

/// Chooses the pivots of one factorization, and remembers which was raised the most.
class PivotRule {
public:
    static constexpr double smallest = 1e-6;

    PivotRule(double largestDiagonal, double largestOffDiagonal, int order)
        : least(std::max(smallest * std::max(largestDiagonal, largestOffDiagonal), smallest)),
          growthBound(std::max({largestDiagonal, largestOffDiagonal / order, smallest}))
    {
    }

    /// The pivot to use in place of `pivot`, in a `row` whose largest other entry is `largestInRow`.
    double raise(double pivot, double largestInRow, int row)
    {
        const double raised = std::max({std::abs(pivot), largestInRow * largestInRow / growthBound, least});
        if (raised - pivot > largestRise) {
            largestRise = raised - pivot;
            mostRaisedRow = row;
        }
        return raised;
    }

    /// 0 when no pivot was raised, else minus the row, counted from 1, that was raised the most.
    int flag() const { return -(mostRaisedRow + 1); }

private:
    double least, growthBound;
    double largestRise = 0;
    int mostRaisedRow = -1;
};

/// The entries of the matrix's upper triangle written as scalar rows: six in each atom's own block, nine in
/// each pair's.
long long scalarEntries(const BlockMatrix& matrix);

/// 0 for a pattern that the factorization can take; otherwise 2n + k (n the scalar order) when a block is
/// listed twice, in its rows or its columns, with k the first scalar row of the lower block row, from 1; or
/// 11n + 1, as the ordering answers, when a row lists itself or a column outside the matrix.
int symbolicFlag(const SparsePattern& pattern);

/// How another numbering of the atoms would have laid out a pattern: each row's place among the rows, and
/// its atom, whose order places a block in the row of its lower atom and orders the columns of a row.
struct RowNumbering {
    std::vector<int> rank, atom;

    bool operator==(const RowNumbering&) const = default;
};

class BlockCholesky {
public:
    /// How the factor is stored: by its blocks, or whole, as rows of numbers, for a factor that is nearly
    /// full (a small molecule's), or whichever of the two suits the factor's fill. Both subtract the same
    /// rows in the same order, each entry with the same operations, and raise the same pivots; the whole one
    /// keeps a stretch of a later row in registers while it subtracts every earlier row, where the blocks
    /// take a few earlier rows in each pass over it.
    enum class Layout { Sparse, Dense, ByFill };
    /// The share of the factor's blocks, off the diagonal, above which ByFill stores it whole.
    static constexpr double denseFill = 0.9;

    /// How earlier rows are subtracted from a later one: up to four rows that reach the same columns in
    /// one pass over the later row, or each row in a pass of its own, the plain form that the grouped one
    /// must agree with bit for bit, since every entry takes the same subtractions in the same order either
    /// way.
    enum class RowPasses { Grouped, OneByOne };
    void setRowPasses(RowPasses passes) { rowPasses = passes; }

    /// Orders the rows and lays out the factor, unless it is laid out for this pattern. Only this allocates.
    /// `numbering`, where given, tells how the host would have numbered the rows: they are then ordered as
    /// the host's pattern would be, since the pivots that a factorization raises depend on which rows come
    /// first.
    void analyse(const SparsePattern& matrix, Layout layout = Layout::Sparse,
                 const RowNumbering& numbering = {});
    /// Factors a matrix of the analysed pattern; answers as PivotRule::flag.
    int factor(const BlockMatrix& matrix);
    /// Solves the factored system for `z`.
    void solve(ConstVector b, Vector z);

    /// The off-diagonal blocks of the factor.
    std::size_t blockCount() const { return pattern.columns.size(); }
    bool isDense() const { return dense; }

private:
    struct Block {
        Triple rows[3];
    };
    /// A factored diagonal block.
    struct Pivot {
        Vec3 inverse;      ///< of its three pivots
        double xy, xz, yz; ///< its unit upper triangle
    };
    /// Where a block of the matrix lies in the factor.
    struct Target {
        std::size_t block;
        bool transposed;
    };

    ZQ_LANE_VECTORS PivotRule load(const BlockMatrix& matrix);
    ZQ_LANE_VECTORS void subtractEarlierRows(int k);
    ZQ_LANE_VECTORS void eliminateRow(int k, PivotRule& rule);
    ZQ_LANE_VECTORS void substituteForward();
    ZQ_LANE_VECTORS void substituteBackward();

    /// The same steps on the whole factor.
    ZQ_LANE_VERSIONED(PivotRule loadDense(const BlockMatrix& matrix));
    ZQ_LANE_VERSIONED(void subtractEarlierDenseRows(int k, int blockRows));
    /// Its steps, in registers of four numbers or, with `pairs`, of two.
    template <bool pairs>
    [[gnu::always_inline]] inline void subtractEarlierDenseRowsIn(int k, int blockRows);
    ZQ_LANE_VERSIONED(void eliminateDenseRow(int k, PivotRule& rule, int blockRows));
    /// Its steps, in registers of four numbers or, with `pairs`, of two.
    template <bool pairs>
    [[gnu::always_inline]] inline void eliminateDenseRowIn(int k, PivotRule& rule, bool lessPrevious);
    [[gnu::always_inline]] inline void takePreviousBlockRow(int k, Block& block, const double* (&previous)[3],
                                                            double (&fromPrevious)[3][3]);
    ZQ_LANE_VERSIONED(void substituteDenseForward());
    ZQ_LANE_VERSIONED(void substituteDenseBackward());
    /// Scalar row p of the whole factor, `stride` numbers long; its entries from its own block's first
    /// column on are those of DU, and the padding after the last column holds zeros.
    double* denseRow(std::size_t p) { return reinterpret_cast<double*>(whole.get()) + p * stride; }
    /// Clears the numbers of the whole factor that a factorization reads before it writes them.
    void clearUnloadedColumns();
    /// Finds `denseRuns` from `denseSource`.
    void layOutDenseRuns();
    /// Where the stretches of a row that are subtracted at once begin: at the column of four that holds the
    /// first of block row k's own columns.
    static std::size_t firstDenseColumn(int k) { return 3 * static_cast<std::size_t>(k) & ~std::size_t{3}; }

    SparsePattern analysed;
    std::vector<int> order;    ///< the matrix row of each factor row
    SparsePattern pattern;     ///< of the factor
    SparsePattern earlierRows; ///< the rows that reach each column
    /// Of each row, how many rows from it on, up to four, each reach the next and then exactly its
    /// columns, so that they all reach the same columns from any later one on.
    std::vector<std::uint8_t> chainLength;
    std::vector<Target> targets; ///< for each off-diagonal block of the matrix
    std::vector<Block> blocks;   ///< the rows of DU
    std::vector<Pivot> pivots;
    std::vector<Block> activeRow; ///< by column; the later diagonal blocks wait in `diagonal`
    std::vector<Block> diagonal;
    std::vector<std::size_t> nextBlock; ///< of each finished row, the first that is still needed
    /// Of each block of the factor, where the block of its column lies in `activeRow`, and its column's
    /// entry in `solution`, in bytes.
    std::vector<std::size_t> activeOffset, solutionOffset;
    Triple& solutionAt(std::size_t block)
    {
        return *reinterpret_cast<Triple*>(reinterpret_cast<unsigned char*>(solution.data()) +
                                          solutionOffset[block]);
    }
    std::vector<Triple> solution;

    bool dense = false;
    Layout analysedLayout = Layout::Sparse;
    RowNumbering analysedNumbering;
    RowPasses rowPasses = RowPasses::Grouped;
    /// The whole factor, a row of `stride` numbers (a multiple of four) for each scalar row, so that every
    /// row begins on a register's bounds. Each factorization loads the matrix into it afresh; what lies left
    /// of the columns that a row takes is never read, and is not cleared.
    std::unique_ptr<Triple::Lanes[]> whole;
    std::size_t stride = 0;
    /// For each block right of the diagonal in the whole factor, by rows and then columns, the block of the
    /// matrix that is loaded there, as twice its index and one more where it is loaded turned (it lies below
    /// the factor's diagonal), or -1 where the matrix has none.
    std::vector<int> denseSource;
    /// The same blocks in runs along each block row: blocks of the matrix that follow each other there, all
    /// held by rows or all turned, or columns where it has none. `source` is the first one's code, as in
    /// `denseSource`; block row k's runs are those from `denseRunStart[k]` on.
    struct DenseRun {
        int source, count;
    };
    std::vector<DenseRun> denseRuns;
    std::vector<int> denseRunStart;
    /// The multipliers of each earlier scalar row for the three or six rows of the block rows being formed.
    std::vector<double> multipliers;
    std::vector<double> denseSolution;
};

/// The layout in which the minimizer factors its preconditioner: ByFill, unless a comparison sets another
/// for the whole process.
BlockCholesky::Layout preconditionerLayout();
void setPreconditionerLayout(BlockCholesky::Layout layout);

} // namespace zq
