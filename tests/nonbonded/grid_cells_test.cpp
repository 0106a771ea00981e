/*
 * Checks the cell grid behind the nonbonded sums, from sorting atoms into cells to the multipole
 * expansions. setupSortGrid places the atoms and builds the levels; cell classes by distance then
 * become steps from a cell to its partners, and each pair of cells must be met once. Distant
 * groups are summed through expansions, compared here with the direct pair sum.
 */
#include "mechanics3/nonbonded/grid/cell_classes.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "tests/nonbonded/pair_system.hpp"
#include "tests/support/captured_output.hpp"

#include <gmock/gmock.h>

#include <limits>
#include <map>

namespace zq::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

SortGrid gridOver(std::span<const Vec3> xyz, std::optional<double> periodicEdge = {})
{
    std::optional<GridBounds> bounds;
    // A periodic box is centred on the origin; without an edge the bounds stay unset and the grid
    // is fitted to the atoms.
    if (const double half = periodicEdge.value_or(0) / 2; periodicEdge)
        bounds = {{-half, -half, -half}, {half, half, half}};
    SortGrid grid;
    EXPECT_EQ(setupSortGrid(grid, {}, xyz, 4, bounds, true, periodicEdge.has_value()), Status::Ok);
    return grid;
}

TEST(SortGrid, LaysOutCellsAndLevels)
{
    const Vec3 rod[] = {{}, {30, 0, 0}};
    EXPECT_EQ(gridOver(rod).cells, (CellPlace{11, 3, 3}));
    EXPECT_EQ(gridOver(rod, 3.0).cells, (CellPlace{1, 1, 1}));

    const SortGrid box = gridOver(rod, 20.0);
    std::vector<int> widths;
    for (const OctLevel& level : box.levels)
        widths.push_back(level.cells[0]);
    // An edge of 20 gives 5 cells of width 4, and each coarser level halves the count, rounding
    // up: 5, 3, 2, 1.
    EXPECT_THAT(widths, testing::ElementsAre(1, 2, 3, 5));
    // In a box from -10 to 10, x = 30 wraps round to the lower face and so to cell 0, while y = 0
    // is 10 from the face, which is cell 2.
    EXPECT_EQ(box.placeOf(box.entryCell[1]), (CellPlace{0, 2, 2})) << "an entry outside is wrapped";
    EXPECT_EQ(checkOctExtremes(box), 1);
}

TEST(SortGrid, RowEndsTouchOnlyAcrossAPeriodicFace)
{
    const Vec3 atom[] = {{}};
    SortGrid grid = gridOver(atom, 20.0);
    // In a grid of 5 by 5 by 5, cell 31 is 25 + 5 + 1, one step along each axis from cell 0. Cells
    // 4 and 5 have adjacent numbers but are the end of one row and the start of the next, so they
    // touch only through the periodic face.
    EXPECT_TRUE(nearCells(grid, 0, 31));
    EXPECT_FALSE(nearCells(grid, 0, 2));
    EXPECT_TRUE(nearCells(grid, 4, 5));
    grid.periodic = false;
    EXPECT_FALSE(nearCells(grid, 4, 5));
}

TEST(SortGrid, RefusesStrayAtoms)
{
    const CapturedOutput output;
    for (double x : {1e12, 1e5, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const Vec3 xyz[] = {{}, {x, 0, 0}};
        SortGrid grid;
        EXPECT_EQ(setupSortGrid(grid, {}, xyz, 4, {}, true, false), Status::OutOfMemory) << x;
        // A refused grid is left without cells, whether the stray coordinate is merely far away,
        // infinite or not a number.
        EXPECT_EQ(grid.cellCount(), 0);
    }
    EXPECT_THAT(output.text(), HasSubstr("Too many levels"));
}

TEST(CellClasses, FollowTheRanges)
{
    CellClasses classes;
    const std::string text = outputOf([&] { genNearRange(classes, 4, 9.5, 12, 16, 3); });
    EXPECT_THAT(classes.withVdw,
                testing::IsSupersetOf({CellPlace{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-1, -1, 2}}));
    // A step and its opposite meet the same pairs of cells, so only one of the two is kept.
    EXPECT_THAT(classes.withVdw, Not(Contains(CellPlace{0, -2, 0})));
    EXPECT_THAT(classes.unswitched, Contains(CellPlace{4, 0, 0}));
    EXPECT_THAT(classes.switched, Not(Contains(CellPlace{5, 0, 0})));
    // For cells 2 apart along x, the nearest points are (2 - 1) * 4 = 4 apart, the centres 8, and
    // the farthest corners sqrt(12² + 4² + 4²) = 13.2665. Likewise cell 5 begins at 16, the outer
    // range, and is left out.
    EXPECT_THAT(text, HasSubstr("cell: [2,0,0]  4.00000 ...  8.00000 ... 13.26650 a\n"));
}

TEST(CellClasses, EveryPairOfCellsInASmallPeriodicBoxIsMetOnce)
{
    CellClasses classes;
    // The range of 100 far exceeds the largest box, 24 wide, so many steps wrap onto the same cell
    // and the stencil must keep just one of them.
    genNearRange(classes, 4, 100, 100, 24, 0);
    const Vec3 atom[] = {{}};
    for (int n = 1; n <= 6; ++n) {
        const SortGrid grid = gridOver(atom, 4.0 * n);
        std::vector<CellStep> steps = StencilMaker(grid).stepsFor(classes.withVdw);
        // Adjacent cells come from the grid's own near steps, so both sets are needed to cover all
        // pairs.
        steps.insert(steps.end(), grid.nearSteps.begin(), grid.nearSteps.end());
        std::map<std::pair<int, int>, int> meetings;
        for (int cell = 0; cell < grid.cellCount(); ++cell)
            for (const CellStep& step : steps)
                if (const int other = grid.partnerOf(grid.placeOf(cell), step); other != noCell)
                    ++meetings[std::minmax(cell, other)];
        EXPECT_THAT(meetings, testing::Each(testing::Pair(testing::_, 1))) << n;
        // For n = 2 there are 8 cells and 8 * 7 / 2 = 28 pairs; the count also shows that no pair
        // is missing.
        EXPECT_EQ(std::ssize(meetings), grid.cellCount() * (grid.cellCount() - 1) / 2) << n;
    }
}

TEST(CellClasses, ResortingFindsThePairsThatCameAndWent)
{
    PairSystem s({.atomicNumbers = {6, 6, 6, 6}, .xyz = {{}, {1, 0, 0}, {2, 0, 0}, {30, 0, 0}}},
                 ForceField::Mmff);
    // The pair 0-1 is left to the short-range list, so it must not be reported as entered although
    // the atoms are close. Atom 3 is out of reach, so 0-3 leaves, and 1-2 is new.
    s.ff.topology.shortRangePairs.add(0, 1);
    PairList old, left, entered;
    old.add(0, 2);
    old.add(0, 3);
    EXPECT_EQ(resortGridPairs(4, old, left, entered, gridOver(s.m.xyz), s.ff), 2);
    EXPECT_TRUE(left.size() == 1 && left.contains(0, 3));
    EXPECT_TRUE(entered.size() == 1 && entered.contains(1, 2));
}

TEST(Multipoles, HarmonicsAndTheirTranslation)
{
    Expansion about, moved, direct;
    fillM(about, 0.3, -0.4, 0.5);
    // The (1, 1) term is -(x - iy) / sqrt(2), hence the +0.4 for y = -0.4. The (2, 0) term is 1.5
    // z² - 0.5 r², with r² = 0.09 + 0.16 + 0.25 = 0.5.
    EXPECT_NEAR(std::abs(about(1, 1) + std::complex(0.3, 0.4) / std::sqrt(2.0)), 0, 1e-15);
    EXPECT_NEAR(about(2, 0).real(), 1.5 * 0.25 - 0.5 * 0.5, 1e-15);

    M2M(about, moved, {1, 0.2, -0.1});
    // Moving the centre by (1, 0.2, -0.1) leaves the point at (0.3 - 1, -0.4 - 0.2, 0.5 + 0.1), so
    // both routes must give the same terms.
    fillM(direct, -0.7, -0.6, 0.6);
    for (int k = 0; k < Expansion::size; ++k)
        EXPECT_NEAR(std::abs(moved.terms[k] - direct.terms[k]), 0, 1e-13) << k;
    EXPECT_EQ(outputOf([&] { M2L(about, moved, {}); }), "DEBUG: WARNING!! R=0 in M2L\n");
}

// One target atom lies at the centre of the expansion and one on its axis.
TEST(Multipoles, ALocalExpansionAgreesWithTheDirectSum)
{
    PairSystem s({.atomicNumbers = {6, 6, 6, 6, 6},
                  .xyz = {{}, {0, 0, 0.7}, {0.5, 0.4, 0.1}, {14, 9, 8}, {14.5, 9.6, 8.2}}},
                 ForceField::Mmff);
    SortGrid grid = gridOver(s.m.xyz);
    generateMultipoles(grid, s.m.xyz, s.ff.partialCharges);
    const OctNode& source = grid.levels.back().nodes[grid.entryCell[3]];
    Expansion local;
    // The local expansion is about the origin, so the vector from the source's centre to it is the
    // negative of that centre. The multipoles must have been generated before this.
    M2L(source.multipole, local, -source.expCentre);

    std::vector<Vec3> gradient(5), directGradient(5);
    std::vector<Mat3> blocks(5), directBlocks(5);
    const int head = grid.cellHead[grid.entryCell[0]], others[] = {grid.cellHead[grid.entryCell[3]], noEntry};
    const double energy =
        L2P(grid, head, {}, local, s.m.xyz, s.ff.partialCharges,
            {.derivatives = Derivatives::Hessian, .gradient = gradient, .diagonal = blocks});
    const GroupPairSum direct = P2P(
        grid, head, others, {}, s.m.xyz,
        {.derivatives = Derivatives::Hessian, .gradient = directGradient, .diagonal = directBlocks}, s.ff);

    // Three targets times two sources make 6 pairs; pairs within the target group are not counted.
    EXPECT_EQ(direct.pairCount, 6);
    EXPECT_NEAR(energy, direct.elec, 1e-8);
    // Only the three target atoms are compared, since the local expansion gives the sources no
    // derivatives. The tolerance widens with each derivative.
    for (int atom = 0; atom < 3; ++atom) {
        EXPECT_NEAR(distance(gradient[atom], directGradient[atom]), 0, 1e-7);
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(distance(blocks[atom][row], directBlocks[atom][row]), 0, 1e-6);
    }
}

} // namespace
} // namespace zq::test
