// The Hessian times a direction over the minimizer's variables: from the stored blocks, or from the
// difference of two gradients.
#pragma once

#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/minimizer/triple.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace zq {

/// Multiplies by the Hessian of one evaluation.
class HessianProduct {
public:
    /// Gathers the diagonal blocks; to be called after every evaluation of the Hessian.
    void prepare(_MMFFprops& ff);
    void multiply(const _MMFFprops& ff, ConstVector d, Vector product);
    /// Each atom's own block with all that the pairs without a block add to it, as wholeDiagonalBlocks
    /// sums them, for the Hessian of the last `prepare`.
    std::span<const Mat3> wholeDiagonal() const { return diagonal; }

private:
    void spread(const VariableMap& variables, std::span<const Vec3> d);
    ZQ_LANE_VERSIONED(void applyBlocks(const BlockHessian& hessian));
    /// The same where every pair of atoms has a block, found by arithmetic rather than from the stretches.
    ZQ_LANE_VERSIONED(void applyWholeSquare(const BlockHessian& hessian));
    /// The same product on the same lanes, a row at a time.
    void applyRows(const BlockHessian& hessian);
    /// The same product, a block at a time; the reference for the loop above.
    void applyBlocksPlain(const BlockHessian& hessian);
    void applyGroupBlocks(const _MMFFprops& ff);
    void applyPair(int a, int b, const Mat3& block);
    void gather(const VariableMap& variables, std::span<Vec3> product) const;

    /// An atom's move and the force it feels, side by side, so that one index finds both.
    struct AtomLanes {
        Triple move, force;
    };
    static_assert(sizeof(AtomLanes) == 8 * sizeof(double));

    /// A diagonal block by columns, a column on each register.
    struct alignas(32) LaneColumns {
        Triple::Lanes x, y, z;
    };
    /// Consecutive partners that the upper row of a pair, the lower or both have consecutive blocks with;
    /// a row without them has -1 for its first block.
    struct Stretch {
        int partner, count, upperBlock, lowerBlock;
    };
    /// Two neighbouring rows, taken in one pass over their partners: a partner that both have is read and
    /// written once. The lower row's block with the upper row's atom, if any, comes first in its row.
    struct RowPair {
        int upperRow;
        bool hasLower;
        int lowerWithUpper; ///< that block, or -1
        int stretchesEnd;
    };
    /// The diagonal blocks by columns, and the rows' stretches when the map is new, for `applyBlocks`.
    void layOutLanes(const BlockHessian& hessian);
    void layOutRowPairs(const HessMap& map, int rows);

    std::vector<Mat3> diagonal;
    std::vector<LaneColumns> diagonalColumns;
    std::vector<AtomLanes> atoms;
    std::vector<Stretch> stretches;
    std::vector<RowPair> rowPairs;
    HessMap::Source pairsFrom; ///< the map that the stretches were found in
    int pairsRows = 0;         ///< and the count of rows
    bool pairsLaidOut = false;
    bool everyPairHasABlock = false; ///< row i's blocks are with i + 1, ..., n - 1, rows in turn
    std::vector<Vec3> gradient;      ///< by atom, at the Hessian; kept only for rigid groups
};

/// hd = H d with the Hessian of the last evaluation; `x` and `g` are not read.
using ::calcHD;

/// hd from the gradient at `xt`, a small step from `x` along `d`. A base step `h` that is not positive is
/// chosen and stored.
using ::numerhdp_;

/// How far to go along `d` for a difference of gradients.
inline double differenceStep(double baseStep, ConstVector d, double leastShare = 0.01)
{
    return std::max(leastShare * baseStep, baseStep / std::max(norm(d), 10 * baseStep));
}

} // namespace zq
