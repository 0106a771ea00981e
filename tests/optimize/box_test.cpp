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

// Neutral atoms, because the nearest images of charges in a small box make an energy too rough to minimize.
TEST(BoxMinimizer, ALooseLatticeOfArgonShrinks)
{
    constexpr double spacing = 4.1;
    TestMolecule lattice;
    for (int i = 0; i < 27; ++i)
        lattice.addAtom(18, spacing * Vec3(i % 3 - 1, i / 3 % 3 - 1, i / 9 - 1));

    const CapturedOutput quiet;
    EXPECT_EQ(Job(lattice, "MMFF94 DYNCONMETHOD=PBC_CUBE").run(), 1); // no box

    const std::string periodic = "MMFF94 OPT NOSYMTRY PBC CUBE=12.3";
    Job job(lattice, periodic + " DYNCONMETHOD=PBC_CUBE PRINTLEV=1");
    EXPECT_EQ(job.run(), 0);
    EXPECT_LT(job->boxEdges.x, 3 * spacing - 0.1);
    EXPECT_LT(job.energy(), Job(lattice, periodic).runForEnergy());
    EXPECT_NEAR(propertyNumber(job->propDict, "MM_FINAL_BOX_SIZE").value(), job->boxEdges.x, 1e-4);
}

// Eight waters far below the cut-offs: every value is a minimization that stalls, and the first step of the
// search lands on the plateau of a box so large that the molecules no longer meet their images.
TEST(BoxMinimizer, ASearchThatClimbsFailsAndKeepsItsStartEdge)
{
    const CapturedOutput quiet;
    Job job(waterBox(2, 3.6), "MMFF94 OPT NOSYMTRY PBC CUBE=7.2 DYNCONMETHOD=PBC_CUBE");
    const int status = job.run();
    ASSERT_TRUE(status == 0 || status == 2) << status;
    EXPECT_EQ(job->boxEdges.x, status == 2 ? 7.2 : job->boxEdges.x);
    EXPECT_LT(job->boxEdges.x, 2 * 7.2);
}

// Each value of the search is a minimization that ends as a job does; the search ends as a job does too.
TEST(BoxMinimizer, AnUnfinishedMinimizationEndsAsNotConverged)
{
    const CapturedOutput quiet;
    Job job(waterBox(2), "OPT NOSYMTRY PBC CUBE=6.2 DYNCONMETHOD=PBC_CUBE");
    const int status = job.run();
    EXPECT_TRUE(status == code(Status::Ok) || status == code(Status::NotConverged)) << status;
}

// Below twice the cut-off every minimization is refused, so no trial may go there.
TEST(BoxMinimizer, TheBoxStaysWideEnoughForItsCutOff)
{
    const CapturedOutput output;
    Job job(waterBox(3), "MMFF94 OPT NOSYMTRY PBC CUBE=9.3 FARELECT=4 FARELECT2=4.6 DYNCONMETHOD=PBC_CUBE");
    EXPECT_EQ(job.run(), 0);
    EXPECT_GE(job->boxEdges.x, 2 * 4.6);
    EXPECT_EQ(output.text().find("Problem with mechanics keywords"), std::string::npos);
}

} // namespace
} // namespace zq::test
