/*
 * Exercises the step that turns a molecule and a force-field code into atom types and energy
 * terms, including what happens when parameters are missing. The tests set options on a record,
 * fill it, and then look at the status, the terms and the captured output. Parameter tables
 * outlive a single record, so some tests release them with freeFmercks() first or build twice to
 * show that one build does not disturb the next. Scratch installations stand in for missing or
 * altered parameter files, and failures that may end the process or need an exit callback run in a
 * child process.
 */
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/force_fields.h>
#include <zqmin/runtime.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

namespace zq::test {
namespace {

using testing::Each;
using testing::ElementsAreArray;
using testing::Field;
using testing::HasSubstr;
using testing::Not;

// The builders' working space lies on the stack up to its inline room and on the heap beyond it; either
// way each element starts at the given value and keeps what is written to it.
TEST(ScratchArray, StartsFilledAndKeepsWritesOnEitherSideOfItsInlineRoom)
{
    // Counts 8 and 9 lie on either side of the inline room of 8, and 0 must give an empty array.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{40}}) {
        ScratchArray<int, 8> items(count, -7);
        ASSERT_EQ(items.size(), count);
        ASSERT_EQ(items.all().size(), count);
        for (std::size_t at = 0; at < count; ++at)
            EXPECT_EQ(items[at], -7) << count << " " << at;
        // All elements are written before any is read back, so two that shared storage would show
        // up.
        for (std::size_t at = 0; at < count; ++at)
            items[at] = static_cast<int>(at * at);
        for (std::size_t at = 0; at < count; ++at)
            EXPECT_EQ(items.all()[at], static_cast<int>(at * at)) << count << " " << at;
    }
    // A count of -1 must be taken as no atoms; converted directly to std::size_t it would become a
    // huge size.
    for (const int atoms : {-1, 0, 256, 257}) {
        AtomMarks marks(atoms);
        ASSERT_EQ(marks.size(), static_cast<std::size_t>(std::max(atoms, 0)));
        EXPECT_TRUE(std::ranges::all_of(marks.all(), [](char mark) { return mark == 0; })) << atoms;
    }
}

TEST(ForceFieldSetup, CodesSelectAFamilyARefusalOrNothing)
{
    // Water has two bonds, hence two stretches wherever terms are built; code 12 adds three bond
    // dipoles. Code 30 succeeds with no terms at all, while 129 and 138 are refused.
    const struct {
        int code;
        Status status;
        std::size_t stretches, dipoles;
    } cases[] = {{0, Status::Ok, 2, 0},  {11, Status::Ok, 2, 0},      {12, Status::Ok, 2, 3},
                 {30, Status::Ok, 0, 0}, {129, Status::Failed, 0, 0}, {138, Status::Failed, 0, 0}};
    for (const auto& c : cases) {
        RecordToFill water(fromSmiles("O"), ForceField{c.code});
        EXPECT_EQ(water.fill(), c.status) << c.code;
        EXPECT_EQ(water.ff.terms.stretches.size(), c.stretches) << c.code;
        EXPECT_EQ(water.ff.polarisation.bondDipoles.size(), c.dipoles) << c.code;
        // An unchanged code shows that no other force field took over, even after a refusal.
        EXPECT_EQ(water.m.jobOpts.ffCode, ForceField{c.code});
        EXPECT_FALSE(water.nonStandard);
    }
}

TEST(ForceFieldSetup, BondDipolesComeFromTheFileWhateverWasBuiltFirst)
{
    const ScratchInstallation installation;
    installation.install("MMFF94",
                         shippedParameters("MMFF94") + "$BEGIN DIPX\n31 70 -1 0.48032081699 0\n$END\n");
    RecordToFill water(fromSmiles("O"));
    ASSERT_EQ(water.fill(), Status::Ok);
    // The plain MMFF94 build above comes first on purpose: the dipole rows must still be found
    // when this force field asks for them later in the same process.
    water.m.jobOpts.ffCode = ForceField::MmffUnbufferedPlus;
    ASSERT_EQ(water.fill(), Status::Ok);
    const auto& dipoles = water.ff.polarisation.bondDipoles;
    EXPECT_EQ(std::tuple(dipoles[0].partner, dipoles[2].partner, dipoles[2].stretch), std::tuple(-1, 0, 1));
    // The file's 0.48032081699 is stored as 0.1, that is, divided by 4.8032081699.
    EXPECT_NEAR(dipoles[2].moment, 0.1, 1e-10);
}

TEST(ForceFieldSetup, OneFourFactorsAreTheForceFieldsUnlessSet)
{
    RecordToFill water(fromSmiles("O"));
    // Zero is a real setting here, not a sign for unset: it must replace the van der Waals factor
    // while the electrostatic one keeps the force field's 0.75.
    water.m.jobOpts.scale14VdwSetting = 0;
    ASSERT_EQ(water.fill(), Status::Ok);
    EXPECT_EQ(std::pair(water.m.scale14Elec, water.m.scale14Vdw), std::pair(0.75, 0.0));
}

TEST(ForceFieldSetup, TheLinearFormHasHarmonicStretchesAndNoCoupling)
{
    RecordToFill ethanol(fromSmiles("CCO"));
    ethanol.m.jobOpts.ffVariant = "LINEAR";
    // The rule has to find the C-O bond in this form too, since a rule without a match fails the
    // build. All eight bonds of ethanol are then counted as harmonic.
    ethanol.addOverride("BOND,X,1,6~9");
    ASSERT_EQ(ethanol.fill(), Status::Ok);
    EXPECT_EQ(ethanol.ff.terms.nHarmonicBonds(), 8);
    EXPECT_THAT(ethanol.ff.terms.bends, Each(AllOf(Field(&Bend::kbaIJK, 0), Field(&Bend::kbaKJI, 0))));
}

TEST(ForceFieldSetup, ATypingOnlyRunBuildsNothingAndSpoilsNoLaterOne)
{
    // With the tables released, the typing-only run is the first to need them, and the full build
    // below has to work with whatever it leaves behind.
    freeFmercks();
    RecordToFill methanol(fromSmiles("OC"));
    methanol.m.runFlags2 = {RunFlag2::TypingOnly, RunFlag2::TypeTable};
    ASSERT_EQ(methanol.fill(), Status::Ok);
    EXPECT_TRUE(methanol.ff.terms.stretches.empty());
    // The values are pairs of type and count: one atom of type 1, three of type 5, one of type 6
    // and one of type 21, which makes methanol's six atoms.
    EXPECT_THAT(propertyValues(methanol.m.propDict, "MM_ATYPE_CNT"),
                ElementsAreArray({1, 1, 5, 3, 6, 1, 21, 1}));

    methanol.m.runFlags2.clear(RunFlag2::TypingOnly);
    ASSERT_EQ(methanol.fill(), Status::Ok);
    // Here the values come in fours: two atom types, a 0 and a count. The first four say that
    // three bonds join types 1 and 5.
    EXPECT_THAT(propertyValues(methanol.m.propDict, "MM_BTYPE_CNT"),
                ElementsAreArray({1, 5, 0, 3, 1, 6, 0, 1, 6, 21, 0, 1}));
}

TEST(ForceFieldSetup, XTypesAreAnnouncedAndNumberedForEachMolecule)
{
    for (const char* smiles : {"C[Se]C", "CB(C)C"}) {
        RecordToFill record(fromSmiles(smiles));
        record.setPrintLevel(2);
        ASSERT_EQ(record.fill(), Status::Ok);
        EXPECT_TRUE(record.nonStandard);
        // Selenium and boron have no type in the file, and each must get the first number after
        // the file's last. If numbering ran on between molecules, the second would be one higher.
        EXPECT_EQ(record.ff.atomTypes[4], lastMerckTypeInFile() + 1);
        EXPECT_GT(lastMerckType(), lastMerckTypeInFile());
        EXPECT_THAT(record.output, HasSubstr("Notice: 1 atoms are not found in current parameter set\n\n"));
    }
}

TEST(ForceFieldSetup, WithoutExtensionsAFailureIsFinal)
{
    RecordToFill water(fromSmiles("O"));
    water.m.runFlags.clear(RunFlag::Extend);
    water.m.runFlags2.setSolvent(Solvent::ExplicitWater);
    EXPECT_EQ(water.fill(), Status::TypingFailed);
    // The whole output is compared, so a notice about trying another force field would fail the
    // test.
    EXPECT_EQ(water.output, "Unknown solvent method 4\nError finding parameters\n");
}

TEST(ForceFieldSetup, AnUnattendedJobEndsWhenMmffFails)
{
    const ScratchInstallation empty;
    const TemporaryDirectory job;
    const ChildResult child = runInChild(
        [] {
            // argv needs writable characters, so the strings own them and stay alive for the whole
            // call.
            std::string program = "zqmin", start = ".";
            char* argv[] = {program.data(), start.data()};
            initZQ6(2, argv, nullptr, nullptr, 1, "Mechanics");
            RecordToFill water(fromSmiles("O"));
            water.m.runFlags.clear(RunFlag::Interactive);
            // The process is expected to end inside this call, so the result is really checked by
            // the exit status of 6 below.
            EXPECT_EQ(fillFF(water.m, water.ff, water.m.xyz, nullptr), Status::Ok);
        },
        job.path());
    EXPECT_EQ(child.exitStatus, 6);
    EXPECT_THAT(child.output, HasSubstr("Unable to find MMFF94 parameter file."));
}

TEST(ForceFieldSetup, InAHostAnMmffFailureIsAnsweredAndNamed)
{
    const struct {
        TestMolecule molecule;
        bool installed;
        Solvent solvent;
        const char* cause;
    } cases[] = {
        {fromSmiles("O"), false, Solvent::None, "Unable to find MMFF94 parameter file."},
        {fromSmiles("O"), true, Solvent::ExplicitWater,
         "MMFF94 has no parameters for EXPLICIT_WATER solvation."},
        {overbondedCarbon(), true, Solvent::None, "Unable to assign MMFF94 atom types."},
    };
    for (const auto& c : cases) {
        const ChildResult child = runInChild([&] {
            // The scratch installation is created just for the case without parameter files and
            // then lasts to the end of the child's work; the other cases use the shipped files.
            std::optional<ScratchInstallation> empty;
            if (!c.installed)
                empty.emplace();
            // The callback prints to the child's standard output, where the parent looks for text
            // such as "[6 Unable to find MMFF94 parameter file.]". The child then carries on and
            // ends with 0.
            ZQSetExitCB([](int status, char* message) { return std::printf("[%d %s]", status, message); }, 1);
            RecordToFill record(c.molecule);
            record.m.runFlags.clear(RunFlag::Interactive);
            record.m.runFlags2.setSolvent(c.solvent);
            EXPECT_EQ(record.fill(), Status::TypingFailed);
            EXPECT_THAT(record.output, Not(HasSubstr("Trying Sybyl")));
            EXPECT_THAT(record.output, HasSubstr(std::string("Reason for exit: ") + c.cause));
        });
        EXPECT_EQ(child.exitStatus, 0) << c.cause << child.output;
        EXPECT_THAT(child.output, HasSubstr(std::string("[6 ") + c.cause + "]"));
    }
}

TEST(ForceFieldSetup, EachFailureGivesWayToTheNextForceField)
{
    const ScratchInstallation empty;
    RecordToFill ethane(fromSmiles("CC"), ForceField::Amber99);
    ASSERT_EQ(ethane.fill(), Status::Ok);
    // With an empty installation the attempts must come in this order. The last notice does not
    // change the force-field code, which stays at Sybyl, and all seven bonds of ethane end up
    // harmonic.
    EXPECT_THAT(ethane.output, testing::ContainsRegex("Trying MMFF94\n.*Trying Sybyl\n.*Trying X\n"));
    EXPECT_EQ(ethane.m.jobOpts.ffCode, ForceField::Sybyl);
    EXPECT_TRUE(ethane.nonStandard);
    EXPECT_EQ(ethane.ff.terms.nHarmonicBonds(), 7);
}

TEST(ForceFieldSetup, AnAmberFallbackNamesTheFieldThatRuns)
{
    // AMBER has no rows for aniline; AMBER99's variant bit then selects MMFF94s, which differs at its
    // nitrogen.
    const TestMolecule aniline = fromSmiles("NC1=CC=CC=C1").displaced(0.1);
    for (const auto& [amber, mmff, shown] :
         {std::array{"AMBER", "MMFF94S", "MMFF94s"}, {"AMBER98", "MMFF94", "MMFF94"}}) {
        const CapturedOutput output;
        Job fallback(aniline, std::string(amber) + " EXTEND SOPT NOSYMTRY");
        const double energy = fallback.runForEnergy();
        EXPECT_THAT(output.text(), HasSubstr(std::string("Trying ") + shown + "\n")) << amber;
        EXPECT_EQ(fallback->ffDisplayName, shown);
        // The fallback must match a job that asked for the MMFF variant directly, not merely print
        // its name. The last check of this test makes sure that the two variants differ for this
        // geometry, as otherwise a mix-up would go unnoticed.
        EXPECT_DOUBLE_EQ(energy, singlePointEnergy(aniline, mmff)) << amber;
    }
    EXPECT_NE(singlePointEnergy(aniline, "MMFF94"), singlePointEnergy(aniline, "MMFF94S"));
}

TEST(ForceFieldSetup, AFallbackKeepsNoTermOfTheFailedAttempt)
{
    std::string amber = shippedParameters("AMBER99");
    const std::size_t angles = amber.find("$BEGIN ANG");
    // Only the heading line is replaced, so the angle rows remain in the file under a name that is
    // not looked up. If the heading were absent, replace() would throw, because find() returns
    // npos.
    amber.replace(angles, amber.find('\n', angles) - angles, "$BEGIN UNUSED");
    const ScratchInstallation installation;
    installation.install("AMBER99", amber);
    installation.install("MMFF94", shippedParameters("MMFF94"));

    RecordToFill ethane(fromSmiles("CC"), ForceField::Amber99);
    ethane.m.runFlags2.set(RunFlag2::Variant);
    ASSERT_EQ(ethane.fill(), Status::Ok);
    EXPECT_EQ(ethane.m.jobOpts.ffCode, ForceField::Mmff);
    // Ethane has seven bonds, all quartic in MMFF94. A harmonic stretch left over from the AMBER99
    // attempt would make the second count nonzero.
    EXPECT_EQ(std::pair(ethane.ff.terms.nQuarticBonds, ethane.ff.terms.nHarmonicBonds()), std::pair(7, 0));
}

TEST(ForceFieldSetupThreads, RecordsAreFilledAtOnceWhileTheTablesAreReleased)
{
    const TestMolecule amide = fromSmiles("NC(=O)C[Se]C");
    // Declared after the molecule, so the threads are joined by their destructors before the
    // molecule they refer to is destroyed. The variant is captured by value because the loop
    // variable changes while they run.
    std::vector<std::jthread> threads;
    for (bool variant : {false, true, false, true})
        threads.emplace_back([&amide, variant] {
            for (int round = 0; round < 5; ++round) {
                RecordToFill record(amide);
                record.ff.runFlags2.set(RunFlag2::Variant, variant);
                ASSERT_EQ(fillFF(record.m, record.ff, record.m.xyz, nullptr), Status::Ok);
                // The two variants have different constants for this term, so a thread that picked
                // up another thread's variant would be caught.
                EXPECT_EQ(record.ff.terms.outOfPlane[0].k, variant ? 0.015 : -0.019);
                // Releasing the tables after each round, while other threads may be in the middle
                // of filling, is the point of the test.
                freeFmercks();
            }
        });
}

} // namespace
} // namespace zq::test
