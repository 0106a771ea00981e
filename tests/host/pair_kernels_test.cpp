// The non-bonded kernels from a C host, over a job's record with its own pair lists and tables or the host's.
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

extern "C" int evaluatePairKernelsInC();
extern "C" int evaluateGroupKernelsInC();

namespace zq::test {
namespace {

TEST(HostInC, EvaluatesAtomPairsAgainstClosedFormsDifferencesAndTheJob)
{
    const CapturedOutput quiet;
    EXPECT_EQ(evaluatePairKernelsInC(), 0) << quiet.text();
}

TEST(HostInC, EvaluatesGroupPairsAndWholeMoleculesAgainstClosedFormsAndDifferences)
{
    const CapturedOutput quiet;
    EXPECT_EQ(evaluateGroupKernelsInC(), 0) << quiet.text();
}

} // namespace
} // namespace zq::test
