// The grid kernels from a C host, on the grid of a job's record and on the host's own tables.
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

extern "C" int sumTheNearCellsInC();
extern "C" int walkCellsAgainstCellsInC();
extern "C" int expandTheFarFieldInC();
extern "C" int classifyCellsInC();

namespace zq::test {
namespace {

TEST(GridKernelsInC, SumTheNearPairsOfGroupsAsPlainLoopsDo)
{
    const CapturedOutput quiet;
    EXPECT_EQ(sumTheNearCellsInC(), 0) << quiet.text();
}

TEST(GridKernelsInC, WalkCellsAgainstCellsAndSumDirectPairs)
{
    const CapturedOutput quiet;
    EXPECT_EQ(walkCellsAgainstCellsInC(), 0) << quiet.text();
}

TEST(GridKernelsInC, TurnAHostsExpansionIntoTheFarFieldOfACell)
{
    const CapturedOutput quiet;
    EXPECT_EQ(expandTheFarFieldInC(), 0) << quiet.text();
}

TEST(GridKernelsInC, ClassifyCellsAndFindNearPairsAsCountedByHand)
{
    const CapturedOutput quiet;
    EXPECT_EQ(classifyCellsInC(), 0) << quiet.text();
}

} // namespace
} // namespace zq::test
