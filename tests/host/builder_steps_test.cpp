// The records of the builders and searches, called from C.
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

#include <string>

// C linkage carries no parameter types, so the linker will not notice if these declarations drift
// from the C definitions.
extern "C" int summarizeConformersInC();
extern "C" int printBlockHessianInC(char* printed, int room);
extern "C" int orderByMinimumDegreeInC();
extern "C" int printGeometryTableInC(char* printed, int room);
extern "C" int typeWaterForAmberAndCharmmInC();

namespace zq::test {
namespace {

TEST(BuilderStepsInC, SummarizeTheEnergiesOfAConformerList)
{
    const CapturedOutput quiet;
    EXPECT_EQ(summarizeConformersInC(), 0);
}

TEST(BuilderStepsInC, PrintABlockHessianFromTheHostsArrays)
{
    char expected[2048] = "";
    CapturedOutput output;
    // A nonzero answer ends the test here, before the texts are compared, since `expected` may
    // still be empty.
    ASSERT_EQ(printBlockHessianInC(expected, sizeof expected), 0);
    const std::string text = output.text();
    // the first dump is the sound one; the refusals after it print only their messages
    EXPECT_EQ(text.substr(0, text.find("ERROR")), expected);
    EXPECT_NE(text.find("ERROR: printSparse"), std::string::npos);
}

TEST(BuilderStepsInC, PrintTheGeometryTableFromTheHostsColumns)
{
    char expected[1024] = "";
    CapturedOutput output;
    ASSERT_EQ(printGeometryTableInC(expected, sizeof expected), 0);
    const std::string text = output.text();
    // Without an "ERROR" the whole text is compared. The call at message level 0 comes before the
    // refusals, so anything it printed would also break this equality.
    EXPECT_EQ(text.substr(0, text.find("ERROR")), expected);
}

TEST(BuilderStepsInC, TypeARecordAnewForAmberAndCharmm)
{
    const CapturedOutput quiet;
    // The answer is 1 to 6 for AMBER and 11 to 16 for CHARMM; 13 means that the CHARMM typer
    // failed.
    EXPECT_EQ(typeWaterForAmberAndCharmmInC(), 0);
}

TEST(BuilderStepsInC, OrderAGraphStepByStepWithTheLeastFill)
{
    const CapturedOutput quiet;
    EXPECT_EQ(orderByMinimumDegreeInC(), 0);
}

} // namespace
} // namespace zq::test
