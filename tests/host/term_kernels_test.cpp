// The term routines from a C host, over terms that the host lays out itself.
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

// Runs each routine of the C host once, one to a test, and expects it to return 0. What a routine
// prints is held by a CapturedOutput, and that text is streamed into the failure message only when
// the status is not 0, so a passing run stays quiet.
extern "C" int evaluateHostTermsInC();
extern "C" int evaluateBoxAndExpansionsInC();
extern "C" int evaluateTheFarClassInC();
extern "C" int fitVanDerWaalsTailsInC();
extern "C" int solvateHostRowsInC();
extern "C" int writeBornRadiiInC();
extern "C" int buildTheRecordsGridInC();

namespace zq::test {
namespace {

TEST(HostInC, EvaluatesItsOwnTermsAgainstClosedFormsAndDifferences)
{
    // The capture is constructed before the call, since text printed earlier than that would not
    // be in quiet.text().
    const CapturedOutput quiet;
    EXPECT_EQ(evaluateHostTermsInC(), 0) << quiet.text();
}

TEST(HostInC, EvaluatesTheWallTheFieldAndTheMultipoleTranslations)
{
    const CapturedOutput quiet;
    EXPECT_EQ(evaluateBoxAndExpansionsInC(), 0) << quiet.text();
}

TEST(HostInC, EvaluatesTheFarClassOnItsOwnCharges)
{
    const CapturedOutput quiet;
    EXPECT_EQ(evaluateTheFarClassInC(), 0) << quiet.text();
}

TEST(HostInC, FitsVanDerWaalsTailsToItsOwnTables)
{
    const CapturedOutput quiet;
    EXPECT_EQ(fitVanDerWaalsTailsInC(), 0) << quiet.text();
}

TEST(HostInC, SolvatesWithItsOwnRows)
{
    const CapturedOutput quiet;
    EXPECT_EQ(solvateHostRowsInC(), 0) << quiet.text();
}

TEST(HostInC, WritesTheBornRadiiIntoItsRows)
{
    const CapturedOutput quiet;
    EXPECT_EQ(writeBornRadiiInC(), 0) << quiet.text();
}

TEST(HostInC, BuildsAndQueriesTheRecordsGrid)
{
    const CapturedOutput quiet;
    EXPECT_EQ(buildTheRecordsGridInC(), 0) << quiet.text();
}

} // namespace
} // namespace zq::test
