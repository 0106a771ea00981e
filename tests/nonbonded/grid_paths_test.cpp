/*
 * Checks two ways of summing nonbonded energies over grid cells, a tree and a cut-off grid,
 * against the pair lists, a plain double loop and differences. A LiveRecord runs a single-point
 * job once; the tests then move its copy of the coordinates and evaluate the same force-field
 * record again, with the Reclassify flag where atoms have to be sorted anew. Energies by class are
 * read right after the evaluation they belong to. The last tests cover far-field methods that end
 * the job, one kernel called directly and whole minimizations.
 */
#include "ZQUtils/utils/lapack.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "tests/nonbonded/live_record.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <ranges>
#include <vector>

namespace zq::test {
namespace {

constexpr CalcMode reclassify{Derivatives::Gradient, {CalcFlag::Reclassify}};

CalcMode modeOf(std::uint32_t word)
{
    CalcMode mode;
    mode.word = word;
    return mode;
}

// The solute's atoms follow those already present, whose numbers stay as they were. The molecule
// is taken by value, which leaves the caller's copy unchanged.
TestMolecule withSolute(TestMolecule waters, const char* smiles, Vec3 place)
{
    waters.append(fromSmiles(smiles).translated(place));
    return waters;
}

/// Waters throughout a box of this edge, with two ions between them.
TestMolecule brine(double edge)
{
    const double spacing = edge / 6;
    return withSolute(withSolute(waterBox(6, spacing), "[Na+]", {}), "[Cl-]", {2 * spacing, spacing, 0});
}

TEST(OctTree, TheDirectSumEqualsThePairLists)
{
    const TestMolecule system = withSolute(withSolute(waterBox(5), "COC", {11, 0, 0}), "CCCCCO", {0, 13, 0});
    LiveRecord lists(system, "MMFFUB");
    for (const char* keywords : {"", "GRID_ALPHA=3", "GRID_STEP=2"}) {
        LiveRecord tree(system, std::string("MMFFUB FARMPM=1 ") + keywords);
        EXPECT_NEAR(tree.job.energy(), lists.job.energy(), 1e-9 * std::abs(lists.job.energy())) << keywords;
        EXPECT_LT(largestDifference(tree.gradient(), lists.gradient()), 1e-9) << keywords;

        // A shift of the whole system leaves its energy as it was, so the reference still holds.
        // The atoms may now lie outside the grid the job set up, and the Reclassify flag has them
        // sorted again.
        for (Vec3& atom : tree.xyz)
            atom += {5, -7, 3};
        EXPECT_NEAR(tree.energy(reclassify), lists.job.energy(), 1e-8) << "out of the grid, " << keywords;
    }
}

/// A minimization takes its steps from the Hessian, so the tree's must be the pair lists' for the two paths
/// to reach the same minimum: the same pairs with blocks of their own at each stage level, the same blocks,
/// and the same diagonal blocks for the pairs without.
TEST(OctTree, TheHessianIsThePairListsAtEveryStageLevel)
{
    const TestMolecule system = withSolute(withSolute(waterBox(5), "COC", {11, 0, 0}), "CCCCCO", {0, 13, 0});
    for (int level : {6, 7}) {
        LiveRecord lists(system, "MMFFUB"), tree(system, "MMFFUB FARMPM=1");
        // Blocks and products are compared atom number by atom number, so the tree must have kept
        // the input order: its remap is empty or maps each atom to itself.
        ASSERT_TRUE(tree.job->atomRemap.empty() ||
                    std::ranges::equal(tree.job->atomRemap, std::views::iota(0, tree.ff().nAtoms)));
        ASSERT_GT(lists.ff().pairs.nbPairLists[NbClass::Mid].size(), 0);
        ASSERT_GT(farPairCount(lists.ff()), 0);
        const std::vector<Vec3> direction = randomDirection(system.xyz.size());
        std::vector<Vec3> products[2];
        for (int path = 0; LiveRecord * record : {&lists, &tree}) {
            record->ff().hessian.hessPairLevel = level;
            // The job has already run, so a map it holds may be for another level; it is marked
            // stale before the Hessian evaluation that is to use the new one.
            record->ff().hessian.mapIsStale = true;
            record->gradient({Derivatives::Hessian, {CalcFlag::Reclassify}});
            record->ff().variables = {};
            const int n = 3 * static_cast<int>(direction.size());
            products[path].resize(direction.size());
            // The index moves on inside the call: path is 0 for the pair lists and 1 for the tree,
            // and the resize above still uses the old value.
            calcHD(&n, constFlat(direction).data(), flat(products[path++]).data(), nullptr, nullptr,
                   &record->ff());
        }
        EXPECT_TRUE(
            std::ranges::equal(tree.ff().hessian.hessPairs.keys(), lists.ff().hessian.hessPairs.keys()))
            << "level " << level << ": " << tree.ff().hessian.hessPairs.size() << " blocks on the tree, "
            << lists.ff().hessian.hessPairs.size() << " on the pair lists";
        EXPECT_TRUE(tree.ff().hessian.map.hessPairClass == lists.ff().hessian.map.hessPairClass) << level;
        double largest = 0;
        for (const Vec3& v : products[0])
            largest = std::max(largest, norm(v));
        EXPECT_LT(largestDifference(products[1], products[0]), 1e-12 * largest) << level;
    }
}

TEST(OctTree, CountsEachPairOnceInAPeriodicBox)
{
    // In the second record the grid step equals the box edge, so one cell spans the box. Both runs
    // sum pairs directly; a pair counted twice or lost between cells or images would set the two
    // energies apart.
    LiveRecord fine(brine(32), "FARMPM=1 PBC CUBE=32"),
        oneCell(brine(32), "FARMPM=1 PBC CUBE=32 GRID_STEP=32");
    EXPECT_NEAR(fine.energy(), oneCell.energy(), 1e-8);
}

TEST(OctTree, MultipolesConvergeOnTheDirectSum)
{
    // Each entry of the table gets the same R* and the defaults for the rest, and the change stays
    // in the record. The sums read below therefore belong to these evaluations and not to the
    // job's own.
    const auto coulombOnly = [](LiveRecord& record) {
        std::ranges::fill(record.ff().vdw.pairs, VdwPair{.rStar = 1});
        return record.gradient();
    };
    const struct {
        TestMolecule system;
        const char* keywords;
    } cases[] = {
        {waterBox(5), "GRID_ALPHA=2"},
        {fromSmiles("OCC(O)CC(O)CC(O)CC(O)CC(O)CO"), "GRID_ALPHA=2 GRID_STEP=1"}}; // bonded groups lie far
    for (const auto& [system, keywords] : cases) {
        LiveRecord direct(system, "FARMPM=1"), expanded(system, std::string("FARMPM=3 ") + keywords);
        EXPECT_LT(largestDifference(coulombOnly(direct), coulombOnly(expanded)), 0.005) << keywords;
        EXPECT_NEAR(expanded.sumOf(elecSlot), direct.sumOf(elecSlot), 0.01) << keywords;
        EXPECT_NE(expanded.ff().eval.energy[elecSlot(NbClass::Far)], 0);
    }
}

TEST(OctTree, MethodTwoDropsTheFarClass)
{
    LiveRecord record(waterBox(5), "FARMPM=2");
    EXPECT_NE(record.ff().eval.energy[elecSlot(NbClass::Mid)], 0);
    EXPECT_EQ(record.ff().eval.energy[elecSlot(NbClass::Far)], 0);
}

/// Every pair of one-group molecules, with its own image, switch and shift.
PairEnergy bruteForceSum(const LiveRecord& record)
{
    const _MMFFprops& ff = record.ff();
    const double edge = ff.mol->boxEdges.x, on = ff.ranges.farElect, off = ff.ranges.farElect2;
    const auto& groups = ff.mol->chargeGroups.groups;
    PairEnergy sum;
    for (auto a = groups.begin(); a != groups.end(); ++a) {
        for (auto b = groups.begin(); b != a; ++b) {
            const Vec3 d = centreOf(*a, record.xyz) - centreOf(*b, record.xyz);
            // The image is chosen from the group centres and then used for the atoms of both
            // groups, so a group is moved as a whole. With an edge of 32 and d.x of 20,
            // round(0.625) is 1 and the shift is -32, which leaves -12.
            const Vec3 image =
                ff.runFlags2.boundary() != Boundary::Periodic
                    ? Vec3{}
                    : -edge * Vec3{std::round(d.x / edge), std::round(d.y / edge), std::round(d.z / edge)};
            // The switch depends on the distance of the centres: s is 1 up to on and 0 from off.
            // With 10 and 14, a distance of 12 gives t = 0.5 and s = 1 - 0.125 * 4 = 0.5.
            const double t = std::clamp((norm(d + image) - on) / (off - on), 0.0, 1.0);
            const double s = 1 - t * t * t * (10 - 15 * t + 6 * t * t);
            for (int i = a->first; i <= a->last; ++i) {
                for (int j = b->first; j <= b->last; ++j) {
                    const double r = norm(record.xyz[i] - record.xyz[j] + image);
                    const auto& [rStar, eps, tail] = ff.vdw.ofAtoms(i, j);
                    sum.elec +=
                        s * 332.0716 * ff.partialCharges[i] * ff.partialCharges[j] * (1 / r - 1 / off);
                    sum.vdw += Cutoffs::of(ff).vdwAt<LennardJones18>(r, rStar, eps, tail).e;
                }
            }
        }
    }
    return sum;
}

TEST(CutoffGrid, EqualsABruteForceSumWhereverTheSystemLies)
{
    // With FARELECT=10 the Coulomb interaction ends at 14, so 28 is the tightest of these boxes:
    // exactly twice the reach, where one image of a group is still enough.
    for (int edge : {32, 28, 30}) {
        LiveRecord record(brine(edge), "PBC FARMPM=1 FARELECT=10 CUBE=" + std::to_string(edge));
        const PairEnergy expected = bruteForceSum(record);
        for (Vec3 shift : {Vec3{}, Vec3{3.3, -11.1, 70.7}}) {
            for (Vec3& atom : record.xyz)
                atom += shift;
            // The first call sorts the moved atoms; the sums checked below come from the second,
            // which runs on the classes the first one left.
            record.energy(reclassify);
            record.energy();
            EXPECT_NEAR(record.sumOf(elecSlot), expected.elec, 1e-8 * std::abs(expected.elec)) << edge;
            EXPECT_NEAR(record.sumOf(vdwSlot), expected.vdw, 0.01) << edge;
        }
    }
}

// Cut-offs short enough that groups in contact lie in the switching zone, so a touching pair is cut as any.
TEST(CutoffGrid, TouchingGroupsAreSwitchedAsAllOthers)
{
    LiveRecord record(waterBox(3), "FARMPM=1 CUT_OFF=4 FARELECT=4 FARELECT2=6");
    ASSERT_GT(gridStatistics(record.ff(), NbClass::Touch).pairCount, 0);
    for (Vec3 shift : {Vec3{}, Vec3{0.3, -0.2, 0.1}}) {
        for (std::size_t atom = 0; atom < record.xyz.size(); atom += 3)
            record.xyz[atom] += shift; // the oxygens alone: the touching pairs are not sorted again
        const PairEnergy expected = bruteForceSum(record);
        record.energy();
        EXPECT_NEAR(record.sumOf(elecSlot), expected.elec, 1e-8 * std::abs(expected.elec));
        EXPECT_NEAR(record.sumOf(vdwSlot), expected.vdw, 1e-8 * std::abs(expected.vdw));
    }
}

TEST(CutoffGrid, AMinimumIsWhereAFreshSinglePointSaysItIs)
{
    const CapturedOutput output;
    const std::string keywords = "MMFF94 FARMPM=1 CUT_OFF=6 FARELECT=6 FARELECT2=8";
    Job job(waterBox(3), keywords + " OPT NOSYMTRY POSTSOLVENT=NONE OPTCYCLE=2000");
    ASSERT_EQ(job.run(), 0);
    TestMolecule end = waterBox(3);
    end.xyz.assign(job->xyz.begin(), job->xyz.end());
    LiveRecord fresh(end, keywords);
    EXPECT_NEAR(fresh.energy(), job.energy(), 1e-8);
    double largest = 0;
    // The fresh record sorts its pairs at the final geometry. A minimization that had stopped on
    // outdated classes would leave a gradient here or a different energy above.
    for (Vec3 g : fresh.gradient())
        largest = std::max(largest, norm(g));
    EXPECT_LT(largest, 0.01);
}

TEST(CutoffGrid, WrappingNeverTearsAMolecule)
{
    LiveRecord record(withSolute(fromSmiles("CCCCCC"), "O", {0, 6, 0}), "PBC CUBE=32 FARMPM=1 FARELECT=10");
    const double energy = record.energy();
    // The water starts at y near 6 and moves to about 20, past the half edge of 16, so it is
    // carried to about -12. The hexane is pushed towards the x face at the same time; were one of
    // its atoms wrapped alone, the bonded terms would change the energy.
    for (Vec3& atom : record.xyz)
        atom += {14, 14, 0};
    resortCutGrid2(record.ff(), record.xyz);
    resortGrid2TouchNear(record.ff(), record.xyz, false, nullptr);
    EXPECT_NEAR(record.energy(), energy, 1e-9);
    EXPECT_LT(record.xyz.back().y, 0) << "the water is carried back inside";
}

TEST(CutoffGrid, GradientAndVirialMatchDifferences)
{
    LiveRecord record(withSolute(brine(24), "COC", {16, 0, 0}), "FARMPM=1 FARELECT=10");
    const std::vector<Vec3> direction = randomDirection(record.xyz.size()), start = record.xyz;
    const double slope = dotAll(record.gradient(), direction);
    double virial = 0;
    for (double part : record.ff().eval.pairVirial)
        virial += part;

    EXPECT_NEAR(record.slopeAlong(direction, [&] { return record.energy(); }), slope, 1e-6 * std::abs(slope));
    // The comma runs the evaluation and discards its total, then reads the two sums just filled,
    // so the bonded terms stay out.
    const auto nonbonded = [&] { return record.energy(), record.sumOf(elecSlot) + record.sumOf(vdwSlot); };
    // Moving each atom along its own position scales the system by 1 + t. The slope at t = 0 is
    // then the sum of position times gradient, which is the virial.
    EXPECT_NEAR(record.slopeAlong(start, nonbonded), virial, 1e-6 * std::abs(virial));
}

/// The largest error of the Hessian's product with `direction`, over the first `atoms` atoms.
double hessianError(LiveRecord& record, std::span<const Vec3> direction, int atoms)
{
    record.gradient({Derivatives::Hessian, {CalcFlag::Reclassify}});
    record.ff().variables = {};
    const int n = 3 * static_cast<int>(direction.size());
    std::vector<Vec3> product(direction.size());
    calcHD(&n, constFlat(direction).data(), flat(product).data(), nullptr, nullptr, &record.ff());

    double largest = 0;
    for (int atom = 0; atom < atoms; ++atom) {
        // The change of the gradient along the direction is the Hessian times the direction, of
        // which one atom's three components are taken. Each atom costs two gradient evaluations.
        const Vec3 slope = record.slopeAlong(direction, [&] { return record.gradient()[atom]; });
        largest = std::max(largest, distance(slope, product[atom]));
    }
    return largest;
}

TEST(CutoffGrid, TheHessianIsExactAmongTouchingCells)
{
    LiveRecord record(withSolute(waterBox(2, 3.4), "CO", {6, 0, 0}), "FARMPM=1 FARELECT=14 GRID_STEP=8");
    EXPECT_LT(hessianError(record, randomDirection(record.xyz.size()), record.ff().nAtoms), 1e-5);
    EXPECT_GT(gridStatistics(record.ff(), NbClass::Near).pairCount, 0);
    EXPECT_GT(gridStatistics(record.ff(), NbClass::Touch).pairCount, 0);
}

TEST(CutoffGrid, TheHessianOfASwitchedPairIsExactWithinEachGroup)
{
    for (const char* first : {"[Na+]", "O"}) {
        // The second molecule lies sqrt(81 + 49 + 4) = 11.6 from the ammonium, between 10 and 14,
        // so the switch and its derivatives act on the pair.
        LiveRecord record(withSolute(fromSmiles("[NH4+]"), first, {9, 7, 2}),
                          "FARMPM=1 FARELECT=10 GRID_STEP=13");
        std::vector<Vec3> direction = randomDirection(record.xyz.size());
        // The ammonium is atoms 0 to 4. With the direction zero elsewhere and the error taken over
        // these five, the coupling between the groups drops out and the blocks within one group
        // are tested alone.
        std::fill(direction.begin() + 5, direction.end(), Vec3{});
        EXPECT_LT(hessianError(record, direction, 5), 1e-5) << first;
    }
}

TEST(OctTree, TheHessianIsExactAmongTouchingCells)
{
    LiveRecord record(withSolute(waterBox(2, 3.4), "CO", {6, 0, 0}), "FARMPM=1 GRID_STEP=8");
    EXPECT_LT(hessianError(record, randomDirection(record.xyz.size()), record.ff().nAtoms), 1e-5);
    EXPECT_GT(record.ff().pairs.nbPairLists[NbClass::Touch].size(), 0) << "touching pairs have map blocks";
}

TEST(CutoffGrid, ResortingKeepsTheNearBlocksWithTheirPairs)
{
    LiveRecord record(waterBox(3, 4.5), "FARMPM=1 FARELECT=12 GRID_STEP=12");
    record.gradient({Derivatives::Hessian});
    const auto blocksByPair = [&] {
        std::map<AtomPair, Mat3> blocks;
        const auto& groups = record.job->chargeGroups.groups;
        forEachGridEntry(record.ff(), [&](int a, const auto& entry, std::span<Mat3> own) {
            // A pair of waters has 3 x 3 blocks, stored row by row: k = 5 is atom 1 of group a
            // with atom 2 of the entry's group.
            for (int k = 0; k < 9; ++k) {
                const int i = groups[a].first + k / 3, j = groups[entry.group].first + k % 3;
                blocks[{std::min(i, j), std::max(i, j)}] = own[k];
            }
        });
        return blocks;
    };
    const auto before = blocksByPair();
    for (Vec3& atom : record.xyz)
        atom += {4, 4, 0};
    EXPECT_GT(resortCutGrid2(record.ff(), record.xyz), 0);
    // No evaluation runs between the two collections, so equal blocks mean that they were carried
    // along with their pairs and not computed again.
    resortGrid2TouchNear(record.ff(), record.xyz, true, nullptr);
    EXPECT_TRUE(blocksByPair() == before);
}

TEST(CutoffGrid, ExtrapolationErrsInSecondOrder)
{
    LiveRecord record(brine(32), "PBC CUBE=32 FARMPM=1 FARELECT=10");
    const std::vector<Vec3> direction = randomDirection(record.xyz.size());
    record.gradient(modeOf(0xe05011));
    record.gradient(modeOf(0xe05011));
    const std::vector<Vec3> start = record.xyz;
    const std::vector<Mat3> savedBlocks = record.ff().hessian.farDiagBlocks;

    for (std::uint32_t word : {0x23001, 0x22001}) {
        const auto errorAt = [&](double delta) {
            for (std::size_t atom = 0; atom < start.size(); ++atom)
                record.xyz[atom] = start[atom] + delta * direction[atom];
            const double extrapolated = record.energy(modeOf(word));
            return extrapolated - record.energy({Derivatives::Gradient});
        };
        EXPECT_NEAR(errorAt(0), 0, 1e-9);
        // An error of second order grows by 2 squared = 4 when the displacement doubles; one of
        // first order would give 2.
        EXPECT_NEAR(errorAt(0.002) / errorAt(0.001), 4, 0.2) << word;
    }
    for (int c = 0; c < nbClassCount; ++c)
        EXPECT_EQ(record.ff().eval.energy[expansionSlot(NbClass{c})], 0);

    record.xyz = start;
    record.gradient(modeOf(0xe05011));
    EXPECT_TRUE(record.ff().hessian.farDiagBlocks == savedBlocks) << "saved blocks must not pile up";
}

TEST(CutoffGrid, OtherFarFieldMethodsEndTheJob)
{
    for (auto [method, message] : {std::pair{"FARMPM=2", "farmpm==2 not yet implemented"},
                                   {"FARMPM=3", "Multipole expansion not valid with NB-cuttofs"}}) {
        const CapturedOutput output;
        EXPECT_NE(Job(waterBox(2), std::string("SOPT NOSYMTRY FARELECT=10 ") + method).run(), 0);
        EXPECT_THAT(output.text(), testing::HasSubstr(message));
    }
}

TEST(GroupKernels, TheRepulsiveFormAndItsShares)
{
    LiveRecord record(withSolute(fromSmiles("[Na+]"), "[Cl-]", {3, 0, 0}), "FARMPM=1 FARELECT=10");
    const VdwPair& pair = record.ff().vdw.ofAtoms(0, 1);
    // The ions are set exactly R* apart, where the repulsive form is worth 31/30 of the depth. The
    // list of touching pairs is the one made by the job at 3 A.
    record.xyz[1] = record.xyz[0] + Vec3{pair.rStar, 0, 0};
    const PairList& touching = record.ff().gridWork.get().touchGroupPairs;
    std::vector<AtomShare> shares(2);
    const GroupPairSum sum =
        EGnb12_eg_GroupPairList_noH(touching, record.xyz, {.shares = shares}, record.ff());
    EXPECT_NEAR(sum.vdw, pair.eps * 31 / 30, 1e-12);
    // The charges are +1 and -1 and the pair is well inside 10, so the switch is 1 and only the
    // shift by 1/14 is left to see.
    EXPECT_NEAR(sum.elec, -332.0716 * (1 / pair.rStar - 1 / 14.0), 1e-10);
    EXPECT_DOUBLE_EQ(shares[0].vdw, sum.vdw / 2);
    EXPECT_DOUBLE_EQ(shares[1].elec, sum.elec / 2);
}

TEST(GridPaths, MinimizeToWhereThePairListsDo)
{
    const CapturedOutput output;
    const auto minimum = [](const std::string& keywords) {
        return Job(fromSmiles("CCCCO"), "OPT NOSYMTRY POSTSOLVENT=NONE OPTCYCLE=500 MMFFUB " + keywords)
            .runForEnergy();
    };
    EXPECT_NEAR(minimum("FARMPM=1"), minimum(""), 1e-3);
    // FARELECT=2000 puts the start of the switch far outside the molecule. The shift by 1 / off
    // remains, at most 332 / 2000 = 0.17 for a pair of unit charges, and the wider tolerance
    // leaves room for it.
    EXPECT_NEAR(minimum("FARMPM=1 FARELECT=2000"), minimum(""), 0.05);
}

} // namespace
} // namespace zq::test
