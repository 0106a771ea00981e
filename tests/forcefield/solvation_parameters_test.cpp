/*
 * Checks how filling the MMFF94 record picks a surface solvation row for each atom. The model
 * comes either from the run flags, for the run itself, or from postSolvent, for a closing
 * calculation, and that difference decides whether an atom without a row fails the fill or merely
 * drops the model. Parameter rows are tested through a scratch installation whose file carries
 * rows written by the test.
 */
#include "tests/forcefield/filled_record.hpp"

#include <gmock/gmock.h>

namespace zq::test {
namespace {

using testing::HasSubstr;

std::string withSolvationRows(const std::string& rows)
{
    // Puts a new section in front and leaves the shipped rows under the heading SASA_OLD, so that
    // they do not mix with the given ones. 14 is the length of the heading being replaced.
    std::string text = shippedParameters("MMFF94");
    return text.replace(text.find("$BEGIN SASA_CT"), 14, "$BEGIN SASA_CT\n" + rows + "\n$BEGIN SASA_OLD");
}

TEST(SolvationParameters, EachBuildTakesItsOwnModelInItsOwnUnits)
{
    RecordToFill methane(fromSmiles("C"));
    ASSERT_EQ(methane.fill(), Status::Ok);
    EXPECT_TRUE(methane.ff.solvParams.empty());

    methane.m.jobOpts.postSolvent = Solvent::Sm50r;
    ASSERT_EQ(methane.fill(), Status::Ok);
    EXPECT_DOUBLE_EQ(methane.ff.solvParams[0].sigma, 0.08921);
    EXPECT_DOUBLE_EQ(methane.ff.solvParams[0].sigmaHX, -0.12678);

    // postSolvent still asks for Sm50r, yet the fill takes the model in the run flags. The new
    // sigma, about 0.01195, also shows that nothing of the previous fill is left.
    methane.m.runFlags2.setSolvent(Solvent::SasaFg);
    ASSERT_EQ(methane.fill(), Status::Ok);
    EXPECT_DOUBLE_EQ(methane.ff.solvParams[0].sigma, 5 / 418.4);
}

TEST(SolvationParameters, TheLastMatchingRowWinsAndHydrogensShareACharge)
{
    const ScratchInstallation installation;
    // Nitrogen matches 34 and then -7, where a negative number means an element, but not the row
    // for the label NR, so 1.2 stands. Hydrogen matches -1 and then 36, so 1.5 stands. The -999 in
    // the last column spreads the ion's charge over its four hydrogens: 1 / 4 = 0.25.
    installation.install("MMFF94", withSolvationRows("34 * 1.1 1 0\n-7 * 1.2 1 0\n34 NR 1.3 1 0\n"
                                                     "-1 * 1.4 1 0\n36 * 1.5 1 0 0 0 0 0 0 -999"));
    RecordToFill ammonium(fromSmiles("[NH4+]"));
    ammonium.m.jobOpts.postSolvent = Solvent::Sm50r;
    ammonium.setPrintLevel(1);
    ASSERT_EQ(ammonium.fill(), Status::Ok);
    EXPECT_THAT(ammonium.output, testing::Not(HasSubstr("Unparameterized")));
    const std::vector<SolvationParams>& rows = ammonium.ff.solvParams;
    EXPECT_EQ(std::pair(rows[0].radius, rows[0].charge), std::pair(1.2, 0.0));
    EXPECT_EQ(std::pair(rows[1].radius, rows[1].charge), std::pair(1.5, 0.25));
}

TEST(SolvationParameters, UncoveredAtomsDropTheModelOrRefuseTheRun)
{
    // In a closing calculation the missing silicon row drops the model, unless warnings are
    // ignored; in the run itself the fill fails.
    const struct {
        int level;
        bool closingOnly, ignoreWarnings;
        Status status;
        Solvent postSolventAfter;
        const char* message;
    } cases[] = {
        {0, true, false, Status::Ok, Solvent::None, "  ...Solvation calculation ignored.\n"},
        {0, false, false, Status::Failed, Solvent::None, "  No solvation parameters for Si (atom Si1)\n"},
        {1, true, false, Status::Ok, Solvent::None, "  ...Solvation calculation ignored.\n"},
        {1, true, true, Status::Ok, Solvent::Sm50r, "  ...Will continue setting missing terms to zero.\n"},
        {1, false, false, Status::Failed, Solvent::None, "  [Use the IGNORE_WARN keyword to override]\n"},
    };
    for (const auto& c : cases) {
        RecordToFill silane(fromSmiles("[SiH4]"));
        silane.setPrintLevel(c.level);
        silane.m.runFlags2.set(RunFlag2::IgnoreWarnings, c.ignoreWarnings);
        if (c.closingOnly)
            silane.m.jobOpts.postSolvent = Solvent::Sm50r;
        else
            silane.m.runFlags2.setSolvent(Solvent::Sm50r);
        EXPECT_EQ(silane.fill(), c.status);
        EXPECT_THAT(silane.output, HasSubstr(c.message));
        EXPECT_EQ(silane.m.jobOpts.postSolvent, c.postSolventAfter);
        EXPECT_EQ(silane.m.jobOpts.ffCode, ForceField::Mmff) << "a refusal is no reason to fall back";
        // Even without a row the atom gets a radius, half the rStar of silicon with itself.
        EXPECT_DOUBLE_EQ(silane.ff.solvParams[0].radius, silane.ff.vdw.ofAtoms(0, 0).rStar / 2);
    }
}

} // namespace
} // namespace zq::test
