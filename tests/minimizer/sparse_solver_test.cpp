#include "ZQUtils/utils/lapack.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/minimum_degree.hpp"
#include "mechanics3/minimizer/modified_cholesky.hpp"
#include "mechanics3/minimizer/packed_solve.hpp"
#include "mechanics3/minimizer/scalar_solver.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/random.hpp"
#include "tests/support/sd_file.hpp"

#include <zqmin/records/force_field.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

namespace zq::test {
namespace {

using Numbers = std::vector<double>;

Mat3 randomBlock(Random& random)
{
    return Mat3{{random.point(1), random.point(1), random.point(1)}};
}

/// A random symmetric system of `atoms` block rows: each diagonal block a random one plus its transpose plus
/// `diagonal` on its diagonal, and off the diagonal a random block at each (i, j) that `listed(i, j)` names,
/// asked row by row in rising order of j.
template <class Listed>
BlockMatrix randomSystem(Random& random, int atoms, double diagonal, Listed listed)
{
    BlockMatrix matrix;
    for (int i = 0; i < atoms; ++i) {
        const Mat3 own = randomBlock(random);
        matrix.diagonal.push_back(own + transposed(own) + Mat3::diagonal(diagonal));
        for (int j = 0; j < atoms; ++j) {
            if (j != i && listed(i, j)) {
                matrix.pattern.columns.push_back(j);
                matrix.offDiagonal.push_back(randomBlock(random));
            }
        }
        matrix.pattern.closeRow();
    }
    return matrix;
}

/// `count` numbers between -1 and 1.
Numbers randomNumbers(Random& random, std::size_t count)
{
    Numbers numbers(count);
    for (double& v : numbers)
        v = random.uniform(-1, 1);
    return numbers;
}

/// One random system of order 300 in three forms, with one block in `oneIn` present off the diagonal.
/// A dense one exercises the factorization's pass over several full rows at once.
struct System {
    static constexpr int atoms = 100, n = 3 * atoms;
    BlockMatrix blocks;
    Numbers dense = Numbers(n * n), b, A;
    std::vector<int> IA, JA, P = std::vector<int>(n), IP = P;
    Numbers storage;

    explicit System(double diagonal, int oneIn = 20)
    {
        Random random(7);
        blocks = randomSystem(random, atoms, diagonal, [&](int i, int j) {
            return (i < j) == ((i + j) % 2 == 0) && random.below(oneIn) == 0;
        });
        for (int i = 0; i < atoms; ++i) {
            put(i, i, blocks.diagonal[i]);
            for (std::size_t e = blocks.pattern.rowStart[i]; e < blocks.pattern.rowStart[i + 1]; ++e)
                put(i, blocks.pattern.columns[e], blocks.offDiagonal[e]);
        }
        b = randomNumbers(random, n);
        for (int i = 0; i < n; ++i) {
            IA.push_back(JA.size() + 1);
            for (int j = i; j < n; ++j) {
                if (dense[i * n + j] != 0) {
                    JA.push_back(j + 1);
                    A.push_back(dense[i * n + j]);
                }
            }
        }
        IA.push_back(JA.size() + 1);
    }

    void put(int a, int c, const Mat3& block)
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                dense[(3 * a + i) * n + 3 * c + j] = dense[(3 * c + j) * n + 3 * a + i] = block[i][j];
    }

    Numbers lapackSolution() const
    {
        Numbers matrix = dense, z = b;
        std::vector<int> pivots(n);
        int one = 1, info = 0;
        dgesv_(&n, &one, matrix.data(), &n, pivots.data(), z.data(), &n, &info);
        return z;
    }

    int order(int path, int room = 100000)
    {
        int flag = 0;
        odrv_(&n, IA.data(), JA.data(), A.data(), P.data(), IP.data(), &room, nullptr, &path, &flag);
        return flag;
    }

    ScalarSolver solver(int room = 100000)
    {
        storage.resize(room);
        return {n,
                P.data(),
                IP.data(),
                IA.data(),
                JA.data(),
                A.data(),
                room,
                reinterpret_cast<int*>(storage.data()),
                storage.data()};
    }
};

void expectSame(const Numbers& a, const Numbers& b, double tolerance)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(SparseSolver, AllFormsSolveAPositiveDefiniteSystemAsLapackDoes)
{
    System s(15);
    const Numbers exact = s.lapackSolution();
    Numbers z(s.n), product(s.n);

    BlockCholesky cholesky;
    cholesky.analyse(s.blocks.pattern);
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(cholesky.factor(s.blocks), 0);
        cholesky.solve(s.b, z);
        expectSame(z, exact, 1e-10);
    }

    ASSERT_EQ(s.order(4), 0);
    z.assign(s.n, 0);
    EXPECT_EQ(s.solver()(SolverPath::All, s.b.data(), z.data()), 0);
    expectSame(z, exact, 1e-10);
    spmv_(&s.n, s.IA.data(), s.JA.data(), s.A.data(), z.data(), product.data());
    expectSame(product, s.b, 1e-10);

    const int room = 100000;
    int flag = 0;
    std::vector<int> IJU(s.n), IU(s.n + 1), JU(room);
    Numbers D(s.n), U(room);
    ssf_(&s.n, s.P.data(), s.IP.data(), s.IA.data(), s.JA.data(), IJU.data(), JU.data(), IU.data(), &room,
         nullptr, nullptr, nullptr, &flag);
    snf2_(&s.n, s.P.data(), s.IP.data(), s.IA.data(), s.JA.data(), s.A.data(), D.data(), IJU.data(),
          JU.data(), IU.data(), U.data(), &room, nullptr, nullptr, &flag);
    z.assign(s.n, 0);
    sns2_(&s.n, s.P.data(), D.data(), IJU.data(), JU.data(), IU.data(), U.data(), z.data(), s.b.data(),
          product.data());
    expectSame(z, exact, 1e-10);
}

TEST(SparseSolver, BlocksAndNumbersRaiseTheSamePivotsOfAnIndefiniteSystem)
{
    System s(2);
    Numbers byBlocks(s.n), byNumbers(s.n);
    BlockCholesky cholesky;
    cholesky.analyse(s.blocks.pattern);
    const int flag = cholesky.factor(s.blocks);
    cholesky.solve(s.b, byBlocks);
    EXPECT_LT(flag, 0);
    EXPECT_GT(dot(s.b, byBlocks), 0);

    const std::vector<int> order = minimumDegreeOrder(s.blocks.pattern);
    for (int k = 0; k < s.n; ++k) {
        s.P[k] = 3 * order[k / 3] + k % 3 + 1;
        s.IP[s.P[k] - 1] = k + 1;
    }
    ASSERT_EQ(s.order(5), 0);
    EXPECT_EQ(s.solver()(SolverPath::All, s.b.data(), byNumbers.data()), flag);
    expectSame(byBlocks, byNumbers, 1e-8 * norm(byNumbers));
}

/// `system` with its atoms renumbered: atom `renumbered[k]` becomes row k. A block lies in the row of its
/// lower atom in the new numbering, and the columns of a row rise.
BlockMatrix renumbered(const BlockMatrix& system, const std::vector<int>& atomOfRow)
{
    const int n = system.pattern.order();
    const std::vector<int> rowOf = inversePermutation(atomOfRow);
    std::map<std::pair<int, int>, Mat3> upper;
    for (int a = 0; a < n; ++a) {
        for (std::size_t b = system.pattern.rowStart[a]; b < system.pattern.rowStart[a + 1]; ++b) {
            const int row = rowOf[a], column = rowOf[system.pattern.columns[b]];
            const Mat3& block = system.offDiagonal[b];
            upper[std::minmax(row, column)] = row < column ? block : transposed(block);
        }
    }
    BlockMatrix result;
    for (int row = 0; row < n; ++row)
        result.diagonal.push_back(system.diagonal[atomOfRow[row]]);
    for (int row = 0, next = 0; row < n; ++row) {
        for (auto at = upper.lower_bound({row, 0}); at != upper.end() && at->first.first == row;
             ++at, ++next) {
            result.pattern.columns.push_back(at->first.second);
            result.offDiagonal.push_back(at->second);
        }
        result.pattern.closeRow();
    }
    return result;
}

Numbers solved(const BlockMatrix& system, const Numbers& rightSide, const RowNumbering& numbering = {})
{
    BlockCholesky cholesky;
    cholesky.analyse(system.pattern, BlockCholesky::Layout::Sparse, numbering);
    cholesky.factor(system);
    Numbers z(rightSide.size());
    cholesky.solve(rightSide, z);
    return z;
}

/// Where the factorization raises pivots its solution depends on the order of elimination, so a system that
/// is only numbered otherwise is factored in the order that the first numbering gives.
TEST(SparseSolver, AnotherNumberingFactorsAsTheFirstWhenToldOfIt)
{
    const System s(2);
    const std::vector<int> identity = [] {
        std::vector<int> rows(System::atoms);
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }();
    std::vector<int> shuffled = identity;
    Random random(11);
    for (int k = System::atoms - 1; k > 0; --k)
        std::swap(shuffled[k], shuffled[random.below(k + 1)]);
    const BlockMatrix first = renumbered(s.blocks, identity), other = renumbered(s.blocks, shuffled);
    Numbers otherSide(s.n);
    for (int row = 0; row < System::atoms; ++row)
        for (int k = 0; k < 3; ++k)
            otherSide[3 * row + k] = s.b[3 * shuffled[row] + k];

    const Numbers expected = solved(first, s.b);
    const auto backInFirstRows = [&](const Numbers& z) {
        Numbers back(s.n);
        for (int row = 0; row < System::atoms; ++row)
            for (int k = 0; k < 3; ++k)
                back[3 * shuffled[row] + k] = z[3 * row + k];
        return back;
    };
    const auto distanceTo = [&](const Numbers& z) {
        double largest = 0;
        for (int i = 0; i < s.n; ++i)
            largest = std::max(largest, std::abs(z[i] - expected[i]));
        return largest / norm(expected);
    };
    EXPECT_LT(distanceTo(backInFirstRows(solved(other, otherSide, {shuffled, shuffled}))), 1e-12);
    EXPECT_GT(distanceTo(backInFirstRows(solved(other, otherSide))), 1e-3)
        << "the order does not matter here";

    // A solver that analysed the pattern without the numbering takes the new order when it is told of it.
    BlockCholesky reused;
    reused.analyse(other.pattern);
    reused.factor(other);
    reused.analyse(other.pattern, BlockCholesky::Layout::Sparse, {shuffled, shuffled});
    reused.factor(other);
    Numbers z(s.n);
    reused.solve(otherSide, z);
    EXPECT_LT(distanceTo(backInFirstRows(z)), 1e-12);
}

TEST(SparseSolver, ADenseSystemFactorsAsTheScalarSolverAndLapackDo)
{
    constexpr int room = 400000;
    for (const double diagonal : {40.0, 2.0}) {
        SCOPED_TRACE(diagonal);
        System s(diagonal, 1);
        Numbers byBlocks(s.n), byNumbers(s.n);
        BlockCholesky cholesky;
        cholesky.analyse(s.blocks.pattern);
        const int flag = cholesky.factor(s.blocks);
        cholesky.solve(s.b, byBlocks);

        const std::vector<int> order = minimumDegreeOrder(s.blocks.pattern);
        for (int k = 0; k < s.n; ++k) {
            s.P[k] = 3 * order[k / 3] + k % 3 + 1;
            s.IP[s.P[k] - 1] = k + 1;
        }
        ASSERT_EQ(s.order(5, room), 0);
        EXPECT_EQ(s.solver(room)(SolverPath::All, s.b.data(), byNumbers.data()), flag);
        expectSame(byBlocks, byNumbers, 1e-8 * norm(byNumbers));
        if (flag == 0)
            expectSame(byBlocks, s.lapackSolution(), 1e-10);
        else
            EXPECT_GT(dot(s.b, byBlocks), 0);
    }
}

/// b - A z, with A's blocks as the minimizer stores them (upper triangle once, diagonal blocks whole).
Numbers residual(const BlockMatrix& a, const Numbers& rightSide, const Numbers& z)
{
    Numbers r = rightSide;
    const auto row = [](Numbers& v, int atom) { return std::span<double, 3>(v.data() + 3 * atom, 3); };
    const auto sub = [&](int to, const Mat3& m, int from, bool transpose) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                row(r, to)[i] -= (transpose ? m[j][i] : m[i][j]) * z[3 * from + j];
    };
    for (int i = 0; i < a.pattern.order(); ++i) {
        Mat3 d = a.diagonal[i];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < p; ++q)
                d[p][q] = d[q][p]; // only the upper triangle counts
        sub(i, d, i, false);
        for (std::size_t b = a.pattern.rowStart[i]; b < a.pattern.rowStart[i + 1]; ++b) {
            sub(i, a.offDiagonal[b], a.pattern.columns[b], false);
            sub(a.pattern.columns[b], a.offDiagonal[b], i, true);
        }
    }
    return r;
}

/// How many of the numbers differ in their bits.
int differingBits(const Numbers& a, const Numbers& b)
{
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]);
    return differing;
}

/// Factors and solves `matrix` whole and by blocks, which must raise the same pivots and give the same bits,
/// since every entry takes the same operations in the same order; answers the flag.
int expectWholeAsByBlocks(const BlockMatrix& matrix, const Numbers& b)
{
    BlockCholesky whole, byBlocks;
    whole.analyse(matrix.pattern, BlockCholesky::Layout::Dense);
    byBlocks.analyse(matrix.pattern);
    EXPECT_TRUE(whole.isDense());
    EXPECT_FALSE(byBlocks.isDense());
    const int flag = whole.factor(matrix);
    EXPECT_EQ(byBlocks.factor(matrix), flag);
    const std::size_t n = b.size();
    Numbers zWhole(n), zBlocks(n);
    for (int time = 0; time < 2; ++time) { // the second factorization reuses the storage of the first
        EXPECT_EQ(whole.factor(matrix), flag);
        whole.solve(b, zWhole);
    }
    byBlocks.solve(b, zBlocks);
    EXPECT_EQ(differingBits(zWhole, zBlocks), 0) << "of " << n;
    if (flag == 0)
        expectSame(residual(matrix, b, zWhole), Numbers(n), 1e-9 * norm(b));
    else
        EXPECT_GT(dot(b, zWhole), 0);
    return flag;
}

// A suite molecule's preconditioner is nearly full, and its factor is stored whole. Whole or by blocks, the
// same rows are subtracted in the same order, each entry by the same operations, so the pivots raised and
// the solutions are the same to the bit: on random systems full and sparse, with raised pivots, and on the
// preconditioners of suite molecules, as they are and shifted until most pivots must be raised.
TEST(SparseSolver, TheWholeFactorGivesTheBitsOfTheBlocks)
{
    for (const auto& [diagonal, oneIn] : {std::pair{40.0, 1}, {40.0, 3}, {40.0, 20}, {2.0, 1}, {2.0, 3}}) {
        SCOPED_TRACE(testing::Message() << diagonal << " " << oneIn);
        const System s(diagonal, oneIn);
        EXPECT_EQ(expectWholeAsByBlocks(s.blocks, s.b) < 0, diagonal < 10)
            << "a small diagonal raises pivots";
        BlockCholesky byFill;
        byFill.analyse(s.blocks.pattern, BlockCholesky::Layout::ByFill);
        EXPECT_EQ(byFill.isDense(), oneIn == 1) << "only the full one is full enough to be stored whole";
    }
    {
        // The largest numbers off the diagonal in the blocks' third columns, as stored and as turned, set the
        // measure by which pivots are raised.
        System s(2.0, 1);
        for (Mat3& m : s.blocks.offDiagonal)
            for (int r = 0; r < 3; ++r)
                m[r].z *= 1000, m[2][r] *= 1000;
        EXPECT_LT(expectWholeAsByBlocks(s.blocks, s.b), 0);
    }

    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    Random random(7);
    int raised = 0;
    for (std::size_t k = 0; k < suite.size(); k += 50) {
        SCOPED_TRACE(k);
        Job job(suite[k].molecule.displaced(0.1),
                "MMFF94 NOEXTEND LONGVDW POSTSOLVENT=NONE NOSYMTRY OPT OPTCYCLE=1000");
        ASSERT_EQ(job.run(), 0);
        const BlockMatrix& matrix = job->ff->preconditioner.get().matrix;
        BlockCholesky byFill;
        byFill.analyse(matrix.pattern, BlockCholesky::Layout::ByFill);
        EXPECT_TRUE(byFill.isDense()) << "a suite molecule's factor is full";
        const Numbers b = randomNumbers(random, 3 * matrix.pattern.order());
        for (const double shift : {0.0, 0.5}) {
            SCOPED_TRACE(shift);
            BlockMatrix shifted = matrix;
            for (Mat3& d : shifted.diagonal)
                for (int i = 0; i < 3; ++i)
                    d[i][i] -= shift * std::abs(d[i][i]) * 3;
            raised += expectWholeAsByBlocks(shifted, b) < 0;
        }
    }
    EXPECT_GE(raised, 9) << "the shifted matrices raise pivots";
}

// The whole factor is formed in stretches of up to twenty columns, three rows at a time, from rows padded to
// a multiple of four numbers. Full systems of every order from one atom to sixteen take every width of the
// last stretch, rows with and without padding, an odd block row at the end and blocks loaded turned; each
// must give the bits of the blocks, with and without raised pivots.
TEST(SparseSolver, TheWholeFactorOfEverySmallOrderGivesTheBitsOfTheBlocks)
{
    Random random(11);
    int raised = 0;
    for (int atoms = 1; atoms <= 16; ++atoms) {
        for (const double diagonal : {40.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << atoms << " atoms, diagonal " << diagonal);
            const BlockMatrix matrix = randomSystem(
                random, atoms, diagonal, [](int i, int j) { return (i < j) == ((i + j) % 2 == 0); });
            const Numbers b = randomNumbers(random, 3 * atoms);
            raised += expectWholeAsByBlocks(matrix, b) < 0;
        }
    }
    EXPECT_GE(raised, 12) << "the small diagonals raise pivots";
}

// Taking up to four earlier rows that reach the same columns in one pass over a later row must leave every
// entry with the same subtractions in the same order as passes of one row each, so the two give the same
// bits: on random systems with every block, with one in three (rows that are full and rows that are not,
// side by side), with one in twenty (chains of rows that reach the same columns, far from full) and with
// raised pivots, and on suite molecules' preconditioners.
/// Factors `matrix` with grouped row passes and with one row at a time, solves for `b` with both and expects
/// the same bits; answers the flag.
int expectGroupedAsOneByOne(const BlockMatrix& matrix, const Numbers& b)
{
    BlockCholesky grouped, oneByOne;
    oneByOne.setRowPasses(BlockCholesky::RowPasses::OneByOne);
    grouped.analyse(matrix.pattern);
    oneByOne.analyse(matrix.pattern);
    const int flag = grouped.factor(matrix);
    EXPECT_EQ(oneByOne.factor(matrix), flag);
    Numbers zGrouped(b.size()), zOneByOne(b.size());
    grouped.solve(b, zGrouped);
    oneByOne.solve(b, zOneByOne);
    EXPECT_EQ(differingBits(zGrouped, zOneByOne), 0) << "of " << b.size();
    return flag;
}

// The whole factor's storage is not cleared when it is laid out: a factorization must read nothing there that
// it has not written, nor what it cleared. Storage that last held a factor of numbers that are not numbers,
// laid out again for another pattern of the same order, must give the bits of a fresh one.
TEST(SparseSolver, AWholeFactorLaidOutAgainDoesNotDependOnWhatItsStorageHeld)
{
    Random random(5);
    for (const int atoms : {1, 2, 3, 5, 6, 9}) {
        SCOPED_TRACE(atoms);
        BlockMatrix poisoned = randomSystem(random, atoms, 40, [](int i, int j) { return i < j; });
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::vector<Mat3>* blocks : {&poisoned.diagonal, &poisoned.offDiagonal})
            for (Mat3& m : *blocks)
                m = Mat3{{Vec3{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}}};
        // Each pair in its higher row, and one left out where there is one to leave.
        const BlockMatrix matrix =
            randomSystem(random, atoms, 1, [](int i, int j) { return i > j && !(i == 2 && j == 0); });
        const Numbers b = randomNumbers(random, 3 * atoms);
        BlockCholesky reused, fresh;
        reused.analyse(poisoned.pattern, BlockCholesky::Layout::Dense);
        reused.factor(poisoned); // every number it loads or forms is not a number
        reused.analyse(matrix.pattern, BlockCholesky::Layout::Dense);
        fresh.analyse(matrix.pattern, BlockCholesky::Layout::Dense);
        ASSERT_EQ(reused.factor(matrix), fresh.factor(matrix));
        Numbers zReused(b.size()), zFresh(b.size());
        reused.solve(b, zReused);
        fresh.solve(b, zFresh);
        EXPECT_EQ(differingBits(zReused, zFresh), 0);
        EXPECT_TRUE(std::ranges::all_of(zReused, [](double v) { return std::isfinite(v); }));
        expectWholeAsByBlocks(matrix, b);
    }
}

TEST(SparseSolver, GroupedRowPassesGiveTheBitsOfOneRowAtATime)
{
    const auto expectSameBits = expectGroupedAsOneByOne;
    for (const auto& [diagonal, oneIn] : {std::pair{40.0, 1}, {40.0, 3}, {40.0, 20}, {2.0, 1}, {2.0, 20}}) {
        SCOPED_TRACE(testing::Message() << diagonal << " " << oneIn);
        const System s(diagonal, oneIn);
        const int flag = expectSameBits(s.blocks, s.b);
        EXPECT_EQ(flag < 0, diagonal < 10) << "a small diagonal raises pivots";
    }

    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    Random random(11);
    for (std::size_t k = 0; k < suite.size(); k += 25) {
        SCOPED_TRACE(k);
        Job job(suite[k].molecule.displaced(0.1),
                "MMFF94 NOEXTEND LONGVDW POSTSOLVENT=NONE NOSYMTRY OPT OPTCYCLE=1000");
        ASSERT_EQ(job.run(), 0);
        const BlockMatrix& matrix = job->ff->preconditioner.get().matrix;
        const Numbers b = randomNumbers(random, 3 * matrix.pattern.order());
        expectSameBits(matrix, b);
    }
}

// A chain molecule's factor is a band whose rows reach stretches of columns that grow from row to row, with
// gaps: chains of rows that reach the same columns lie beside rows that reach only some of them, and the
// blocks of rows that are not side by side are found through their columns. Each entry must still take
// the rows in their order. Bands of several widths, with one block in four or in two left out, with and
// without raised pivots.
TEST(SparseSolver, GroupedRowPassesOverABandWithGapsGiveTheBitsOfOneRowAtATime)
{
    Random random(5);
    int raised = 0;
    for (const int width : {3, 9, 20}) {
        for (const int gapOneIn : {4, 2}) {
            for (const double diagonal : {40.0, 1.0}) {
                SCOPED_TRACE(testing::Message()
                             << "width " << width << ", gaps 1 in " << gapOneIn << ", diagonal " << diagonal);
                constexpr int atoms = 120;
                const BlockMatrix matrix = randomSystem(random, atoms, diagonal, [&](int i, int j) {
                    return j > i && j <= i + width && (j == i + 1 || random.below(gapOneIn) != 0);
                });
                const Numbers b = randomNumbers(random, 3 * atoms);
                raised += expectGroupedAsOneByOne(matrix, b) < 0;
            }
        }
    }
    EXPECT_GE(raised, 3) << "the small diagonals raise pivots";
}

TEST(SparseSolver, OrderingAvoidsFill)
{
    SparsePattern arrow;
    arrow.columns.resize(49);
    std::iota(arrow.columns.begin(), arrow.columns.end(), 1);
    for (int i = 0; i < 50; ++i)
        arrow.closeRow();
    BlockCholesky cholesky;
    cholesky.analyse(arrow);
    EXPECT_EQ(cholesky.blockCount(), 49u);

    constexpr int side = 40;
    SparsePattern grid;
    for (int i = 0; i < side * side; ++i) {
        if ((i + 1) % side != 0)
            grid.columns.push_back(i + 1);
        if (i + side < side * side)
            grid.columns.push_back(i + side);
        grid.closeRow();
    }
    cholesky.analyse(grid);
    const std::size_t band = side * side * side;
    EXPECT_LT(cholesky.blockCount(), band / 2);
}

/// The factor's pattern by eliminating a dense square of flags in the new order.
SparsePattern eliminatedPattern(const SparsePattern& matrix, std::span<const int> place)
{
    const int n = matrix.order();
    std::vector<std::vector<bool>> filled(n, std::vector<bool>(n));
    for (int i = 0; i < n; ++i)
        for (int j : matrix.row(i))
            filled[place[i]][place[j]] = filled[place[j]][place[i]] = true;
    SparsePattern factor;
    for (int k = 0; k < n; ++k) {
        for (int i = k + 1; i < n; ++i)
            for (int j = k + 1; j < n && filled[k][i]; ++j)
                if (filled[k][j])
                    filled[i][j] = true;
        for (int j = k + 1; j < n; ++j)
            if (filled[k][j])
                factor.columns.push_back(j);
        factor.closeRow();
    }
    return factor;
}

/// A pattern with every pair listed once, each in a random one of its rows, the columns of each row in a
/// random order; `change` then takes one pair out (1) or lists one twice in place of another (2).
SparsePattern randomCompletePattern(Random& random, int n, int change)
{
    std::vector<std::vector<int>> rows(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            random.below(2) ? rows[i].push_back(j) : rows[j].push_back(i);
    for (std::vector<int>& row : rows)
        for (int k = std::ssize(row) - 1; k > 0; --k)
            std::swap(row[k], row[random.below(k + 1)]);
    std::vector<int>* changed = &rows[random.below(n)];
    while (change != 0 && changed->empty())
        changed = &rows[random.below(n)];
    if (change == 1)
        changed->pop_back();
    else if (change == 2)
        changed->back() = changed->front() == changed->back() ? -1 : changed->front();
    SparsePattern pattern;
    for (const std::vector<int>& row : rows) {
        for (int column : row)
            if (column >= 0)
                pattern.columns.push_back(column);
        pattern.closeRow();
    }
    return pattern;
}

/// A matrix with every block is ordered and laid out without the elimination; the order and the factor must
/// be those that the elimination gives, whichever rows list the pairs and in whatever order.
TEST(SparseSolver, ACompletePatternIsOrderedAndLaidOutAsByElimination)
{
    Random random(11);
    int complete = 0;
    for (int n = 1; n <= 14; ++n) {
        for (int trial = 0; trial < 12; ++trial) {
            const int change = n > 2 ? trial % 3 : 0;
            const SparsePattern pattern = randomCompletePattern(random, n, change);
            const bool isFull = change == 0;
            ASSERT_EQ(isComplete(pattern), isFull) << n << " " << trial;
            complete += isFull;
            const std::vector<int> order = minimumDegreeOrder(pattern);
            ASSERT_EQ(order, eliminateByDegree(pattern)) << n << " " << trial;
            if (change == 2)
                continue; // a pair listed twice is no matrix to lay out
            const std::vector<int> place = inversePermutation(order);
            ASSERT_EQ(factorPattern(pattern, place), eliminatedPattern(pattern, place)) << n << " " << trial;
            if (isFull) {
                ASSERT_EQ(completeTriangle(n, true), transposed(completeTriangle(n, false))) << n;
            }
            EXPECT_EQ(symbolicFlag(pattern), 0);
        }
    }
    EXPECT_GE(complete, 14 * 4);

    SparsePattern selfListed; // as many entries as pairs, but the one lists its own row
    selfListed.columns = {0};
    selfListed.closeRow();
    selfListed.closeRow();
    EXPECT_FALSE(isComplete(selfListed));
}

TEST(SparseSolver, FlagsTellWhatIsWrong)
{
    System s(15);
    const int n = s.n;
    EXPECT_EQ(s.order(6), 11 * n + 1);
    EXPECT_EQ(s.order(4, 2 * n), 10 * n + 1);
    EXPECT_EQ(s.order(4, 4 * n) / n, 9);
    ASSERT_EQ(s.order(4), 0);
    EXPECT_EQ(s.solver()(SolverPath{7}), 11 * n + 1);
    EXPECT_EQ(s.solver(5 * n)(SolverPath::Symbolic), 10 * n + 1);
    EXPECT_EQ(s.solver(6 * n)(SolverPath::Symbolic) / n, 6);

    const int tight = 30 * n, shortfall = s.solver(tight)(SolverPath::Symbolic) - 12 * n;
    ASSERT_GT(shortfall, 0);
    EXPECT_EQ(s.solver(tight)(SolverPath::Factor), 7 * n + 1);
    EXPECT_EQ(s.solver(tight + n * shortfall)(SolverPath::SymbolicAndFactor), 0);

    s.JA[1] = s.JA[0];
    EXPECT_EQ(s.solver()(SolverPath::Symbolic), 2 * n + 1);
}

/// The block solver answers a pattern it cannot take with the scalar solver's codes: a block listed twice
/// (in either of its rows) as a duplicate in the lower row's first scalar row, a row that lists itself or
/// a column beyond the matrix as an illegal request.
TEST(SparseSolver, ABlockPatternThatCannotBeFactoredIsNamed)
{
    const auto patternOf = [](std::vector<std::vector<int>> rows) {
        SparsePattern pattern;
        for (const std::vector<int>& row : rows) {
            pattern.columns.insert(pattern.columns.end(), row.begin(), row.end());
            pattern.closeRow();
        }
        return pattern;
    };
    const int n = 12; // four blocks
    const struct {
        std::vector<std::vector<int>> rows;
        int flag;
    } cases[] = {
        {{{1, 3}, {2}, {3}, {}}, 0},
        {{{3}, {0}, {1}, {}}, 0},
        {{{1, 1}, {2}, {}, {}}, 2 * n + 1},
        {{{2}, {3}, {}, {1}}, 2 * n + 4},
        {{{1}, {1}, {}, {}}, 11 * n + 1},
        {{{4}, {}, {}, {}}, 11 * n + 1},
        {{{1, 2, 3}, {2}, {3}, {1}}, 0},
        {{{1, 2, 3}, {2, 3}, {1}, {}}, 2 * n + 4},
        {{{3, 1, 2}, {2, 3}, {2}, {}}, 11 * n + 1},
    };
    for (const auto& [rows, flag] : cases)
        EXPECT_EQ(symbolicFlag(patternOf(rows)), flag) << testing::PrintToString(rows);
}

TEST(PackedSolve, EveryOrderFindsTheKnownSolution)
{
    const CapturedOutput output;
    const double A[] = {4, 1, 3, 2, -1, 5};
    const struct {
        int n;
        Numbers b;
    } cases[] = {{1, {4}}, {2, {6, 7}}, {3, {12, 4, 15}}, {-3, {12, 4, 15}}};
    double work[6];
    int pivots[3];
    for (const auto& [n, b] : cases) {
        Numbers x(b.size());
        EXPECT_EQ(solv_sym(n, A, x.data(), b.data(), work, pivots), 0);
        expectSame(x, {1, 2, 3}, 1e-13);
    }
    const double singular[] = {1, 2, 4};
    EXPECT_EQ(solv_sym(2, singular, work + 3, A, work, pivots), 1);
}

} // namespace
} // namespace zq::test
