/*
 * Checks the pair lists: the values the kernels give, the smoothing at the cut-offs, the sorting
 * of pairs into classes by distance, the neighbour search and the contact lists. A test typically
 * builds a PairSystem, sets charges, ranges or flags, calls setUp and then evaluates. Atoms moved
 * after setUp leave the lists as they were until an evaluation with Reclassify collects the
 * changes and moveNBpairs applies them. References are closed forms, plain double loops,
 * differences or a second computation by another route.
 */
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"
#include "mechanics3/nonbonded/neighbour_search.hpp"
#include "mechanics3/nonbonded/pair_kernels.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "tests/nonbonded/live_record.hpp"
#include "tests/nonbonded/pair_system.hpp"

#include <gmock/gmock.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace zq::test {
namespace {

using enum ForceField;

// The second atom lies on the x axis, so the x components of its gradient and of its diagonal
// block are the first and second derivatives in r.
TestMolecule twoAtoms(double r)
{
    return {.atomicNumbers = {6, 6}, .xyz = {{}, {r, 0, 0}}};
}

TEST(PairKernels, TwoAtomsGiveTheTextbookValues)
{
    const struct {
        ForceField forceField;
        // MMFF adds a buffer of 0.05 to the distance, 332.0716 / 3.05 = 108.876, where Amber98 has
        // 332.0716 / 3 = 110.691. The pair sits at its R*, so the van der Waals energy is the
        // depth itself, or 29/30 of it for Amber98.
        double coulombAt3, depthAtRStar;
    } cases[] = {{Mmff, 108.875934, 1}, {Amber98, 110.690533, 29.0 / 30}, {Sybyl, 0, 1}};

    for (const auto& c : cases) {
        PairSystem s(twoAtoms(3), c.forceField);
        s.ff.partialCharges = {1, 1};
        s.ff.vdw.set(0, 1, {3, 0.2});
        s.setUp();
        s.evaluate();
        EXPECT_NEAR(s.ff.eval.energy[elecSlot(NbClass::Touch)], c.coulombAt3, 1e-6);
        EXPECT_NEAR(s.ff.eval.energy[vdwSlot(NbClass::Touch)], -0.2 * c.depthAtRStar, 1e-12);
    }
}

// A relative class bound is a multiple of the pair's R*, which the buffered kernel and the plain 6-12 one
// take as 0 beyond VDW2: there a pair always passes a relative up test and never a relative down one. The
// 6-12 kernels with the harder core read R* at every distance. The pair lies 2 A apart, inside 1.2 R*.
TEST(PairKernels, RelativeBoundsTakeRStarAsZeroBeyondVdw2OutsideTheSixTwelveFamily)
{
    const struct {
        ForceField forceField;
        PairKernel* kernel;
        bool readsRStarBeyondVdw2;
    } cases[] = {{Mmff, EGnb2, false}, {Sybyl, EGnb1, false}, {Amber98, EGnbs6_12_se, true}};
    for (const auto& c : cases)
        for (const double vdw2 : {9.5, 1.5}) {
            PairSystem s(twoAtoms(2), c.forceField);
            s.ff.vdw.set(0, 1, {3, 0.2});
            s.setUp();
            s.ff.ranges.vdw2 = vdw2;
            PairList pair;
            pair.add(0, 1);
            std::vector<Vec3> gradient(2);
            // At 2 A, R* counts when VDW2 is 9.5 and is taken as 0 when VDW2 is 1.5, unless the
            // kernel reads it at every distance.
            const bool readsRStar = vdw2 > 2 || c.readsRStarBeyondVdw2;
            // As the touch class tests them, then as the near class.
            for (const bool touch : {true, false})
                for (const Derivatives level : {Derivatives::None, Derivatives::Gradient}) {
                    PairList down, up;
                    // A negative bound is a multiple of R*, and 0 means no test on that side. Here
                    // 1.2 R* is 3.6. If R* is read, the pair at 2 lies inside and moves down from
                    // the near class; if it is taken as 0, the pair lies outside and moves up from
                    // the touch class.
                    const ClassBounds bounds{.lower = touch ? 0 : -1.2,
                                             .upper = touch ? -1.2 : 0,
                                             .downList = &down,
                                             .upList = &up};
                    static_cast<void>(
                        c.kernel(pair, s.m.xyz, {.derivatives = level, .bounds = bounds}, gradient, s.ff));
                    EXPECT_EQ(up.size(), touch && !readsRStar) << code(c.forceField) << " VDW2 " << vdw2;
                    EXPECT_EQ(down.size(), !touch && readsRStar) << code(c.forceField) << " VDW2 " << vdw2;
                }
        }
}

TEST(CutoffSmoothing, CoulombConstantsMatchTheClosedFormAndSurviveAnEmptyRange)
{
    PairSystem s(twoAtoms(3), Amber98);
    seteqsm_ub(s.ff, 10, 12);
    EXPECT_NEAR(s.ff.elecSmoothing.g, 0.00192901235, 1e-11);
    EXPECT_NEAR(s.ff.elecSmoothing.h, -0.2625, 1e-12);
    EXPECT_NEAR(s.ff.elecSmoothing.shift, 0.0906635802, 1e-10);

    // An empty switching range has a width of zero, which must not spoil the constants: what
    // remains is the plain shift by 1/10. The van der Waals range ends at 2, short of the pair at
    // 3, so the energy is the Coulomb term alone.
    s.ff.ranges.farElect = s.ff.ranges.farElect2 = 10;
    s.ff.ranges.vdw = s.ff.ranges.vdw2 = 2;
    s.ff.partialCharges = {1, 1};
    s.setUp();
    EXPECT_NEAR(s.evaluate(), coulombConstant * (1 / 3.0 - 1 / 10.0), 1e-10);
    EXPECT_DOUBLE_EQ(fswitching(1, 2), 0.5);
}

TEST(CutoffSmoothing, EnergyAndTwoDerivativesAreContinuousAtEveryRange)
{
    for (ForceField forceField : {Mmff, Amber98, Sybyl}) {
        // A new system is set up for each distance, so the pair's class is that of the distance
        // itself. The three components carry the energy, its slope and its curvature in r.
        const auto at = [&](double r) {
            PairSystem s(twoAtoms(r), forceField);
            s.ff.ranges = {.far = 20, .farElect = 10, .farElect2 = 12};
            s.setUp();
            const double energy = s.evaluate({Derivatives::Hessian});
            return Vec3{energy, s.gradient()[1].x, s.ff.hessian.diagonal[1][0].x};
        };
        // The van der Waals switching runs from 7 to 9.5 and the Coulomb one from 10 to 12; a jump
        // at either end would show between the two sides.
        for (double range : {7.0, 9.5, 10.0, 12.0})
            EXPECT_LT(distance(at(range - 1e-9), at(range + 1e-9)), 1e-8)
                << code(forceField) << " at " << range;
        EXPECT_NE(at(9).x, 0);
        EXPECT_EQ(at(12.1), Vec3{});
    }
}

/// MMFF's terms, written out; beyond VDW the fitted tail is taken on trust.
double plainPairEnergy(const PairSystem& s, int a, int b, double r)
{
    const auto [rStar, eps, t] = s.ff.vdw.ofAtoms(a, b);
    // At r = R* the buffered form gives 1.12 / 1.12 - 2 = -1 times the depth. Past 7 the fitted
    // polynomial replaces it, and past 9.5 the clipped depth makes it zero.
    const double depth = std::max(9.5 - r, 0.0), rho7 = std::pow(r / rStar, 7);
    const double vdw = r > 7 ? -t[0] * std::pow(depth, 3) * (1 + t[1] * depth * (1 + t[2] * depth))
                             : eps * std::pow(1.07 / (r / rStar + 0.07), 7) * (1.12 / (rho7 + 0.12) - 2);
    return vdw + 332.0716 * s.ff.partialCharges[a] * s.ff.partialCharges[b] / (r + 0.05);
}

void expectThePlainSum(PairSystem& s)
{
    double energy = 0;
    std::vector<Vec3> gradient(s.ff.nAtoms);
    for (int a = 0; a < s.ff.nAtoms; ++a) {
        for (int b = 0; b < a; ++b) {
            const Vec3 d = s.m.xyz[a] - s.m.xyz[b];
            const auto at = [&](double shift) { return plainPairEnergy(s, a, b, norm(d) + shift); };
            // This five-point difference with a step of 1e-4 has an error of fourth order in the
            // step, where a plain central difference has one of second. The pull acts along the
            // line from b to a, with opposite signs on the two atoms.
            const Vec3 pull = (8 * (at(1e-4) - at(-1e-4)) - at(2e-4) + at(-2e-4)) / 12e-4 * normalized(d);
            energy += at(0);
            gradient[a] += pull;
            gradient[b] -= pull;
        }
    }
    EXPECT_NEAR(s.evaluate(), energy, 1e-10 * std::abs(energy));
    const auto found = s.gradient();
    for (int atom = 0; atom < s.ff.nAtoms; ++atom)
        EXPECT_LT(distance(found[atom], gradient[atom]), 1e-8);
}

/// CUT_OFF=3.5 starts the switching at 1.5 A, where water's atoms repel, and the switching then carries the
/// wall's energy out to 3.5 A; a run says so. The reference has no switching within reach of any pair.
TEST(CutoffSmoothing, ARegionThatStartsInsideTheRepulsiveWallIsReported)
{
    const auto vdwOf = [](const LiveRecord& record) { return record.sumOf(vdwSlot); };
    const LiveRecord reference(waterBox(3), "MMFF94 LONGVDW");
    const struct {
        const char* keywords;
        bool warned;
    } cases[] = {{"MMFF94 CUT_OFF=3.5", true},
                 {"MMFF94 VDW=2 VDW2=6", true},
                 {"MMFF94", false},
                 {"MMFF94 CUT_OFF=10", false}};
    for (const auto& c : cases) {
        const LiveRecord record(waterBox(3), c.keywords);
        const bool warned = record.output.text().find("starts inside the") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.keywords;
        // Where it warns, the switched energy is plainly not the energy of the pairs.
        const double error = std::abs(vdwOf(record) - vdwOf(reference));
        EXPECT_EQ(error > 0.5 * std::abs(vdwOf(reference)), c.warned)
            << c.keywords << ": " << vdwOf(record) << " against " << vdwOf(reference);
    }
}

// Fits are kept for the pair parameters that come again; what a later table gets must be what a fit of its
// own gives, whatever was fitted in between: other forms, more ranges than are kept, and more pairs than are
// kept.
TEST(CutoffSmoothing, AKeptTailIsTheTailThatAFitOfItsOwnGives)
{
    // 6 and 40 classes give 21 and 820 pairs. R* depends on a + b alone and the depth takes 13
    // values from 0.02 to 0.14, so in the large table parameters come again: (0, 26) and (13, 13)
    // share both.
    const auto tableOf = [](int classes, double shift) {
        VdwTable table;
        table.resize(classes);
        for (int a = 0; a < classes; ++a)
            for (int b = a; b < classes; ++b)
                table.set(a, b, {2.9 + 0.05 * (a + b) + shift, 0.02 + 0.01 * ((a * 7 + b) % 13)});
        return table;
    };
    // The tails are compared as bit patterns, so a difference in the last digit counts too.
    const auto bitsOf = [](const VdwTable& table) {
        std::vector<std::uint64_t> bits;
        for (const VdwPair& pair : table.pairs)
            for (double t : pair.tail)
                bits.push_back(std::bit_cast<std::uint64_t>(t));
        return bits;
    };
    PairSystem buffered(twoAtoms(3), Mmff), sixTwelve(twoAtoms(3), Charmm);
    // Fitted at a level that prints, a table is fitted afresh; the output is not wanted here.
    const auto freshFit = [&](PairSystem& s, VdwTable table, double inner, double outer) {
        const CapturedOutput output;
        s.ff.printLevel = 3;
        calculate_vdw_smooth(table, s.ff, inner, outer);
        // Set back to 0, so that keptFit, which works on the same system, can use the kept fits.
        s.ff.printLevel = 0;
        return bitsOf(table);
    };
    const auto keptFit = [&](PairSystem& s, VdwTable table, double inner, double outer) {
        calculate_vdw_smooth(table, s.ff, inner, outer);
        return bitsOf(table);
    };
    const VdwTable small = tableOf(6, 0), large = tableOf(40, 0.013);
    // The second round asks again for the tables of the first, with the other form, other ranges
    // and the larger table fitted in between.
    for (int round = 0; round < 2; ++round)
        for (PairSystem* s : {&buffered, &sixTwelve})
            for (auto [inner, outer] : {std::pair{7.0, 9.0}, {6.0, 9.0}, {6.5, 9.5}}) {
                EXPECT_EQ(keptFit(*s, small, inner, outer), freshFit(*s, small, inner, outer)) << round;
                EXPECT_EQ(keptFit(*s, large, inner, outer), freshFit(*s, large, inner, outer)) << round;
            }
    // The two forms have the same parameters and ranges here, so a fit kept for one must not be
    // handed to the other.
    EXPECT_NE(keptFit(buffered, small, 7, 9), keptFit(sixTwelve, small, 7, 9));

    // A kept fit still reports a range that starts inside the repulsive wall.
    for (int round = 0; round < 2; ++round) {
        const CapturedOutput output;
        keptFit(buffered, small, 1.5, 3.5);
        EXPECT_THAT(output.text(), testing::HasSubstr("starts inside the")) << round;
    }
}

TEST(PairClasses, TheSumDoesNotDependOnTheClassesEvenAfterAtomsMove)
{
    for (const RangeTable& ranges : {RangeTable{}, RangeTable{.near = 10, .far = 16}}) {
        const TestMolecule cloud = shakenLattice(60, 5);
        PairSystem s(cloud, Mmff);
        s.ff.ranges = ranges;
        s.setUp();
        ASSERT_GT(farPairCount(s.ff), 100);
        expectThePlainSum(s);

        // Positions are dealt out anew among the atoms, so distances change widely while the lists
        // still hold the old classes.
        s.m.xyz = cloud.shuffled().xyz;
        int rounds = 0;
        // Runs until a round leaves the version as it was. A pair goes one class at a time, from
        // far to middle to near to touching: three rounds that move pairs and a fourth that finds
        // nothing to move make 4.
        for (unsigned seen = 0; seen != s.ff.pairs.version; ++rounds) {
            seen = s.ff.pairs.version;
            s.evaluate({Derivatives::None, {CalcFlag::Reclassify}});
            moveNBpairs(s.ff);
        }
        EXPECT_EQ(rounds, 4) << "far to touching takes three moves";
        expectThePlainSum(s);
    }
}

/// Open space of many cells, for a molecule small enough to be taken whole and for a larger one that the
/// search must cut into cells, open space that one loop covers, and a box.
TEST(PairClasses, EachPairGoesToTheClassOfItsDistance)
{
    struct Case {
        int atoms;
        bool periodic;
        RangeTable ranges;
    };
    for (const auto& [atoms, periodic, ranges] :
         {Case{128, false, {.touch = 0.85, .near = 3.9, .far = 4.6}},
          Case{300, false, {.touch = 0.85, .near = 3.9, .far = 4.6}},
          Case{64, false, {.touch = 1.5, .near = 7, .far = 9}}, Case{64, true, {}}}) {
        PairSystem s(shakenLattice(atoms, 4), Mmff);
        s.ff.ranges = ranges;
        if (periodic) {
            s.ff.runFlags2.setBoundary(Boundary::Periodic);
            s.m.boxEdges = {17, 17, 17};
        }
        // A pair is entered only if both its atoms exist in the case: with 64 atoms, 5-63 is kept
        // and 64-127 is not.
        for (auto [a, b] :
             {std::pair{0, 1}, {0, 4}, {5, 6}, {5, 63}, {62, 63}, {64, 127}, {63, 64}, {250, 257}})
            if (b < atoms)
                s.ff.topology.shortRangePairs.add(a, b);
        s.setUp();

        const PeriodicBox box = PeriodicBox::of(s.ff);
        NeighbourSearch search;
        // The search has to reach as far as the widest class. In the first case the three terms
        // are 3.74, 3.9 and 4.6, so it reaches 4.6.
        search.fill(s.m.xyz, std::max({ranges.touch * 4.4, ranges.near, ranges.far}), box);
        EXPECT_EQ(search.reachesEveryAtom(), atoms == 64) << "the first cases are searched by cells";
        EnumArray<NbClass, std::vector<AtomPair>, 4> expected;
        for (int a = 0; a < s.ff.nAtoms; ++a)
            for (int b = a + 1; b < s.ff.nAtoms; ++b) {
                if (s.ff.topology.shortRangePairs.contains(a, b))
                    continue;
                const double d2 = normSquared(box.nearestImage(s.m.xyz[a] - s.m.xyz[b]));
                const double touch = ranges.touch * s.ff.vdw.ofAtoms(a, b).rStar;
                // The tests run from the innermost class outwards, and a distance equal to a bound
                // belongs to the class outside it. Pairs at or beyond far enter none of the lists
                // compared here.
                if (d2 < ranges.far * ranges.far)
                    expected[d2 < touch * touch               ? NbClass::Touch
                             : d2 < ranges.near * ranges.near ? NbClass::Near
                                                              : NbClass::Mid]
                        .push_back({a, b});
            }
        for (NbClass c : {NbClass::Touch, NbClass::Near, NbClass::Mid}) {
            const PairList& found = s.ff.pairs.nbPairLists[c];
            EXPECT_GT(expected[c].size(), 20u)
                << atoms << " " << periodic << " " << static_cast<int>(c) << " " << expected[c].size();
            EXPECT_EQ(std::vector(found.begin(), found.end()), expected[c])
                << periodic << " " << static_cast<int>(c);
        }
    }
}

TEST(PairClasses, FarPairsAreTrackedAlsoWhenTheyCarryNoEnergy)
{
    PairSystem s(twoAtoms(13), Sybyl);
    s.setUp();
    // The pair starts at 13 as a far one and has no Coulomb energy with Sybyl. If tracking
    // followed the energies, its approach to 11 would go unnoticed.
    s.m.xyz[1].x = 11;
    s.evaluate({Derivatives::None, {CalcFlag::Reclassify}});
    moveNBpairs(s.ff);
    EXPECT_TRUE(s.ff.pairs.nbPairLists[NbClass::Mid].contains(0, 1));
}

/// A small box, whose every atom is in reach of every other, and open space of many cells.
TEST(PairClasses, FarPairsThatComeWithinTheBoundAreFoundInBoxesAndInOpenSpace)
{
    struct Case {
        bool periodic;
        RangeTable ranges;
    };
    for (const auto& [periodic, ranges] : {Case{true, {}}, Case{false, {.near = 3, .far = 4}}}) {
        const TestMolecule cloud = shakenLattice(64, 5);
        PairSystem s(cloud, Sybyl);
        s.ff.ranges = ranges;
        if (periodic) {
            s.ff.runFlags2.setBoundary(Boundary::Periodic);
            s.m.boxEdges = {19, 19, 19};
        }
        s.setUp();
        // Moved after setUp, so that some far pairs now lie close without being in a list.
        s.m.xyz = cloud.displaced(2).xyz;

        // The bound lies inside the far range by the hysteresis, so a pair has to come clearly
        // within before it changes class and does not go back and forth at the edge.
        const double bound = (1 - s.ff.ranges.hysteresis) * s.ff.ranges.far;
        const PeriodicBox box = PeriodicBox::of(s.ff);
        const auto isListed = [&](int a, int b) {
            return s.ff.topology.shortRangePairs.contains(a, b) ||
                   std::ranges::any_of(s.ff.pairs.nbPairLists,
                                       [&](auto& list) { return list.contains(a, b); });
        };
        PairList expected;
        for (int a = 0; a < s.ff.nAtoms; ++a)
            for (int b = a + 1; b < s.ff.nAtoms; ++b)
                if (!isListed(a, b) && norm(box.nearestImage(s.m.xyz[a] - s.m.xyz[b])) < bound)
                    expected.add(a, b);
        ASSERT_GT(expected.size(), 10);

        PairList found;
        EGtrackFar(s.m.xyz, found, s.ff, bound);
        EXPECT_EQ(std::vector(found.begin(), found.end()), std::vector(expected.begin(), expected.end()));
    }
}

TEST(PairClasses, FarPairsOfFrozenAtomsAreSkippedAndNanIsNotHidden)
{
    PairSystem s(twoAtoms(13), Mmff);
    s.ff.runFlags.set(RunFlag::Frozen);
    s.setUp();
    // A pair counts as long as one of its atoms is free; with both frozen the energy has to be
    // exactly zero.
    s.m.movable = {frozenAtom, freeAtom};
    EXPECT_NE(s.evaluate(), 0);
    s.m.movable = {frozenAtom, frozenAtom};
    EXPECT_EQ(s.evaluate(), 0);

    s.m.movable = {freeAtom, freeAtom};
    // The nearest image of an infinite distance is not a number, and less-than tests on it are
    // false. The pair must still reach the sum, so that the failure shows.
    s.m.xyz[1].x = std::numeric_limits<double>::infinity();
    s.ff.runFlags2.setBoundary(Boundary::Periodic);
    s.m.boxEdges = {30, 30, 30};
    s.setUp();
    EXPECT_TRUE(std::isnan(s.evaluate()));
}

/// With frozen atoms the 6-12 kernels pass over the pairs of two of them, in every row of the list and
/// across batches: the sum is that of all pairs less that of the frozen atoms alone. The plain 6-12
/// kernel keeps them.
TEST(PairKernels, FrozenPairsAreLeftOutOfEveryRowByTheSixTwelveKernels)
{
    const TestMolecule cloud = shakenLattice(40, 3.8);
    std::vector<int> frozen;
    // Of the 40 atoms this takes 0, 3, ..., 30 and then 31 to 39, 20 in all: some scattered over
    // the rows and some in one run at the end.
    for (int atom = 0; atom < cloud.atomCount(); ++atom)
        if (atom % 3 == 0 || atom > 30)
            frozen.push_back(atom);
    TestMolecule frozenPart;
    for (int atom : frozen)
        frozenPart.addAtom(6, cloud.xyz[atom]);

    const struct {
        ForceField forceField;
        bool skipsFrozenPairs;
    } cases[] = {{Amber98, true}, {Sybyl, false}};
    for (const auto& c : cases) {
        PairSystem whole(cloud, c.forceField), part(frozenPart, c.forceField);
        for (std::size_t k = 0; k < frozen.size(); ++k) {
            // The part numbers its atoms anew, so atom k takes the class and the charge of
            // frozen[k]; without this its energy would not be that of the frozen pairs.
            part.ff.vdw.vdwClassOfAtom[k] = whole.ff.vdw.vdwClassOfAtom[frozen[k]];
            part.ff.partialCharges[k] = whole.ff.partialCharges[frozen[k]];
        }
        whole.setUp();
        part.setUp();
        const double all = whole.evaluate();
        const std::vector<Vec3> allGradient = whole.gradient();
        const double left = c.skipsFrozenPairs ? part.evaluate() : 0;
        const std::vector<Vec3> leftGradient =
            c.skipsFrozenPairs ? part.gradient() : std::vector<Vec3>(frozen.size());
        ASSERT_NE(part.evaluate(), 0) << code(c.forceField);

        whole.ff.runFlags.set(RunFlag::Frozen);
        for (int atom : frozen)
            whole.m.movable[atom] = frozenAtom;
        EXPECT_NEAR(whole.evaluate(), all - left, 1e-12 * std::abs(all)) << code(c.forceField);
        std::vector<Vec3> expected = allGradient;
        // Only the frozen atoms lose something: a pair with a free atom keeps its pull on both.
        for (std::size_t k = 0; k < frozen.size(); ++k)
            expected[frozen[k]] -= leftGradient[k];
        const std::vector<Vec3> found = whole.gradient();
        for (int atom = 0; atom < cloud.atomCount(); ++atom)
            EXPECT_LT(distance(found[atom], expected[atom]), 1e-12 * (1 + norm(allGradient[atom])))
                << code(c.forceField) << " atom " << atom;
    }
}

TEST(PairClasses, TheSavedFarClassIsExactToSecondOrderForOneMovingAtom)
{
    PairSystem s(shakenLattice(30, 6), Mmff);
    s.setUp();
    s.evaluate({Derivatives::Hessian, {CalcFlag::SaveFar}});
    const auto errorAfter = [&](double shift) {
        // Shifts add up: the first call leaves the atom at 0.02, the second at 0.04. For one
        // moving atom the saved energy, gradient and diagonal block give the far energy to second
        // order, so the error is of third order and doubling the shift multiplies it by 2 cubed =
        // 8.
        s.m.xyz[0].x += shift;
        return std::abs(s.evaluate({Derivatives::Gradient, {CalcFlag::UseSavedFar}}) - s.evaluate());
    };
    const double atOneStep = errorAfter(0.02);
    EXPECT_NEAR(errorAfter(0.02) / atOneStep, 8, 0.2);
}

struct Variant {
    const char* name;
    ForceField forceField;
    bool smoothed = false, periodic = false;
};

// The fixture is itself a PairSystem, so a test uses its members directly. The constructor stops
// short of setUp, which lets a test change the record first and then call it.
struct PairDerivatives : testing::TestWithParam<Variant>, PairSystem {
    PairDerivatives() : PairSystem(shakenLattice(40, 3.8), GetParam().forceField)
    {
        if (GetParam().smoothed)
            ff.ranges.farElect = 7, ff.ranges.farElect2 = 13;
        if (GetParam().periodic) {
            ff.runFlags2.setBoundary(Boundary::Periodic);
            m.boxEdges = {15.5, 16, 27};
        }
        // Pairs 0-1 and 2-6 become 1-4 pairs and 0-4 a short-range one, so the atoms tested below
        // include some with special pairs.
        ff.pairs14().add(0, 1);
        ff.pairs14().add(2, 6);
        ff.topology.shortRangePairs.add(0, 4);
        if (isPolarisable(GetParam().forceField))
            ff.polarisation.polarisability.assign(ff.nAtoms, 1.1);
        if (GetParam().forceField == MmffUnbufferedPlus) {
            ff.polarisation.bondDipoles.resize(ff.nAtoms);
            ff.polarisation.bondDipoles[0] = {.partner = 4, .moment = 0.3};
            ff.polarisation.bondDipoles[1] = {.partner = 5, .moment = -0.2};
        }
    }
};

TEST_P(PairDerivatives, GradientMatchesDifferences)
{
    setUp();
    const auto analytic = gradient();
    for (int atom : {0, 1, 4, 6, 39})
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(slope(atom, axis, [&] { return evaluate(); }), analytic[atom][axis],
                        1e-6 * norm(analytic[atom]));
    EXPECT_EQ(ff.eval.energy[EnergySlot::Polarisation] < 0, isPolarisable(GetParam().forceField));
}

// Neither dipoles' derivatives enter the Hessian or the virial, so those are left out from here on.

TEST_P(PairDerivatives, HessianMatchesDifferences)
{
    ff.polarisation = {};
    ff.hessian.hessPairLevel = 6;
    setUp();
    evaluate({Derivatives::Hessian});
    // A copy, because the gradient evaluations for the differences work on the same record.
    const BlockHessian h = ff.hessian;
    for (int axis = 0; axis < 3; ++axis) {
        const auto column = [&](int atom) { return slope(1, axis, [&] { return gradient()[atom]; }); };
        // The diagonal block is kept in three parts, which must be added to give the whole second
        // derivative of atom 1.
        const Vec3 own = (h.diagonal[1] + h.midDiagBlocks[1] + h.farDiagBlocks[1])[axis];
        EXPECT_LT(distance(column(1), own), 1e-5 * norm(own));
        for (int partner : {0, 2, 9}) {
            const Vec3 coupling = h.offDiagonal[findBlock(h.map, 1, partner)][axis];
            EXPECT_LT(distance(column(partner), coupling), 1e-5 * norm(coupling) + 1e-9);
        }
    }
}

TEST_P(PairDerivatives, VirialIsTheResponseToScaling)
{
    ff.polarisation = {};
    setUp();
    gradient();
    const double virial = std::accumulate(ff.eval.pairVirial.begin(), ff.eval.pairVirial.end(), 0.0);
    // Each call scales what the last one left, box included. The second factor, (1 - 1e-6) / (1 +
    // 1e-6), therefore takes the system from 1 + 1e-6 to 1 - 1e-6 times its first size, and the
    // difference is divided by the span of 2e-6.
    const auto scaledBy = [&](double factor) {
        for (Vec3& position : m.xyz)
            position *= factor;
        m.boxEdges *= factor;
        return evaluate();
    };
    const double larger = scaledBy(1 + 1e-6), smaller = scaledBy((1 - 1e-6) / (1 + 1e-6));
    EXPECT_NEAR((larger - smaller) / 2e-6, virial, 1e-6 * std::abs(virial));
}

INSTANTIATE_TEST_SUITE_P(Forms, PairDerivatives,
                         testing::Values(Variant{"Mmff", Mmff}, Variant{"MmffSmoothed", Mmff, true},
                                         Variant{"MmffPeriodic", Mmff, true, true}, Variant{"Amber", Amber98},
                                         Variant{"AmberPeriodic", Amber98, true, true},
                                         Variant{"Sybyl", Sybyl}, Variant{"Polarisable", Amber99},
                                         Variant{"PolarisablePeriodic", Amber99, true, true},
                                         Variant{"BondDipoles", MmffUnbufferedPlus}),
                         [](const auto& test) { return test.param.name; });

TEST(NeighbourSearch, FindsWhatAPlainLoopFinds)
{
    // A range of 3.5 A divides the large box into cells; one of 12 A leaves every cell beside every other,
    // and so does the small box at either range.
    for (const int side : {5, 2})
        for (const double range : {3.5, 12.0}) {
            const std::vector<Vec3> xyz = waterBox(side).displaced(2).xyz;
            NeighbourSearch search;
            for (const PeriodicBox& box :
                 {PeriodicBox(), PeriodicBox({15.5, 9, 5}), PeriodicBox({0, 13, 0})}) {
                // The same search is filled again for each box, so nothing of the previous fill
                // may survive.
                search.fill(xyz, range, box);
                for (int a = 0; a < std::ssize(xyz); ++a) {
                    std::vector<std::pair<int, double>> expected, found;
                    for (int b = a + 1; b < std::ssize(xyz); ++b)
                        if (const double d2 = normSquared(box.nearestImage(xyz[a] - xyz[b]));
                            d2 < range * range)
                            expected.emplace_back(b, d2);
                    for (const auto& hit : search.above(a))
                        found.emplace_back(hit.atom, hit.distanceSquared);
                    // The hits of an atom have to come in rising order, with numbers above its
                    // own, and their squared distances must be equal to the last bit.
                    ASSERT_EQ(found, expected) << side << " " << range << " " << a;
                }
            }
        }
}

TEST(ContactMonitor, ListsOnlyThePresentCollisionsAndHydrogenBonds)
{
    // Hydrogen 1 is 1.91 from oxygen 2 and 2.2 from oxygen 3, both under 2.3, which makes two
    // collisions. Oxygen 2 lies nearly in line with the O-H bond, whereas oxygen 3 stands at a
    // right angle to it and must not be listed as a hydrogen bond.
    PairSystem s({.atomicNumbers = {8, 1, 8, 8}, .xyz = {{}, {1, 0, 0}, {2.9, 0.2, 0}, {1, 2.2, 0}}}, Mmff);
    s.m.contacts = {.flagCollisions = true,
                    .flagHBonds = true,
                    .collisionDistance = 2.3,
                    .hbondRole = {'A', 'D', 'A', 'A'},
                    .hbondPartner = {-1, 0, -1, -1}};
    s.ff.topology.shortRangePairs.add(0, 1);
    s.setUp();
    // The second pass must replace the lists of the first; if it added to them, there would be
    // four collisions.
    for (int pass = 0; pass < 2; ++pass)
        s.evaluate({Derivatives::None, {CalcFlag::Reclassify}});
    EXPECT_EQ(s.m.contacts.collisionPairs.size(), 2u);
    EXPECT_THAT(s.m.contacts.hbondPairs, testing::ElementsAre(testing::Field(&PairNode::atomB, 2)));
}

} // namespace
} // namespace zq::test
