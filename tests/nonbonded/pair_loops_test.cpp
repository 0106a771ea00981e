// The pair kernels' vector loops, with the constants that each list keeps, against the plain loops.

#include "ZQUtils/utils/term_loops.hpp"
#include "mechanics3/nonbonded/pair_kernels.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "tests/energy/term_bench.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <string>
#include <vector>

namespace zq::test {
namespace {

/// Everything that one evaluation leaves: the energy by slot, the gradient and the Hessian blocks.
struct Evaluation {
    std::vector<double> energy, gradient, hessian;
};

/// A Hessian rebuilds the map first unless `keepMap`.
Evaluation evaluateWith(TermLoops loops, MmffRecord& record, Derivatives level, bool keepMap = false)
{
    setTermLoops(loops);
    record.ff.hessian.mapIsStale = level == Derivatives::Hessian && !keepMap;
    record.run(CalcMode(level, {}, CalcMode::allPairClasses));
    setTermLoops(TermLoops::Batched);
    Evaluation result;
    result.energy.assign(record.ff.eval.energy.begin(), record.ff.eval.energy.end());
    for (const Vec3& g : record.gradient)
        result.gradient.insert(result.gradient.end(), {g.x, g.y, g.z});
    const BlockHessian& h = record.ff.hessian;
    if (level == Derivatives::Hessian)
        for (const auto* blocks : {&h.diagonal, &h.offDiagonal, &h.midDiagBlocks})
            for (const Mat3& block : *blocks)
                for (int row = 0; row < 3; ++row)
                    result.hessian.insert(result.hessian.end(), {block[row].x, block[row].y, block[row].z});
    return result;
}

/// The same bits: both loops form every number by the same operations in the same order.
Evaluation expectSameNumbers(MmffRecord& record, Derivatives level, const std::string& name,
                             bool keepMap = false)
{
    const Evaluation batched = evaluateWith(TermLoops::Batched, record, level, keepMap);
    const Evaluation plain = evaluateWith(TermLoops::Plain, record, level, keepMap);
    EXPECT_EQ(batched.energy, plain.energy) << name;
    EXPECT_EQ(batched.gradient, plain.gradient) << name;
    EXPECT_EQ(batched.hessian, plain.hessian) << name;
    return plain;
}

// With pair blocks off the diagonal (level 7) and with those of the outer classes on it alone (level 3).
TEST(PairLoops, EverySuiteMoleculeGetsTheSameNumbers)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    for (const SdRecord& entry : suite)
        for (const int pairLevel : {3, 7}) {
            MmffRecord record(entry.molecule.displaced(0.1));
            record.ff.hessian.hessPairLevel = pairLevel;
            for (const Derivatives level : {Derivatives::None, Derivatives::Gradient, Derivatives::Hessian})
                expectSameNumbers(record, level, entry.molecule.name + " at " + std::to_string(pairLevel));
        }
}

// The kept constants are those of the list, charges and table of the present evaluation: each change comes
// after two evaluations, by which the constants are kept and in use.
TEST(PairLoops, KeptConstantsFollowTheChargesTheTableAndTheLists)
{
    MmffRecord record(fromSmiles("CC(=O)NC1=CC=CC=C1C(=O)[O-]").displaced(0.15));
    record.ff.hessian.hessPairLevel = 7;
    const auto energyAfterChange = [&](auto change) {
        for (int twice = 0; twice < 2; ++twice)
            evaluateWith(TermLoops::Batched, record, Derivatives::Hessian);
        change();
        return expectSameNumbers(record, Derivatives::Hessian, "changed").energy;
    };
    const std::vector<double> first = energyAfterChange([] {});
    const std::vector<double> charged = energyAfterChange([&] { record.ff.partialCharges[3] += 0.2; });
    EXPECT_NE(charged, first);
    const std::vector<double> retabled = energyAfterChange([&] {
        for (VdwPair& pair : record.ff.vdw.pairs)
            pair.eps *= 3, pair.rStar *= 1.1;
    });
    EXPECT_NE(retabled, charged);

    // One entry alone, on the side of the square that the pair reads, as a write to the table may leave it.
    VdwTable& vdw = record.ff.vdw;
    const PairList& touching = record.ff.pairs.nbPairLists[NbClass::Touch];
    const auto mixed = std::ranges::find_if(
        touching, [&](AtomPair p) { return vdw.vdwClassOfAtom[p.i] != vdw.vdwClassOfAtom[p.j]; });
    ASSERT_NE(mixed, touching.end());
    const AtomPair pair = *mixed;
    const std::vector<double> oneEntry = energyAfterChange([&] {
        vdw.pairs[vdw.vdwClassOfAtom[pair.i] * vdw.nVdwClasses + vdw.vdwClassOfAtom[pair.j]].eps *= 2;
    });
    EXPECT_NE(oneEntry, retabled);

    // A pair trades places with one of another class, which leaves both lists as long as they were.
    auto& lists = record.ff.pairs.nbPairLists;
    PairList& touch = lists[NbClass::Touch];
    PairList& near = lists[NbClass::Near];
    ASSERT_FALSE(touch.empty() || near.empty());
    const AtomPair a = touch[touch.size() / 2], b = near[near.size() / 2];
    const std::vector<double> traded = energyAfterChange([&] {
        touch.remove(a.i, a.j), near.remove(b.i, b.j);
        touch.add(b.i, b.j), near.add(a.i, a.j);
    });
    EXPECT_NE(traded, retabled);
}

// The lists keep where their pairs' blocks lie for as long as the map stands. Without the blocks of the near
// pairs (level 5) the map is rebuilt smaller, and the touching pairs' blocks move, while the lists and their
// constants stay as they were.
TEST(PairLoops, KeptBlocksFollowTheHessianMap)
{
    MmffRecord record(fromSmiles("CC(=O)NC1=CC=CC=C1C(=O)[O-]").displaced(0.15));
    record.ff.hessian.hessPairLevel = 7;
    for (int twice = 0; twice < 2; ++twice)
        evaluateWith(TermLoops::Batched, record, Derivatives::Hessian);
    ASSERT_FALSE(record.ff.pairs.nbPairLists[NbClass::Near].empty());
    const unsigned version = record.ff.hessian.map.version;
    const std::vector<double> kept =
        expectSameNumbers(record, Derivatives::Hessian, "kept map", /*keepMap=*/true).hessian;
    EXPECT_EQ(record.ff.hessian.map.version, version);

    record.ff.hessian.hessPairLevel = 5;
    const std::vector<double> rebuilt =
        expectSameNumbers(record, Derivatives::Hessian, "rebuilt map").hessian;
    EXPECT_NE(record.ff.hessian.map.version, version);
    EXPECT_LT(rebuilt.size(), kept.size());
    expectSameNumbers(record, Derivatives::Hessian, "rebuilt map, kept", /*keepMap=*/true);
}

// Lists longer than a batch of the kernels (128 pairs), whose rows of one lower atom a batch's end cuts:
// one of long rows, gathered by rows, and one of rows of at most three pairs, gathered a pair at a time.
// Every row but the first of each batch ends where the next begins, and what a batch keeps of a row cut
// by its end or its start must be where the row's pairs lie in that batch.
TEST(PairLoops, ListsOfManyBatchesGetTheSameNumbers)
{
    MmffRecord record(fromSmiles("CCCCCCCCCCCCCCCCCCCCCCCCC(=O)[O-]").displaced(0.15));
    record.ff.hessian.hessPairLevel = 7;
    evaluateWith(TermLoops::Batched, record, Derivatives::None); // which sorts the pairs into their classes
    auto& lists = record.ff.pairs.nbPairLists;
    std::vector<AtomPair> all;
    for (const NbClass nbClass : {NbClass::Touch, NbClass::Near, NbClass::Mid}) {
        all.insert(all.end(), lists[nbClass].begin(), lists[nbClass].end());
        lists[nbClass].clear();
    }
    std::ranges::sort(all, {}, [](AtomPair p) { return PairList::keyOf(p.i, p.j); });
    // The first three pairs of each row to one list, the rest to the other.
    for (std::size_t n = 0, inRow = 0; n < all.size(); ++n) {
        inRow = n > 0 && all[n].i == all[n - 1].i ? inRow + 1 : 0;
        lists[inRow < 3 ? NbClass::Touch : NbClass::Near].appendInOrder(PairList::keyOf(all[n].i, all[n].j));
    }

    constexpr int batch = 128;
    const auto cutRows = [&](const PairList& list) {
        int cut = 0;
        for (int end = batch; end < list.size(); end += batch)
            cut += list[end - 1].i == list[end].i;
        return cut;
    };
    const PairList& shortRows = lists[NbClass::Touch];
    const PairList& longRows = lists[NbClass::Near];
    ASSERT_GT(shortRows.size(), batch);
    ASSERT_GT(longRows.size(), 2 * batch);
    EXPECT_GT(cutRows(shortRows), 0);
    EXPECT_GT(cutRows(longRows), 0);
    const auto rows = [](const PairList& list) {
        return std::ranges::count_if(std::views::iota(0, list.size()),
                                     [&](int n) { return n == 0 || list[n].i != list[n - 1].i; });
    };
    EXPECT_LT(shortRows.size(), 4 * rows(shortRows));
    EXPECT_GE(longRows.size(), 4 * rows(longRows));

    // The first evaluation notes the lists, the second makes their constants, the third reads them.
    for (int time = 0; time < 3; ++time)
        for (const Derivatives level : {Derivatives::None, Derivatives::Gradient, Derivatives::Hessian})
            expectSameNumbers(record, level, "evaluation " + std::to_string(time));
}

/// The buffered forms summed a pair at a time, from the radial forms alone, with their pulls on the atoms.
PairEnergy bufferedPairSum(const _MMFFprops& ff, const PairList& pairs, std::span<const Vec3> xyz,
                           std::vector<Vec3>& gradient)
{
    const Cutoffs cutoffs = Cutoffs::of(ff);
    PairEnergy sum;
    for (const AtomPair p : pairs) {
        const Vec3 d = xyz[p.i] - xyz[p.j];
        const double r = std::sqrt(normSquared(d)) + leastDistance;
        const VdwPair& vdw = ff.vdw.ofAtoms(p.i, p.j);
        const double u = coulombConstant * ff.partialCharges[p.i] * ff.partialCharges[p.j];
        const Radial elec = cutoffs.coulombAt<BufferedCoulomb>(r, u);
        const Radial vdwForm = cutoffs.vdwAt<Buffered14_7>(r, vdw.rStar, vdw.eps, vdw.tail);
        sum.elec += elec.e, sum.vdw += vdwForm.e;
        const Vec3 pull = (elec.d1 + vdwForm.d1) / r * d;
        gradient[p.i] += pull, gradient[p.j] -= pull;
    }
    return sum;
}

// The kernel passes over the tail and the smoothing in a batch whose pairs are all short of both cut-offs,
// and forms them in any other; either way it gives the sums of the forms within rounding. The cut-offs lie
// beyond every pair, with and without the smoothing's shift, then among the pairs.
TEST(PairLoops, BatchesShortOfTheCutoffsKeepTheFormsSums)
{
    struct Case {
        const char* name;
        double vdw, vdw2, farElect, farElect2;
        ElecSmoothing smoothing;
    };
    const Case cases[] = {
        {"no cut-off", Cutoffs::never, Cutoffs::never, Cutoffs::never, Cutoffs::never, {}},
        {"beyond every pair, shifted", 50, 60, 70, 80, {1e-6, 2e-7, 0.03}},
        {"among the pairs", 3.2, 4.1, 3.6, 5.0, {0.02, -0.004, 0.01}},
    };
    for (const Case& c : cases) {
        MmffRecord record(fromSmiles("CC(=O)NC1=CC=CC=C1C(=O)[O-]").displaced(0.15));
        _MMFFprops& ff = record.ff;
        ff.ranges.vdw = c.vdw, ff.ranges.vdw2 = c.vdw2;
        ff.ranges.farElect = c.farElect, ff.ranges.farElect2 = c.farElect2;
        ff.elecSmoothing = c.smoothing;
        const std::span<const Vec3> xyz = record.m.xyz;
        bool beyond = false;
        for (const NbClass nbClass : {NbClass::Touch, NbClass::Near, NbClass::Mid}) {
            const PairList& pairs = ff.pairs.nbPairLists[nbClass];
            std::vector<Vec3> gradient(xyz.size()), expectedGradient(xyz.size());
            const PairEnergy expected = bufferedPairSum(ff, pairs, xyz, expectedGradient);
            // Twice, the second time with the list's constants kept.
            for (int twice = 0; twice < 2; ++twice) {
                std::ranges::fill(gradient, Vec3{});
                const PairEnergy got =
                    EGnb2(pairs, xyz, {.derivatives = Derivatives::Gradient}, gradient, ff);
                const double scale = std::abs(expected.elec) + std::abs(expected.vdw) + 1;
                EXPECT_NEAR(got.elec, expected.elec, 1e-12 * scale) << c.name;
                EXPECT_NEAR(got.vdw, expected.vdw, 1e-12 * scale) << c.name;
                for (std::size_t a = 0; a < xyz.size(); ++a)
                    EXPECT_LT(norm(gradient[a] - expectedGradient[a]),
                              1e-12 * (norm(expectedGradient[a]) + 1))
                        << c.name << " atom " << a;
            }
            for (const AtomPair p : pairs)
                beyond |= !Cutoffs::of(ff).reachesNeither(norm(xyz[p.i] - xyz[p.j]));
        }
        EXPECT_EQ(beyond, c.vdw < 10) << c.name;
    }
}

// A kept list takes each batch as it was at the last evaluation: short of both cut-offs, in one loop that
// measures and evaluates. When the cut-offs then fall among its pairs, or an atom goes to infinity, the batch
// is measured and evaluated again, and gets the numbers of the plain loops.
TEST(PairLoops, ABatchGuessedShortOfTheCutoffsThatIsNotGetsItsNumbers)
{
    MmffRecord record(fromSmiles("CC(=O)NC1=CC=CC=C1C(=O)[O-]").displaced(0.15));
    _MMFFprops& ff = record.ff;
    ff.hessian.hessPairLevel = 7;
    const auto cutOff = [&](double vdw, double vdw2, double farElect, double farElect2) {
        ff.ranges.vdw = vdw, ff.ranges.vdw2 = vdw2, ff.ranges.farElect = farElect,
        ff.ranges.farElect2 = farElect2;
    };
    for (const Derivatives level : {Derivatives::Gradient, Derivatives::Hessian}) {
        cutOff(50, 60, 70, 80);
        for (int twice = 0; twice < 2; ++twice)
            evaluateWith(TermLoops::Batched, record, level, /*keepMap=*/true);
        const std::vector<double> far = expectSameNumbers(record, level, "beyond every pair", true).energy;
        cutOff(3.2, 4.1, 3.6, 5.0);
        const std::vector<double> among = expectSameNumbers(record, level, "among the pairs", true).energy;
        EXPECT_NE(among, far);
        cutOff(50, 60, 70, 80);
        EXPECT_EQ(expectSameNumbers(record, level, "beyond every pair again", true).energy, far);
    }

    cutOff(50, 60, 70, 80);
    const PairList& touching = ff.pairs.nbPairLists[NbClass::Touch];
    ASSERT_FALSE(touching.empty());
    std::vector<Vec3> xyz = record.m.xyz, gradient(xyz.size());
    for (int twice = 0; twice < 2; ++twice)
        EGnb2(touching, xyz, {.derivatives = Derivatives::Gradient}, gradient, ff);
    xyz[touching[0].i].x = std::numeric_limits<double>::infinity();
    const PairEnergy sum = EGnb2(touching, xyz, {.derivatives = Derivatives::Gradient}, gradient, ff);
    EXPECT_TRUE(std::isnan(sum.elec) && std::isnan(sum.vdw)) << sum.elec << ' ' << sum.vdw;
}

// The kernel measures a batch against one bound, which must give the two tests' answer at every distance:
// at each bound and the numbers next to it, at zero, at infinity and at NaN, with bounds equal, apart,
// zero, negative, infinite and NaN. A distance is never negative.
TEST(PairLoops, OneBoundStandsForBothCutoffs)
{
    constexpr double inf = std::numeric_limits<double>::infinity(),
                     nan = std::numeric_limits<double>::quiet_NaN();
    const double bounds[][4] = {
        {Cutoffs::never, Cutoffs::never, Cutoffs::never, Cutoffs::never},
        {8, 9, 9, 10},
        {9, 8, 9, 10},
        {8, 8, 8, 8},
        {8, 9, 7.5, 10},
        {8, 9, 9, 7.5},
        {0, 0, 0, 0},
        {8, 0, 9, 10},
        {8, inf, 9, 10},
        {inf, inf, inf, inf},
        {8, nan, 9, 10},
        {nan, 9, 9, 10},
        {8, 9, nan, 10},
        {8, 9, 9, nan},
        {8, 5e-324, 9, 10},
        {8, -1, 9, 10},
        {8, -inf, 9, 10},
    };
    for (const auto& b : bounds) {
        const Cutoffs cutoffs{.vdw = b[0], .vdw2 = b[1], .farElect = b[2], .farElect2 = b[3]};
        std::vector<double> distances = {0, 5e-324, 1, 7.25, std::numeric_limits<double>::max(), inf, nan};
        for (const double bound : b)
            for (const double toward : {-inf, inf})
                for (const double r : {bound, std::nextafter(bound, toward)})
                    if (r >= 0)
                        distances.push_back(r);
        const double reach = cutoffs.shortReach();
        for (const double r : distances)
            EXPECT_EQ(r <= reach, cutoffs.reachesNeither(r))
                << "r " << r << " bounds " << b[0] << ' ' << b[1] << ' ' << b[2] << ' ' << b[3];
    }
}

// Without a box, an atom sent to infinity gives its pairs NaN energies, as the image formula makes them,
// rather than the zero beyond the cut-offs that an infinite distance would give.
TEST(PairLoops, AnInfiniteCoordinateGivesNaN)
{
    MmffRecord record(fromSmiles("CC(=O)NC1=CC=CC=C1C(=O)[O-]").displaced(0.15));
    const PairList& touching = record.ff.pairs.nbPairLists[NbClass::Touch];
    ASSERT_FALSE(touching.empty());
    std::vector<Vec3> xyz = record.m.xyz;
    xyz[touching[0].i].x = std::numeric_limits<double>::infinity();
    for (const Derivatives level : {Derivatives::None, Derivatives::Gradient}) {
        std::vector<Vec3> gradient(xyz.size());
        const PairEnergy sum = EGnb2(touching, xyz, {.derivatives = level}, gradient, record.ff);
        EXPECT_TRUE(std::isnan(sum.elec) && std::isnan(sum.vdw)) << sum.elec << ' ' << sum.vdw;
    }
}

} // namespace
} // namespace zq::test
