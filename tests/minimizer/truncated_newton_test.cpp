/*
 * Runs the truncated Newton minimizer on Lennard-Jones clusters and checks the minima it reaches,
 * its reasons for stopping and its directions under negative curvature. One object is both
 * landscape and curvature operator, and the minimizer calls back into it for energies, gradients,
 * Hessian products, solves and moves. renewHessian stores the blocks that multiply and factor
 * read, so it has to come before them. The run advances the shared cycle counter, and the
 * callbacks compare it with limits set by a test.
 */
#include "mechanics3/minimizer/truncated_newton.hpp"

#include "mechanics3/minimizer/modified_cholesky.hpp"
#include "tests/minimizer/pair_potential.hpp"
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zq::test {
namespace {

struct Cluster final : Landscape, CurvedPath {
    std::vector<Vec3> xyz, gradient;
    BlockMatrix hessian;
    BlockCholesky cholesky;
    NewtonSettings settings{.tolerances = {2.5e-7, 2.5e-4, 5e-4}, .maxCycles = 500};
    int cycles = 0, stopAfter = 1000, timeUpAfter = 1000, brokenAfter = 1000;
    double lastMove = 0, energy = 0;

    Cluster(int shells, unsigned seed) : xyz(shakenIcosahedron(shells, seed)), gradient(xyz.size()) {}

    Status minimize()
    {
        NewtonWork work;
        energy = renewHessian(flat(xyz), flat(gradient), false).energy;
        TruncatedNewton newton(*this, flat(xyz), flat(gradient), energy, settings, {}, work);
        const Status status = newton.run(cycles);
        energy = newton.lastCycle().energy;
        return status;
    }

    Update renewHessian(ConstVector x, Vector g, bool) override
    {
        hessian = {.diagonal = std::vector<Mat3>(xyz.size())};
        const double value = lennardJones(triplesOf(x), triplesOf(g), [&](int i, int j, const Mat3& block) {
            // Taking each pair block from both diagonals makes every block row sum to zero, so
            // shifting the whole cluster leaves the gradient unchanged.
            hessian.diagonal[i] -= block;
            hessian.diagonal[j] -= block;
            hessian.offDiagonal.push_back(block);
            hessian.pattern.columns.push_back(j);
            // Columns come in rising order, so the last atom ends a row. That atom has no partner
            // above it, and its empty row is closed after the loop: 13 atoms give 78 blocks, 12
            // rows closed here and one there.
            if (j + 1 == std::ssize(xyz))
                hessian.pattern.closeRow();
        });
        hessian.pattern.closeRow();
        cholesky.analyse(hessian.pattern);
        return {cycles >= brokenAfter ? NAN : value};
    }

    void multiply(ConstVector v, Vector product) override
    {
        const auto in = triplesOf(v);
        const auto out = triplesOf(product);
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = hessian.diagonal[i] * in[i];
        for (int i = 0, b = 0; i < std::ssize(in); ++i) {
            // Only blocks with j above i are stored. Each serves twice, the second time transposed
            // by putting the vector on the left, and b moves on only after both uses.
            for (int j : hessian.pattern.row(i)) {
                out[i] += hessian.offDiagonal[b] * in[j];
                out[j] += in[i] * hessian.offDiagonal[b++];
            }
        }
    }

    void multiplyByDifference(ConstVector v, Vector product, double&) override
    {
        // Dividing by the norm makes the displacement 1e-6 long whatever the size of v, which must
        // not be zero; the final division by step restores the scale. gradient must belong to the
        // current xyz.
        const double step = 1e-6 / norm(v);
        std::vector<Vec3> displaced = xyz;
        addScaled(flat(displaced), step, v);
        lennardJones(displaced, triplesOf(product));
        addScaled(product, -1, flat(gradient));
        scale(product, 1 / step);
    }

    int factor() override { return cholesky.factor(hessian); }
    int solve(ConstVector r, Vector z) override { return cholesky.solve(r, z), 0; }

    CurvedPath& path() override { return *this; }
    double evaluate(ConstVector x, Vector g) override { return lennardJones(triplesOf(x), triplesOf(g)); }
    double slope(ConstVector g, ConstVector p, ConstVector, ConstVector) override { return dot(g, p); }
    void move(Vector x, ConstVector x0, double step, ConstVector p) override
    {
        assignStep(x, x0, step, p);
        lastMove = step * std::sqrt(largestTripleSquared(p));
    }

    void constrain(Vector) override {}
    GeometryChange measureChange(ConstVector) override { return {lastMove, lastMove}; }
    // With a limit of 3 this fires at cycle 4, while report, which compares with >=, fires at
    // cycle 3; the table of cut-short runs expects these counts.
    bool stopRequested() override { return cycles > stopAfter; }
    bool report(ConstVector, const CycleRecord&) override { return cycles >= timeUpAfter; }
};

TEST(TruncatedNewton, ReachesThePublishedLennardJonesMinima)
{
    for (const auto& [shells, published] : {std::pair(1, published13), std::pair(2, published55)}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Cluster cluster(shells, seed);
            EXPECT_EQ(cluster.minimize(), Status::Ok);
            EXPECT_NEAR(cluster.energy, published, 1e-6);
            EXPECT_LE(cluster.cycles, 40);
        }
    }
}

TEST(TruncatedNewton, EveryInnerMethodLeadsToTheSameMinimum)
{
    const CapturedOutput output;
    for (int method : {-1, 0, 1, 2, 3, 0x13, 0x21}) {
        for (Truncation truncation : {Truncation::Residual, Truncation::Model, Truncation::ModelOrResidual}) {
            Cluster cluster(1, 3);
            cluster.settings.method = method;
            cluster.settings.truncation = truncation;
            EXPECT_EQ(cluster.minimize(), Status::Ok) << method;
            EXPECT_NEAR(cluster.energy, published13, 1e-6) << method;
        }
    }
}

TEST(TruncatedNewton, ARunThatIsCutShortSaysWhy)
{
    const struct {
        int Cluster::*event;
        int maxCycles;
        Status status;
        int cycles;
    } cases[] = {{&Cluster::cycles, 4, cycleLimitReached, 5},
                 {&Cluster::cycles, 2, cycleLimitReached, 3},
                 {&Cluster::stopAfter, 500, terminationRequested, 4},
                 {&Cluster::timeUpAfter, 500, cycleLimitReached, 3},
                 {&Cluster::brokenAfter, 500, lineSearchFailed, 3}};
    for (const auto& [event, maxCycles, status, cycles] : cases) {
        Cluster cluster(1, 1);
        // For the cycles rows this starts the count at 3: a limit of 4 ends the run at 5, and a
        // limit of 2 is already passed, so the count stays 3.
        cluster.*event = 3;
        cluster.settings.maxCycles = maxCycles;
        EXPECT_EQ(cluster.minimize(), status);
        EXPECT_EQ(cluster.cycles, cycles);
    }
}

TEST(NewtonDirection, NegativeCurvatureIsMetWithThreeRemediesInTurn)
{
    Cluster cluster(1, 1);
    for (Vec3& point : cluster.xyz)
        point *= 2; // far beyond the inflection of every pair
    cluster.renewHessian(flat(cluster.xyz), flat(cluster.gradient), false);

    InnerWork work;
    std::vector<double> d(3 * cluster.xyz.size());
    // Point, gradient and settings are the same in all four calls; work is declared outside the
    // loop and carries over, and the code returns to 11 after 21 and 1.
    for (int code : {11, 21, 1, 11}) {
        const InnerResult result = findNewtonDirection(cluster, flat(cluster.xyz), flat(cluster.gradient), d,
                                                       {.method = 3, .maxIterations = 10}, work);
        EXPECT_EQ(result.code, code);
        EXPECT_LT(dot(d, flat(cluster.gradient)), 0);
        EXPECT_LE(largestTripleSquared(d), 1);
    }
}

} // namespace
} // namespace zq::test
