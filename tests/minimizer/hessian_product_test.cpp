#include "mechanics3/minimizer/hessian_product.hpp"

#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/inner_loop_api.hpp"
#include "mechanics3/minimizer/scalar_solver.hpp"
#include "mechanics3/minimizer/tensor_inner_loop.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "property/auxil/symmetrise.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "tests/minimizer/pair_potential.hpp"
#include "tests/support/bare_record.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zq::test {
namespace {

enum class Variant { Plain, Frozen, Symmetric };
using Numbers = std::vector<double>;

TestMolecule cluster(const std::vector<Vec3>& xyz)
{
    TestMolecule molecule;
    for (Vec3 point : xyz)
        molecule.addAtom(18, point);
    return molecule;
}

/// Three atoms in slanting mirror planes, and one on their threefold axis.
TestMolecule pyramid()
{
    const double half = 1.05, side = half * std::sqrt(3.0);
    return cluster({{0, 0, 3}, {2 * half, 0, 0}, {-half, side, 0}, {-half, -side, 0}});
}

/// C2v, with atoms on the axis, in both planes and in general positions.
TestMolecule butterfly()
{
    return cluster({{0, 0, 0},
                    {3, 0, 2},
                    {-3, 0, 2},
                    {0, 2, 4},
                    {0, -2, 4},
                    {2, 2, -2.5},
                    {-2, 2, -2.5},
                    {2, -2, -2.5},
                    {-2, -2, -2.5}});
}

/// A record that holds the whole Lennard-Jones Hessian of a cluster.
struct Record : BareRecord {
    int n;
    Numbers x, g;

    /// Only the pairs closer than `reach` get blocks of their own.
    Record(const TestMolecule& molecule, Variant variant, double reach = INFINITY) : BareRecord(molecule)
    {
        m.runFlags.set(RunFlag::NoSymmetry, variant != Variant::Symmetric);
        m.runFlags.set(RunFlag::Frozen, variant == Variant::Frozen);
        m.movable[0] = m.movable.back() = variant == Variant::Frozen ? frozenAtom : freeAtom;
        ff.runFlags = m.runFlags;
        if (variant == Variant::Symmetric)
            adoptSymmetry();
        calcCoord(ff, m.xyz);
        n = ff.variables.nVar();
        x.resize(n);
        catm2intcrd(ff, m.xyz, triplesOf(Vector(x)));
        g = gradientAt(x);
        fillHessian(reach);
    }

    void adoptSymmetry()
    {
        auto found = detectSymmetry(m.atomicNumbers, m.xyz, 1e-3);
        m.symmetry = found.symmetry;
        m.xyz = found.xyz;
        EXPECT_EQ(findUniqueAtoms(m.symmetry, m.natoms()), Status::Ok);
    }

    /// Lays the Hessian out afresh and fills it; a pair without a block adds to the diagonal only.
    void fillHessian(double reach)
    {
        ff.pairs.nbPairLists[NbClass::Near].clear();
        for (int i = 0; i < ff.nAtoms; ++i)
            for (int j = i + 1; j < ff.nAtoms; ++j)
                if (norm(m.xyz[i] - m.xyz[j]) < reach)
                    ff.pairs.nbPairLists[NbClass::Near].add(i, j);
        EXPECT_EQ(getMatoms(ff), Status::Ok);
        std::vector<Vec3> gradient(ff.nAtoms);
        lennardJones(m.xyz, gradient, [&](int i, int j, const Mat3& block) {
            ff.hessian.diagonal[i] -= block;
            ff.hessian.midDiagBlocks[j] -= block;
            ff.hessian.offDiagonal[findBlock(ff.hessian.map, i, j)] += block;
        });
    }

    Numbers gradientAt(ConstVector variables) const
    {
        std::vector<Vec3> xyz = m.xyz, gradient(ff.nAtoms);
        intcrd2catm(triplesOf(variables), xyz, ff);
        lennardJones(xyz, gradient);
        Numbers result(n);
        catm2intcrd(ff, gradient, triplesOf(Vector(result)));
        for (int k = 0; ff.variables.usesSymmetry() && k < n; ++k)
            result[k] *= ff.variables.sites[k / 3].orbitSize();
        return result;
    }

    Numbers differencedProduct(ConstVector d) const
    {
        Numbers above(n), below(n), product(n);
        assignStep(above, x, 1e-6, d);
        assignStep(below, x, -1e-6, d);
        assignStep(product, gradientAt(above), -1, gradientAt(below));
        scale(product, 1 / 2e-6);
        return product;
    }
};

void expectSame(const Numbers& actual, const Numbers& expected, double share)
{
    for (std::size_t k = 0; k < actual.size(); ++k)
        ASSERT_NEAR(actual[k], expected[k], share * norm(expected)) << k;
}

// The gradient is the direction, since it keeps the symmetry.
TEST(HessianProduct, ProductAndPreconditionerMatchGradientDifferences)
{
    const struct {
        TestMolecule molecule;
        Variant variant;
        int variables;
    } cases[] = {{butterfly().displaced(0.2), Variant::Plain, 9},
                 {butterfly().displaced(0.2), Variant::Frozen, 7},
                 {butterfly(), Variant::Symmetric, 4},
                 {pyramid(), Variant::Symmetric, 2},
                 {cluster({{0, 0, 2}, {0, 0, -2}}), Variant::Symmetric, 1}};
    for (const auto& [molecule, variant, variables] : cases) {
        Record r(molecule, variant);
        ASSERT_EQ(r.n, 3 * variables);
        const Numbers expected = r.differencedProduct(r.g);
        Numbers product(r.n);
        calcHD(&r.n, r.g.data(), product.data(), nullptr, nullptr, &r.ff);
        expectSame(product, expected, 1e-7);

        std::vector<int> IA(r.n + 1), JA(estimateNZmax(r.ff));
        Numbers A(JA.size());
        ASSERT_EQ(calcPat(&r.n, nullptr, A.data(), IA.data(), JA.data(), &r.ff), 0);
        copy2a(IA.data(), JA.data(), A.data(), &r.ff);
        spmv_(&r.n, IA.data(), JA.data(), A.data(), r.g.data(), product.data());
        expectSame(product, expected, 1e-7);
    }
}

/// The product of the record's blocks with `d`, through the matrix that the same blocks fill.
Numbers matrixProduct(Record& r, const Numbers& d)
{
    std::vector<int> IA(r.n + 1), JA(estimateNZmax(r.ff));
    Numbers A(JA.size()), product(r.n);
    EXPECT_EQ(calcPat(&r.n, nullptr, A.data(), IA.data(), JA.data(), &r.ff), 0);
    copy2a(IA.data(), JA.data(), A.data(), &r.ff);
    spmv_(&r.n, IA.data(), JA.data(), A.data(), d.data(), product.data());
    return product;
}

TestMolecule lattice(int atoms)
{
    TestMolecule molecule;
    for (int atom = 0; atom < atoms; ++atom)
        molecule.addAtom(18, {2.1 * (atom % 4), 2.3 * (atom / 4 % 4), 2.2 * (atom / 16)});
    return molecule.displaced(0.3);
}

Numbers wavy(int n)
{
    Numbers d(n);
    for (int k = 0; k < n; ++k)
        d[k] = std::sin(1.7 * k) + 0.2;
    return d;
}

// A whole cluster, with a partner for every atom, and clusters whose rows have partners with gaps between
// them, rows that share few partners with their neighbours and, with an odd count, a first row alone.
TEST(HessianProduct, BatchedAndPlainLoopsAgreeWithTheMatrix)
{
    const struct {
        int atoms;
        double reach;
        Variant variant;
    } cases[] = {{40, INFINITY, Variant::Frozen}, {41, INFINITY, Variant::Plain},
                 {41, 5.2, Variant::Plain},       {40, 3.4, Variant::Frozen},
                 {3, INFINITY, Variant::Plain},   {1, INFINITY, Variant::Plain}};
    for (const auto& [atoms, reach, variant] : cases) {
        SCOPED_TRACE(std::to_string(atoms) + " atoms, reach " + std::to_string(reach));
        Record r(lattice(atoms), variant, reach);
        const Numbers d = wavy(r.n), expected = matrixProduct(r, d);
        Numbers byLoops[2] = {Numbers(r.n), Numbers(r.n)};
        for (const TermLoops loops : {TermLoops::Batched, TermLoops::Plain}) {
            setTermLoops(loops);
            calcHD(&r.n, d.data(), byLoops[loops == TermLoops::Plain].data(), nullptr, nullptr, &r.ff);
        }
        setTermLoops(TermLoops::Batched);
        expectSame(byLoops[0], expected, 1e-14);
        expectSame(byLoops[1], byLoops[0], 1e-15);
        if (atoms > 1) { // a lone atom feels no pair
            EXPECT_NE(byLoops[0], Numbers(r.n));
        }
    }
}

/// The same Hessian with an atom first that has no partners, so that no longer every pair has a block: the
/// rows keep their pairs and their stretches of partners, and the moves of the others their sums.
void prependLoneAtom(_MMFFprops& ff)
{
    BlockHessian& hessian = ff.hessian;
    std::vector<Mat3> whole;
    wholeDiagonalBlocks(hessian, whole);
    whole.insert(whole.begin(), Mat3::diagonal(2));
    hessian.diagonal = whole;
    hessian.midDiagBlocks.clear();
    hessian.farDiagBlocks.clear();
    hessian.map.hessRowStart.insert(hessian.map.hessRowStart.begin(), 0);
    for (int& partner : hessian.map.hessNbrs)
        ++partner;
    ++hessian.map.version;
    ++ff.nAtoms;
}

std::vector<std::uint64_t> bitsOf(const Numbers& numbers)
{
    std::vector<std::uint64_t> bits;
    for (double number : numbers)
        bits.push_back(std::bit_cast<std::uint64_t>(number));
    return bits;
}

// Where every pair has a block, the product finds the blocks by arithmetic; it must give the bits of the
// stretches that the rows of any other Hessian are taken by, for even and odd counts of rows.
TEST(HessianProduct, AWholeSquareOfBlocksGivesTheBitsOfTheStretches)
{
    for (const int atoms : {1, 2, 5, 8, 13, 24}) {
        SCOPED_TRACE(atoms);
        Record r(lattice(atoms), Variant::Plain);
        r.ff.variables = {}; // the moves by atom, so that both Hessians take the same ones
        const int n = 3 * atoms;
        const Numbers d = wavy(n);
        Numbers square(n);
        HessianProduct product;
        product.prepare(r.ff);
        product.multiply(r.ff, d, square);
        expectSame(square, matrixProduct(r, d), 1e-14);

        prependLoneAtom(r.ff);
        Numbers longer(3), byStretches(n + 3);
        longer.insert(longer.end(), d.begin(), d.end());
        product.prepare(r.ff);
        product.multiply(r.ff, longer, byStretches);
        EXPECT_EQ(bitsOf(square), bitsOf({byStretches.begin() + 3, byStretches.end()}));
    }
}

/// The product with the fused multiply-adds of the wide loops, written out number by number: each row's
/// products with its partners' moves summed partner after partner for each pair of a row and a column, each
/// row's three then added in turn, its own block's product added to them, and then the shares of the rows
/// before it, the nearest first. A block times a move, `x a + y b + z c`, is summed as the compiler fuses it:
/// one of x a and y b rounded, the other and then z c added to it by fused multiply-adds.
Numbers fusedProduct(const _MMFFprops& ff, const Numbers& d, bool ownYAlone, bool shareYAlone)
{
    const auto threeTerms = [](bool yRoundedAlone, double x, double a, double y, double b, double z,
                               double c) {
        return std::fma(z, c, yRoundedAlone ? std::fma(x, a, y * b) : std::fma(y, b, x * a));
    };
    const BlockHessian& hessian = ff.hessian;
    std::vector<Mat3> diagonal;
    wholeDiagonalBlocks(hessian, diagonal);
    const int atoms = ff.nAtoms;
    const auto move = [&](int atom, int axis) { return d[3 * atom + axis]; };
    Numbers force(d.size());
    for (int i = 0; i < atoms; ++i) {
        double sums[3][3] = {};
        for (int b = hessian.map.hessRowStart[i]; b < hessian.map.hessRowStart[i + 1]; ++b)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    sums[r][c] =
                        std::fma(hessian.offDiagonal[b][r][c], move(hessian.map.hessNbrs[b], c), sums[r][c]);
        for (int r = 0; r < 3; ++r) {
            const Vec3 row = diagonal[i][r];
            const double own = threeTerms(ownYAlone, move(i, 0), row.x, move(i, 1), row.y, move(i, 2), row.z);
            force[3 * i + r] = own + ((sums[r][0] + sums[r][1]) + sums[r][2]);
        }
    }
    for (int j = atoms - 1; j >= 0; --j)
        for (int i = j - 1; i >= 0; --i)
            for (int b = hessian.map.hessRowStart[i]; b < hessian.map.hessRowStart[i + 1]; ++b) {
                if (hessian.map.hessNbrs[b] != j)
                    continue;
                const Mat3& block = hessian.offDiagonal[b];
                for (int c = 0; c < 3; ++c) {
                    const double share = threeTerms(shareYAlone, move(i, 0), block[0][c], move(i, 1),
                                                    block[1][c], move(i, 2), block[2][c]);
                    force[3 * j + c] += share;
                }
            }
    return force;
}

// On a machine with the wide loops, the product must give the bits of its sums taken one by one in their
// order, for a whole square and for rows with gaps between their partners, even and odd counts of rows. The
// fused multiply-adds are those of the optimized build; the sanitizer builds, at -O1, fuse differently.
TEST(HessianProduct, TheWideLoopsGiveTheBitsOfTheirSumsInOrder)
{
    if (!ZQ_LANE_VERSIONS || !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no wide loops here";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
    GTEST_SKIP() << "the compiler fuses differently at this optimization";
#endif
    const struct {
        int atoms;
        double reach;
    } cases[] = {{1, INFINITY}, {2, INFINITY}, {7, INFINITY}, {24, INFINITY}, {41, 5.2}, {40, 3.4}};
    for (const auto& [atoms, reach] : cases) {
        SCOPED_TRACE(std::to_string(atoms) + " atoms, reach " + std::to_string(reach));
        Record r(lattice(atoms), Variant::Plain, reach);
        r.ff.variables = {}; // the moves by atom
        const Numbers d = wavy(3 * atoms);
        Numbers product(d.size());
        HessianProduct lanes;
        lanes.prepare(r.ff);
        lanes.multiply(r.ff, d, product);
        // Either of x a and y b may be the product rounded alone, in the block's own product and in the
        // shares.
        const std::vector<std::uint64_t> bits = bitsOf(product);
        bool matches = false;
        for (const bool ownYAlone : {true, false})
            for (const bool shareYAlone : {true, false})
                matches = matches || bits == bitsOf(fusedProduct(r.ff, d, ownYAlone, shareYAlone));
        EXPECT_TRUE(matches);
    }
}

// The product kept with a record follows its Hessian when the layout changes under it.
TEST(HessianProduct, FollowsANewLayout)
{
    Record r(lattice(41), Variant::Plain, 5.2);
    const Numbers d = wavy(r.n);
    HessianProduct product;
    Numbers Hd(r.n);
    for (const double reach : {5.2, 3.4, double(INFINITY)}) {
        SCOPED_TRACE("reach " + std::to_string(reach));
        r.fillHessian(reach);
        product.prepare(r.ff);
        product.multiply(r.ff, d, Hd);
        expectSame(Hd, matrixProduct(r, d), 1e-14);
    }
}

// Numbers of many magnitudes, so that summing in another order would round otherwise.
TEST(Preconditioner, SumsEachAtomsRegionsInTheOrderOfOneAtomAtATime)
{
    const auto scattered = [](int seed) {
        Mat3 block;
        for (int k = 0; k < 9; ++k)
            block[k / 3][k % 3] = std::ldexp(std::sin(1.7 * (seed + k) + 0.3), (seed * 7 + k * 5) % 41 - 20);
        return block;
    };
    const struct {
        int atoms, midRegions, farRegions;
    } cases[] = {{7, 1, 1}, {7, 1, 2}, {7, 0, 1}, {7, 1, 0}, {1, 1, 1}, {13, 2, 3}};
    for (const auto& [atoms, midRegions, farRegions] : cases) {
        SCOPED_TRACE(std::to_string(atoms) + " atoms, " + std::to_string(midRegions) + " and " +
                     std::to_string(farRegions) + " regions");
        BlockHessian hessian;
        int seed = 0;
        for (int atom = 0; atom < atoms; ++atom)
            hessian.diagonal.push_back(scattered(seed += 11));
        for (int k = 0; k < atoms * midRegions; ++k)
            hessian.midDiagBlocks.push_back(scattered(seed += 11));
        for (int k = 0; k < atoms * farRegions; ++k)
            hessian.farDiagBlocks.push_back(scattered(seed += 11));
        // First into blocks of another length, as a caller's may be, and then into those of the last sums.
        std::vector<Mat3> whole(3, Mat3::diagonal(1));
        for (const char* into : {"new blocks", "the last sums"}) {
            SCOPED_TRACE(into);
            wholeDiagonalBlocks(hessian, whole);
            ASSERT_EQ(whole.size(), static_cast<std::size_t>(atoms));
            for (int atom = 0; atom < atoms; ++atom) {
                const Mat3 expected = wholeDiagonalBlock(hessian, atom);
                for (int k = 0; k < 9; ++k)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(whole[atom][k / 3][k % 3]),
                              std::bit_cast<std::uint64_t>(expected[k / 3][k % 3]))
                        << atom << ' ' << k;
            }
        }
    }
}

TEST(Preconditioner, KeepsThePairClassesAskedForAndFindsTheirNumbers)
{
    TestMolecule molecule = butterfly().displaced(0.2);
    molecule.bonds = {{0, 1}, {1, 4}, {0, 3}};
    Record r(molecule, Variant::Plain);
    r.ff.hessian.pcgClassLevel = 3;
    generateSparseReverseMap(r.ff);
    fillPreconditioner(r.ff);
    const ScalarMatrix scalar = scalarPreconditioner(r.ff);

    for (int a = 0; a < 9; ++a) {
        for (int b = 0; b < 9; ++b) {
            const int atomA = r.ff.variables.crdMap[a].atom, atomB = r.ff.variables.crdMap[b].atom;
            const bool kept = a == b || r.m.bondTable.type(atomA, atomB) != BondType::None;
            Mat3 block;
            int places[9];
            ASSERT_EQ(get3x3MHess(a, b, block, r.ff), kept);
            ASSERT_EQ(get3x3MHessIndx(a, b, places, r.ff), kept ? 3 : 0);
            for (int k = 0; kept && k < 9; ++k)
                EXPECT_DOUBLE_EQ(scalar.A.at(places[k]), block[k / 3][k % 3]);
        }
    }
}

// Pruning to the bonded pairs leaves runs of consecutive blocks with gaps between them. The numbers are
// small integers, so that every sum is exact.
TEST(Preconditioner, CopiesTheBlocksItKeepsAndSumsEveryRegionIntoTheDiagonal)
{
    TestMolecule molecule = butterfly().displaced(0.2);
    molecule.bonds = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {5, 6}, {6, 7}, {6, 8}};
    Record r(molecule, Variant::Plain);
    BlockHessian& hessian = r.ff.hessian;
    const int atoms = r.ff.nAtoms;
    const auto numbered = [](int first) {
        Mat3 block;
        for (int k = 0; k < 9; ++k)
            block[k / 3][k % 3] = first + k;
        return block;
    };
    for (std::size_t b = 0; b < hessian.offDiagonal.size(); ++b)
        hessian.offDiagonal[b] = numbered(100 * static_cast<int>(b));
    hessian.midDiagBlocks.assign(atoms, {});
    hessian.farDiagBlocks.assign(2 * atoms, {});
    for (int atom = 0; atom < atoms; ++atom) {
        hessian.diagonal[atom] = numbered(atom);
        hessian.midDiagBlocks[atom] = numbered(20 * atom);
        hessian.farDiagBlocks[atom] = numbered(300);
        hessian.farDiagBlocks[atoms + atom] = numbered(4000 + atom);
    }
    hessian.pcgClassLevel = 3;
    generateSparseReverseMap(r.ff);
    // The minimizer hands the fill the sums that the product formed for the same Hessian.
    HessianProduct product;
    product.prepare(r.ff);
    for (const bool givenSums : {false, true}) {
        SCOPED_TRACE(givenSums ? "sums of the product" : "sums of its own");
        r.ff.preconditioner.get().matrix.diagonal.assign(r.n / 3, {});
        if (givenSums)
            fillPreconditioner(r.ff, Folding::BySymmetry, product.wholeDiagonal());
        else
            fillPreconditioner(r.ff);

        int kept = 0;
        for (int a = 0; a < r.n / 3; ++a) {
            const int atom = r.ff.variables.crdMap[a].atom;
            Mat3 block;
            ASSERT_EQ(get3x3MHess(a, a, block, r.ff), 1);
            // atom + 20 atom + 300 + 4000 + atom, and four times k
            EXPECT_EQ(block, numbered(22 * atom + 4300) + 3.0 * numbered(0)) << a;
            for (int b = a + 1; b < r.n / 3; ++b) {
                const int partner = r.ff.variables.crdMap[b].atom;
                if (!get3x3MHess(a, b, block, r.ff))
                    continue;
                ++kept;
                const Mat3& source = hessian.offDiagonal[findBlock(hessian.map, atom, partner)];
                EXPECT_EQ(block, atom < partner ? source : transposed(source)) << a << ' ' << b;
            }
        }
        EXPECT_EQ(kept, 7);
    }
}

TEST(InnerLoops, SolveTheNewtonEquationsWithACallersOwnMatrix)
{
    Record r(cluster({{0, 0, 0}, {3.7, 0, 0}, {1.9, 3.2, 0}, {1.8, 1.1, 3}}), Variant::Frozen);
    r.ff.hessian.diagonal.assign(4, Mat3::diagonal(10));

    const int n = r.n, room = 2000, reorder = 4;
    std::vector<int> IA(n + 1), JA(room), P(n), IP(n);
    Numbers A(room), storage(room), d(n), residual(n), p(n), Hp(n), w(n), minusG(n);
    int* const ints = reinterpret_cast<int*>(storage.data());
    int flag = 0, code = -1, count = 0, nested = 0, negative = 0;
    calcPat(&n, nullptr, A.data(), IA.data(), JA.data(), &r.ff);
    odrv_(&n, IA.data(), JA.data(), A.data(), P.data(), IP.data(), &room, ints, &reorder, &flag);
    copy2aNEW(IA.data(), nullptr, A.data(), &r.ff);
    ScalarSolver{n, P.data(), IP.data(), IA.data(), JA.data(), A.data(), room, ints, storage.data()}(
        SolverPath::Symbolic);
    assign(minusG, r.g, -1);
    const auto expectNewtonStep = [&](int iterations) {
        EXPECT_EQ(code, 0);
        EXPECT_LE(count, iterations);
        calcHD(&n, d.data(), Hp.data(), nullptr, nullptr, &r.ff);
        expectSame(Hp, minusG, 1e-6);
    };

    double dsq, dmax2, relative, Q;
    inner1_(n, &code, 10, &count, &nested, 1, 0.05, 0, room, r.x.data(), r.g.data(), d.data(), &dsq, &dmax2,
            residual.data(), &relative, &Q, P.data(), IP.data(), IA.data(), JA.data(), A.data(), ints,
            storage.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &negative, 0, 3, 0, &r.ff);
    expectNewtonStep(1);

    const ProductRoutine product = [](const int* size, const double* v, double* Hv, const double*,
                                      const double*, void* ff) {
        calcHD(size, v, Hv, nullptr, nullptr, static_cast<_MMFFprops*>(ff));
    };
    const int limit = 20, zero = 0, one = 1, minusOne = -1, noProjection = 3;
    _tn002_.residual = 1e-8;
    for (int preconditioned : {0, 1}) {
        inner_(&n, &code, &limit, &one, &count, &preconditioned, nullptr, &room, nullptr, nullptr, r.x.data(),
               r.g.data(), d.data(), residual.data(), P.data(), IP.data(), IA.data(), JA.data(), A.data(),
               ints, storage.data(), p.data(), Hp.data(), w.data(), nullptr, &zero, nullptr, nullptr, nullptr,
               nullptr, nullptr, &minusOne, nullptr, nullptr, nullptr, nullptr, &zero, &zero, &minusOne,
               &noProjection, &r.ff, nullptr, product);
        expectNewtonStep(preconditioned ? 1 : n);
    }
    _tn002_ = {};
}

// E = x^2 + 2.5 y^2 at (1, 1): H = diag(2, 5), g = (2, 5), and the Newton step is (-1, -1). Every residual
// test reaches it, also where products by differences are to confirm the convergence (modes 2 and 4): a
// residual that vanished is no negative curvature.
TEST(TensorInnerLoop, TheResidualTestsSolveADiagonalSystem)
{
    const EnergyRoutine energy = [](const int*, const double* x, double* E, double* gradient, double*,
                                    const int*, const int*, const int*, int* status, void*) {
        E[0] = x[0] * x[0] + 2.5 * x[1] * x[1];
        gradient[0] = 2 * x[0], gradient[1] = 5 * x[1];
        *status = 0;
    };
    const ProductRoutine product = [](const int*, const double* v, double* Hv, const double*, const double*,
                                      void*) { Hv[0] = 2 * v[0], Hv[1] = 5 * v[1]; };
    const int n = 2, limit = 20, one = 1, zero = 0, noCorrections = 0, noProjection = 3;
    const double x[2] = {1, 1}, g[2] = {2, 5}, accuracy = 1e-8;
    _tn002_.residual = 1e-6;
    for (const int kind : {3, 4})
        for (const int mode : {0, 2, 4}) {
            SCOPED_TRACE("test kind " + std::to_string(kind) + ", mode " + std::to_string(mode));
            double z[2] = {}, r[2], p[2], Hp[2], w[2], tensorWork[4], unitZ[2], unitHz[2], U[2] = {},
                   V[2] = {};
            int status = -1, count = -1;
            inner_(&n, &status, &limit, &one, &count, &zero, nullptr, &zero, nullptr, nullptr, x, g, z, r,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, p, Hp, w, &accuracy, &zero,
                   nullptr, nullptr, nullptr, nullptr, tensorWork, &noCorrections, unitZ, unitHz, U, V, &mode,
                   &zero, &kind, &noProjection, nullptr, energy, product);
            EXPECT_EQ(status, 0);
            EXPECT_LE(count, 3);
            EXPECT_NEAR(z[0], -1, 1e-6);
            EXPECT_NEAR(z[1], -1, 1e-6);
        }
    _tn002_ = {};
}

} // namespace
} // namespace zq::test
