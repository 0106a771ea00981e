// Minimizing the edge of a periodic box.
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/optimize/box_minimizer.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zq::test {
namespace {

TEST(BoxMinimizer, EveryMethodSolvesTheTestFunction)
{
    for (int mode : {10, 11, 12, 13, 20}) {
        Job job(fromSmiles("O"), "PRINTLEV=2");
        const std::string text =
            outputOf([&] { EXPECT_EQ(doPBCminWrapper(*job, mode), Status::Ok) << mode; });
        EXPECT_EQ(text.find("Warning Bad xMode") != std::string::npos, mode == 20);
    }
}

TEST(BoxMinimizer, ALooseBoxOfWaterShrinks)
{
    const CapturedOutput quiet;
    EXPECT_EQ(Job(waterBox(2), "MMFF94 OPT PBC_CUBE").run(), 1); // no box

    Job job(waterBox(2, 3.6), "MMFF94 OPT NOSYMTRY PBC CUBE=7.2 PBC_CUBE PRINTLEV=6");
    EXPECT_EQ(job.run(), 0);
    EXPECT_LT(job->boxEdges.x, 7.2);
    EXPECT_NEAR(propertyNumber(job->propDict, "MM_FINAL_BOX_SIZE").value(), job->boxEdges.x, 1e-4);
}

} // namespace
} // namespace zq::test
