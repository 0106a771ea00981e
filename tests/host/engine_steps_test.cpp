// The steps of a job on its records, called from C.
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

// C linkage keeps these names unmangled, so the linker cannot notice a changed signature: a new
// parameter or return type on the C side has to be repeated here by hand.
extern "C" int measureGeometryInC();
extern "C" int keepHintsAndContactsInC();
extern "C" int measureAJobsRecordInC();
extern "C" int findRingsAndLigandPointsInC();
extern "C" int summarizeDynamicsInC();
extern "C" int loadAnAtomBlockInC();
extern "C" int refillTheRecordInC();
extern "C" int overrideTheRecordInC();
extern "C" int matchParameterRowsInC();
// A step declared here is not run until a TEST below calls it, so a new one needs both.
extern "C" int listNeighboursInC();

namespace zq::test {
namespace {

TEST(EngineStepsInC, MeasureDistancesAnglesDihedralsAndHarmonics)
{
    // The capture has to be constructed before the call and live until the test ends, or the
    // step's text would mix with the test report.
    const CapturedOutput quiet;
    // The C side folds its checks into one int, where 0 means that they passed; a failure shows
    // that number but not the captured text.
    EXPECT_EQ(measureGeometryInC(), 0);
}

TEST(EngineStepsInC, KeepHintsAndMonitoredPairs)
{
    const CapturedOutput quiet;
    EXPECT_EQ(keepHintsAndContactsInC(), 0);
}

TEST(EngineStepsInC, MeasureTheRecordOfAJob)
{
    const CapturedOutput quiet;
    EXPECT_EQ(measureAJobsRecordInC(), 0);
}

TEST(EngineStepsInC, FindRingsAndLigandPoints)
{
    const CapturedOutput quiet;
    EXPECT_EQ(findRingsAndLigandPointsInC(), 0);
}

TEST(EngineStepsInC, SummarizeDynamics)
{
    const CapturedOutput quiet;
    EXPECT_EQ(summarizeDynamicsInC(), 0);
}

TEST(EngineStepsInC, LoadAnAtomBlock)
{
    const CapturedOutput quiet;
    EXPECT_EQ(loadAnAtomBlockInC(), 0);
}

TEST(EngineStepsInC, RefillTheRecordForEachForceField)
{
    const CapturedOutput quiet;
    EXPECT_EQ(refillTheRecordInC(), 0);
}

TEST(EngineStepsInC, OverrideTheRecordsParameters)
{
    const CapturedOutput quiet;
    EXPECT_EQ(overrideTheRecordInC(), 0);
}

TEST(EngineStepsInC, MatchParameterRowsOfTheFiles)
{
    const CapturedOutput quiet;
    EXPECT_EQ(matchParameterRowsInC(), 0);
}

TEST(EngineStepsInC, ListNeighboursForDynamics)
{
    const CapturedOutput quiet;
    EXPECT_EQ(listNeighboursInC(), 0);
}

} // namespace
} // namespace zq::test
