// The matrix that the minimizer factors as its preconditioner: the block Hessian over the variables,
// pruned to the pair classes that matter most and folded onto the symmetry-unique atoms.
#pragma once

#include "mechanics3/hessian/sparse_pattern.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

#include <span>
#include <vector>

namespace zq {

/// A symmetric matrix of numbers in compressed rows, counted from 1, with each pair stored once.
struct ScalarMatrix {
    std::vector<int> IA, JA;
    std::vector<double> A;
};

/// Its rows are the entries of the variable map, or the atoms when there is no map.
struct Preconditioner {
    BlockMatrix matrix;
    double largestDiag = 0; ///< of the last fill

    /// A block of the Hessian that adds to a block of the matrix, turned by a symmetry operation.
    struct Fold {
        static constexpr int onDiagonal = -1;

        int row = 0;
        int block = onDiagonal; ///< of the matrix
        int source = 0;
        bool transposed = false;
        int operation = 0;
    };

    std::vector<int> atoms;   ///< by row
    std::vector<int> sources; ///< by off-diagonal block: the Hessian's block that it copies
    /// Blocks that copy consecutive blocks of the Hessian, so that each run is copied at once.
    struct Run {
        int block = 0, source = 0, count = 0;
    };
    std::vector<Run> sourceRuns;
    std::vector<Mat3> wholeDiagonal; ///< by atom, of the last fill that was not given them
    std::vector<Fold> folds;
    std::vector<Mat3> freedom; ///< with symmetry, by row: projects on the moves that keep the atom's site

    const int* callersColumns = nullptr; ///< the JA last laid out by calcPat
};

/// Lays out `ff.preconditioner` for the current Hessian map, with the place of every value it will copy.
void generateSparseReverseMap(_MMFFprops& ff);

enum class Folding { BySymmetry, None };

/// Copies the last Hessian into the matrix so laid out. `wholeDiagonal`, where given, holds the atoms' sums
/// of wholeDiagonalBlocks for that Hessian, so that they are not formed again; when it holds fewer than the
/// Hessian has atoms, they are formed here.
const BlockMatrix& fillPreconditioner(_MMFFprops& ff, Folding folding = Folding::BySymmetry,
                                      std::span<const Mat3> wholeDiagonal = {});

/// The atom's own block with all that the pairs without a block add to it.
Mat3 wholeDiagonalBlock(const BlockHessian& hessian, int atom);
/// The same for every atom, each summed in the same order.
void wholeDiagonalBlocks(const BlockHessian& hessian, std::vector<Mat3>& blocks);
/// What the grid kernels left apart for the atoms a < b of one charge group; zero for any other pair.
Mat3 groupCoupling(const _MMFFprops& ff, int a, int b);

/// The block between two rows of the matrix as last filled. Answers 1, or 0 and zeros when it has none.
int get3x3MHess(int a, int b, Mat3& out, const _MMFFprops& ff);
/// Where its nine numbers lie, row by row, in the `A` of scalarPreconditioner; -1 when it has none.
/// Answers the number of complete rows found.
int get3x3MHessIndx(int a, int b, int idx[9], const _MMFFprops& ff);

/// The matrix as last filled, number by number. Empty when there is none.
ScalarMatrix scalarPreconditioner(const _MMFFprops& ff);
void printScalarPattern(const ScalarMatrix& matrix, const _MMFFprops& ff);

/// Writes the pattern into the caller's arrays, using at most the `nzmax` entries of estimateNZmax.
/// Answers 1 when blocks had to be left out for that.
using ::calcPat;

/// Fill the caller's pattern, which may have been reordered since, from the last Hessian. Under
/// DEVFLAG=NEW_ORDER the first leaves out the symmetry folding.
using ::copy2a;
using ::copy2aOLD;
/// The same for the columns last given to calcPat, and without the symmetry folding.
using ::copy2aNEW;
using ::copy2aNEW2;

} // namespace zq
