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

} // namespace
} // namespace zq::test
