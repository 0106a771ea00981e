/*
 * Checks the CHARMM force field from its parameter file to whole runs. Most tests fill a
 * CharmmRecord directly and read the resulting terms and captured messages, while the last two
 * send a Job through a single point, an optimisation or dynamics. The parser test puts its own
 * file in a scratch installation for each case, so the order install, release, fill matters there.
 */
#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/job.hpp"

#include <zqmin/dynamics.h>

#include <gmock/gmock.h>

#include <cmath>

namespace zq::test {
namespace {

using testing::HasSubstr;

/// Without extensions, so that nothing falls back.
struct CharmmRecord : RecordToFill {
    explicit CharmmRecord(const char* smiles) : RecordToFill(fromSmiles(smiles), ForceField::Charmm)
    {
        m.runFlags.clear(RunFlag::Extend);
    }
};

TEST(Charmm, WaterHasThePublishedSpringsAndWells)
{
    CharmmRecord water("O");
    ASSERT_EQ(water.fill(), Status::Ok);
    const Stretch& bond = water.ff.terms.stretches[0];
    EXPECT_EQ(std::pair(water.ff.terms.nQuarticBonds, bond.r0), std::pair(2, 0.9572));
    // The constant is stored scaled: the published 450 becomes k = 900 / 143.9325, about 6.253.
    EXPECT_NEAR(143.9325 / 2 * bond.k, 450, 1e-9);
    EXPECT_DOUBLE_EQ(water.ff.vdw.ofAtoms(0, 1).rStar, 1.7682 + 0.2245);
    EXPECT_DOUBLE_EQ(water.ff.vdw.ofAtoms(0, 1).eps, std::sqrt(0.1521 * 0.046));
}

TEST(Charmm, LipidGroupsBuild)
{
    for (const char* smiles : {"CC=CCC(=O)OCCOP(=O)([O-])OCC[N+](C)(C)C", "CCOS(=O)(=O)[O-].[Na+]"}) {
        CharmmRecord record(smiles);
        EXPECT_EQ(record.fill(), Status::Ok) << smiles << record.output;
    }
}

TEST(Charmm, SectionsEndWhereTheFileSays)
{
    // An empty message marks a file that must load. The first row of a pair wins in either
    // direction, so HT OT with 3 does not replace OT HT with 2. A blank line ends the bonds;
    // without it ANGLES is read as a bond row.
    const char* const cases[][2] = {
        {"bonds\nOT HT 1 2\n ! remark\nHT OT 1 3\n\nANGLES\nHT OT HT 55 104\nNONBONDED\nCUTNB 14\nOT 0 -1 2\n",
         ""},
        {"BONDS\nOT HT 1 2\n$EXTEND\nrubbish\n", ""},
        {"BONDS\nOT HT 1 2\nANGLES\n", "Couldn't parse line in BOND section.\n>> ANGLES"},
        {"BONDS\nOT OT 1 2\n", "WARNING: no parameters for bond 'HT'-'OT'\n"},
        {"NONBONDED\nOT 0 -1\n", "cannot parse template in VDW section"},
        {"NONBONDED\nCA 0 -1 2\n", "Bad type name 'CA'"},
    };
    for (const auto& [text, message] : cases) {
        const ScratchInstallation installation;
        installation.install("CHARMM", text);
        // Released after the install and before the fill, so that tables kept from an earlier case
        // cannot answer for this file.
        freeCharmm2();
        CharmmRecord water("O");
        const bool sound = *message == '\0';
        ASSERT_EQ(water.fill(), sound ? Status::Ok : Status::TypingFailed) << text;
        EXPECT_THAT(water.output, HasSubstr(message));
        EXPECT_TRUE(!sound || water.ff.terms.stretches[0].r0 == 2) << text;
    }
}

TEST(Charmm, TheEndsOfAnAngleFeelNoVanDerWaals)
{
    // Water has no pair beyond its angle, and no charges here: its energy is that of its two bonds.
    for (const TestMolecule& water : {fromSmiles("O"), fromSmiles("O").displaced(0.3)}) {
        Job job(water, "CHARMM NOEXTEND SOPT NOSYMTRY");
        ASSERT_EQ(job.run(), 0);
        const auto& energy = job->ff->eval.energy;
        EXPECT_GT(energy[EnergySlot::Stretch], 0);
        EXPECT_DOUBLE_EQ(energy[EnergySlot::Total], energy[EnergySlot::Stretch]);
    }
}

TEST(Charmm, RefusesToMoveAtomsThatNoAngleHolds)
{
    for (const bool dynamics : {false, true}) {
        const std::string keywords = dynamics ? "CHARMM DYNAMICS NVT SIM_TIME=0.02" : "CHARMM OPT";
        const CapturedOutput output;
        Job job(fromSmiles("CC"), keywords);
        EXPECT_NE(dynamics ? doDynamics(job.get()) : job.run(), 0) << keywords;
        EXPECT_THAT(output.text(), HasSubstr("ERROR: CHARMM has no angle terms")) << keywords;
        const TestMolecule& drawn = fromSmiles("CC");
        // Atoms 0 and 4 are the two carbons. Their distance shows that the refusal came before any
        // step changed the geometry.
        EXPECT_NEAR(distance(job.xyz()[0], job.xyz()[4]), distance(drawn.xyz[0], drawn.xyz[4]), 1e-9);
    }
    // A single point moves nothing, so the same molecule is accepted.
    Job ethane(fromSmiles("CC"), "CHARMM SOPT");
    EXPECT_EQ(ethane.run(), 0);
}

} // namespace
} // namespace zq::test
