/*
 * Runs checkMmSanity on small molecules set up with keyword text, then looks at the job it leaves
 * behind: defaults filled in, flags changed, constraints sorted, storage sized. Tests that expect
 * success go through checked, which hands the job back for inspection, while those that expect a
 * refusal or a warning call the check themselves and read the captured output. The later tests
 * turn to the search for coinciding atoms, first on bare coordinates and then through whole runs.
 */
#include "mechanics3/keywords/sanity.hpp"

#include "mechanics3/molecule/plausibility.hpp"

#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/random.hpp"

#include <zqmin/records/force_field.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zq::test {
namespace {

// Takes the job by value and returns it, so a test can build, check and keep a job in one
// expression. The status goes to require, so a case meant to be refused must call checkMmSanity
// directly.
Job checked(Job job)
{
    require(checkMmSanity(job.get()), "the sanity check");
    return job;
}

Job checkedMethane(const std::string& keywords)
{
    return checked(Job(fromSmiles("C"), keywords));
}

TEST(Sanity, FillsInWhatWasLeftOpen)
{
    const Job job = checkedMethane("OPT TOLB=0.001 FARELECT=10 PRINTLEV=NORMAL");
    EXPECT_EQ(job->jobOpts.ffCode, ForceField::Mmff);
    EXPECT_TRUE(job->runFlags2.has(RunFlag2::Variant) && job->runFlags.has(RunFlag::Extend));
    // Both tolerances follow from TOLB=0.001: 0.0005 is half of it, and 1.25e-6 is 1.25 times its
    // square.
    EXPECT_DOUBLE_EQ(job->jobOpts.tolG, 0.0005);
    EXPECT_DOUBLE_EQ(job->jobOpts.tolE, 1.25e-6);
    EXPECT_EQ(job->rangeTable.farElect2, 14);
    EXPECT_EQ(job->printLevel, 1);
    EXPECT_EQ(job->maxCycles, 85);

    EXPECT_EQ(checkedMethane("SOPT")->maxCycles, 0);
    EXPECT_EQ(checkedMethane("FARELECT")->rangeTable.farElect2, 9.5);
    // Either end of the electrostatic range can be derived from the other: given 12 as the outer
    // end, the inner one becomes 10.5.
    EXPECT_EQ(checkedMethane("FARELECT2=12")->rangeTable.farElect, 10.5);
    EXPECT_EQ(checkedMethane("MMFF94 PURE")->jobOpts.postSolvent, Solvent::None);
    // The keyword gives just the first of the three steps; the other two must be in place once the
    // check is done.
    EXPECT_EQ(checkedMethane("FFGEN GENSTEPS=0.5")->search.genSteps, (std::array{0.5, 1.0, 2.5}));
    EXPECT_EQ(checkedMethane("CONFANAL HF NOMECHPREOPT")->search.subJobMode, SubJobMode::QuantumOnly);
}

TEST(Sanity, AnNoeThatCannotTakeEffectIsNamed)
{
    const struct {
        const char* keywords;
        bool warned;
    } cases[] = {
        {"MMFF94 OPT", true},
        {"MMFF94 SOPT", true},
        {"MMFF94 OPT CONSTRAIN", false},
        {"MMFF94 OPT IGNORENOE", false},
    };
    for (const auto& c : cases) {
        const TestMolecule chain = fromSmiles("CCCCCC");
        Job hexane(chain, c.keywords);
        // Atoms are numbered from 1 here, hence the + 1 on the indices from heavyAtom, and the
        // zeros fill the two atom places that a distance does not use.
        ASSERT_EQ(setMmCons(hexane.get(), chain.heavyAtom(0) + 1, chain.heavyAtom(5) + 1, 0, 0, 6, 4.0), 0);
        const std::string text = outputOf([&] { checkMmSanity(hexane.get()); });
        // Comparing the search result with the flag also proves that the warning stays away where
        // CONSTRAIN or IGNORENOE is given. The status is not looked at, since only the message
        // matters here.
        EXPECT_EQ(text.find(" WARNING: 1 NOE constraint is ignored: NOEs take effect only with CONSTRAIN") !=
                      std::string::npos,
                  c.warned)
            << c.keywords << text;
    }
}

TEST(Sanity, RefusesWhatCannotRun)
{
    // The rows marked 4 are cutoff ranges out of order: VDW=10, for example, starts beyond the
    // range's end at 9.5. Several limits hold only in context: FARELECT2=12 exceeds half of a 20
    // wide box and is refused with PBC but passes without it, and DYN_TEMP=-300 passes when no
    // dynamics is asked for. An empty message matches any output, so those rows test the status
    // alone.
    const struct {
        const char* keywords;
        int status;
        const char* message;
    } cases[] = {
        {"OPT DEFZERO", 1, "cannot be combined"},
        {"OPT DEFZERO IGNORE_WARN", 0, "continueing"},
        {"NEAR=5", 4, "End of 'touch' region (1.200000 VdW)"},
        {"NEAR=12", 4, "End of 'near' region"},
        {"VDW=10", 4, "[10.000000..9.500000]"},
        {"CUT_OFF=12", 4, "VdW-switching"},
        {"FARELECT2=10", 4, "too close to the VdW"},
        {"FARELECT=12 FARELECT2=11", 4, "charge cuttof"},
        {"SYBYL FARMPM", 0, "Turning MMFF94_UB on"},
        {"AMBER FARMPM FARELECT=8", 1, "9.50000000 is not less than 8.00000000"},
        {"PBC", 1, "no BOX info"},
        {"PBC CUBE=-1", 1, "no BOX info"},
        {"BOX_XYZ=-5,-5,5", 1, "no BOX info"},
        {"PBC CUBE=20 FARELECT2=12", 1, "1/2 the box width (20.000000)"},
        {"CUBE=20 FARELECT2=12", 0, ""},
        {"DYNAMICS DYN_TEMP=-300", 1, "DYN_TEMP=-300 K is below absolute zero"},
        {"DYNAMICS DYN_STEP=-0.001", 1, "DYN_STEP=-0.001 ps must be a positive number"},
        {"DYNAMICS DYN_STEP=X", 1, "DYN_STEP=0 ps"},
        {"DYNAMICS DYN_TEMP=0.5", 0, ""},
        {"DYN_TEMP=-300", 0, ""},
    };
    for (const auto& [keywords, status, message] : cases) {
        const Job job(fromSmiles("C"), keywords);
        // Capturing starts after the keywords are parsed and afresh for each row, so a message can
        // come neither from the parser nor from an earlier row.
        const CapturedOutput output;
        EXPECT_EQ(checkMmSanity(job.get()), status) << keywords;
        EXPECT_TRUE(contains(output.text(), message)) << keywords << " printed " << output.text();
    }
}

TEST(Sanity, ARefusalLeavesTheDefaultForceFieldWhole)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("C"), "PBC CUBE=-1");
    ASSERT_EQ(checkMmSanity(job.get()), 1);
    // The same job is checked again, now with a box size from its properties in place of the
    // unusable edge of -1. The flags tested below are those that the default force field sets, and
    // they must be there even though the first pass ended in a refusal.
    storeScalar(job->propDict, "MM_FINAL_BOX_SIZE", 25);
    ASSERT_EQ(checkMmSanity(job.get()), 0);
    EXPECT_EQ(job->boxEdges.z, 25);
    EXPECT_TRUE(job->runFlags2.has(RunFlag2::Variant) && job->runFlags.has(RunFlag::Extend));
}

TEST(Sanity, SymmetryYieldsWhereItCannotHold)
{
    // Methane has five atoms, so a limit of 4 turns symmetry off, while the limit of 5 in the
    // second list still admits it. That list also shows that 2DFF keeps symmetry with keywords
    // that would otherwise end it.
    for (const char* keywords : {"OPT MAXSYMATOMS=4", "SCONFANAL", "OPT PINHEAVY", "OPT THAW_NON_HS",
                                 "DYNAMIC", "SOLVENT=EXPLICIT_WATER"})
        EXPECT_TRUE(checkedMethane(keywords)->runFlags.has(RunFlag::NoSymmetry)) << keywords;
    for (const char* keywords :
         {"OPT MAXSYMATOMS=5", "OPT CONSTRAIN PARTIAL", "2DFF OPT PINHEAVY MAXSYMATOMS=4"})
        EXPECT_FALSE(checkedMethane(keywords)->runFlags.has(RunFlag::NoSymmetry)) << keywords;

    EXPECT_EQ(checkedMethane("OPT MAXSYMATOMS=4")->runFlags.variant(), OptimizerVariant::Stepped);
    EXPECT_EQ(checkedMethane("OPT MAXSYMATOMS=4 SIMPLE_MIN")->runFlags.variant(), OptimizerVariant::Plain);
}

TEST(Sanity, FreezesAndPins)
{
    const auto frozen = [](const char* keywords) {
        Job job(fromSmiles("C"));
        job.apply(keywords);
        return checked(std::move(job));
    };
    // FREEZE counts atoms from 1 and includes both ends, so 1-3 clears the first three of the five
    // entries.
    EXPECT_EQ(frozen("OPT FREEZE=1-3")->movable, (std::vector{0, 0, 0, 1, 1}));
    // The range runs past the last atom and so covers the whole molecule. With nothing left to
    // move, the optimization is dropped and the atoms are all marked movable again.
    const Job all = frozen("OPT FREEZE=1-9");
    EXPECT_EQ(all->movable, std::vector(5, 1));
    EXPECT_FALSE(all->runFlags.hasAny({RunFlag::Optimize, RunFlag::Frozen}));

    // The check runs twice to show that it can be repeated: methanol has two heavy atoms, and a
    // second pass must not add two more pins.
    const Job pinned = checked(checked(Job(fromSmiles("CO"), "OPT PINHEAVY=0.3")));
    ASSERT_EQ(pinned->pins.size(), 2u);
    EXPECT_EQ(pinned->pins[1].radius, 0.3);
    EXPECT_EQ(distance(pinned->pins[1].anchor, pinned->xyz[pinned->pins[1].atom]), 0);
    EXPECT_TRUE(pinned->runFlags.has(RunFlag::Constrain));
}

TEST(Sanity, SortsOutConstraints)
{
    const TestMolecule ethanol = fromSmiles("CCO");
    const int methylHydrogen = 1, carbon = ethanol.heavyAtom(1), oxygen = ethanol.heavyAtom(2);
    const auto constrained = [&](const char* keywords) {
        Job job(ethanol, keywords);
        // The NOE sits between two ordinary constraints, so moving it to its own list must leave
        // both neighbours in place. That gives a count of 2, against 3 with HONOR_NOES, which
        // keeps it among them.
        job.constrain({0, carbon}, 1.6).constrain({methylHydrogen, oxygen}, 3, ConstraintKind::Noe);
        job.constrain({carbon, oxygen}, 1.5);
        return checked(std::move(job));
    };
    const Job scored = constrained("OPT CONSTRAIN");
    EXPECT_EQ(scored->consCount(), 2);
    ASSERT_EQ(scored->noeList.size(), 1u);
    EXPECT_EQ(scored->noeList[0].noeGroups[0].size(), 2u);

    EXPECT_EQ(constrained("OPT CONSTRAIN HONOR_NOES")->consCount(), 3);
    EXPECT_EQ(constrained("OPT")->consCount(), 0);
    EXPECT_EQ(constrained("SOPT CONSTRAIN")->consCount(), 0);
    EXPECT_EQ(constrained("OPT THAW=1")->runThawSteps, 1);
    EXPECT_EQ(constrained("OPT THAW=2")->runThawSteps, 0);
}

TEST(Sanity, TheCheckpointStoreGrows)
{
    // One checkpoint every 25 of 100 cycles makes 4, each with 42 coordinate values. Checking the
    // same job again with a maximum of 9 must enlarge the store to 9 times 42.
    Job job = checkedMethane("DYNAMIC OPTCYCLE=100 CHECKPOINT=25");
    EXPECT_EQ(job->sharedMem.checkpointCoords.size(), 4u * 42);
    job.apply("MAX_CHECKPOINT=9 TRACK_NB_FROZEN_E");
    ASSERT_EQ(checkMmSanity(job.get()), 0);
    EXPECT_EQ(job->sharedMem.checkpointCoords.size(), 9u * 42);
    EXPECT_EQ(job->sharedMem.checkpointValues.size(), 90u);

    // A huge cycle limit keeps the latest checkpoints in a ring of 256 MiB, not one for each.
    const Job endless = checkedMethane("DYNAMIC OPTCYCLE=2147483647 CHECKPOINT=25");
    // The ring has room for 2^25 values of 8 bytes. Integer division gives 798915 whole
    // checkpoints of 42 values, and the two values left over are not allocated, which is why the
    // size below divides and then multiplies.
    EXPECT_EQ(endless->sharedMem.maxCheckpoints, (1 << 25) / 42);
    EXPECT_EQ(endless->sharedMem.checkpointCoords.size(), (1u << 25) / 42 * 42);
}

TEST(Sanity, NewRangesReachTheForceFieldRecord)
{
    Job job = checkedMethane("");
    job->ff = std::make_unique<_MMFFprops>();
    // A newly made record already agrees with the ranges of a job without keywords, so 0 means
    // nothing was copied. LONGVDW then makes them differ, and the result becomes 1.
    EXPECT_EQ(CompareAndCopyRanges(*job), 0);
    EXPECT_EQ(CompareAndCopyRanges(*job.apply("LONGVDW")), 1);
    EXPECT_EQ(job->ff->ranges.vdw2, 80);
}

/// A dummy, as atom 0, with one bond of each type to an atom of its own.
Job dummyWith(const std::vector<int>& bondTypes, int partner, const char* keywords = "")
{
    TestMolecule atoms;
    // The atoms stand 1.5 apart on a line, so that none coincide and the check gets as far as the
    // dummy.
    for (std::size_t atom = 0; atom <= bondTypes.size(); ++atom)
        atoms.addAtom(atom == 0 ? 0 : partner, {1.5 * static_cast<double>(atom), 0, 0});
    Job job(atoms, keywords);
    for (int atom = 1; int type : bondTypes)
        EXPECT_EQ(job->bondTable.add(0, atom++, BondType{type}), Status::Ok);
    return job;
}

TEST(Sanity, DummiesBecomeWhatTheirBondsSuggest)
{
    // Both the bond types and the partner count: a single bond to carbon gives hydrogen (1), but
    // to iron (26) it gives chlorine (17). Without bonds, or with bonds of type 0 alone, the dummy
    // becomes argon (18). An expected 0 means that no element fits and the atom stays a dummy, in
    // which case no original atomic numbers are kept.
    const struct {
        std::vector<int> bonds;
        int element, partner = 6;
    } cases[] = {{{}, 18},       {{0, 0}, 18},   {{1}, 1},           {{1}, 17, 26},  {{2}, 8},
                 {{5}, 8},       {{3}, 7},       {{4}, 82},          {{1, 1}, 8},    {{2, 2}, 6},
                 {{1, 1, 1}, 7}, {{2, 1, 1}, 6}, {{1, 1, 1, 1}, 40}, {{1, 0, 0}, 0}, {{-100}, 0}};
    for (const auto& [bonds, element, partner] : cases) {
        const Job job = checked(dummyWith(bonds, partner));
        EXPECT_EQ(job->atomicNumbers[0], element) << testing::PrintToString(bonds);
        EXPECT_EQ(job->givenAtomicNumbers.empty(), element == 0);
    }
    const CapturedOutput output;
    EXPECT_EQ(checkMmSanity(dummyWith({1}, 6, "MMFF94 PURE").get()), 1);
    EXPECT_TRUE(contains(output.text(), "(1) not allowed"));
}

TEST(Sanity, FindsAtomsOnOnePointAsABruteForceSearchDoes)
{
    // The fixed seed makes a failing trial repeatable.
    Random random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const int count = 2 + random.below(40);
        std::vector<Vec3> xyz;
        std::vector<int> elements;
        for (int atom = 0; atom < count; ++atom) {
            // Some atoms land next to an earlier one, some of those closer than the limit.
            const bool near = atom > 0 && random.below(8) == 0;
            const Vec3 offset = random.direction() * random.uniform(0, 2 * coincidenceDistance);
            xyz.push_back(near ? xyz[random.below(atom)] + offset : random.point(3));
            // About one atom in ten is a dummy, which the search must pass over however close it
            // lies to another atom.
            elements.push_back(random.below(10) == 0 ? 0 : 6);
        }
        bool expected = false;
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b < count; ++b)
                expected |=
                    elements[a] > 0 && elements[b] > 0 && distance(xyz[a], xyz[b]) < coincidenceDistance;
        // Several pairs may be too close at once, so the brute force settles only whether one
        // exists; the pair returned is then judged by its own distance.
        const std::optional<std::pair<int, int>> found = coincidentAtoms(xyz, elements);
        ASSERT_EQ(found.has_value(), expected) << trial;
        if (found) {
            EXPECT_LT(distance(xyz[found->first], xyz[found->second]), coincidenceDistance);
        }
        // Past a few dozen atoms the search goes through cells; atoms far away change nothing.
        for (int far = 0; far < 70; ++far) {
            xyz.push_back({100.0 + 3 * far, 0, 0});
            elements.push_back(6);
        }
        EXPECT_EQ(coincidentAtoms(xyz, elements), found) << trial;
    }
}

// The third atom is close to both others, which are apart; the one in the lower cell is named.
TEST(Sanity, NamesTheSamePartnerWhateverTheSearch)
{
    // Atom 2 is 0.007 from each of the others, which are 0.014 apart. Both pairs qualify, and (1,
    // 2) is expected because atom 1 has the lower x, although atom 0 comes first in the list.
    std::vector<Vec3> xyz = {{0.0205, 0.005, 0.005}, {0.0065, 0.005, 0.005}, {0.0135, 0.005, 0.005}};
    std::vector<int> elements(3, 6);
    EXPECT_EQ(coincidentAtoms(xyz, elements), std::pair(1, 2));
    for (int far = 0; far < 70; ++far)
        xyz.push_back({100.0 + 3 * far, 0, 0}), elements.push_back(6);
    EXPECT_EQ(coincidentAtoms(xyz, elements), std::pair(1, 2));
}

TEST(Sanity, AtomsFarOutAreToldApartToo)
{
    const std::vector<int> carbons(4, 6);
    // The first two atoms differ by 2e300, whose square overflows a double to infinity, and this
    // must still count as far apart.
    const std::vector<Vec3> apart = {{1e300, 0, 0}, {-1e300, 0, 0}, {1e20, 1e20, 0}, {1e20, -1e20, 0}};
    EXPECT_FALSE(coincidentAtoms(apart, carbons));
    // Neighbouring doubles near 1e20 are thousands apart, so at that distance only atoms with
    // identical coordinates, like the last two, can be close.
    const std::vector<Vec3> together = {{1e300, 0, 0}, {0, 0, 0}, {1e20, 1e20, 0}, {1e20, 1e20, 0}};
    EXPECT_EQ(coincidentAtoms(together, carbons), std::pair(2, 3));
}

TEST(Sanity, NoForceFieldRunsAtomsOnOnePoint)
{
    TestMolecule ethanol = fromSmiles("CCO");
    // Every pair now coincides, and the message must name the first one, counted from 1.
    std::ranges::fill(ethanol.xyz, Vec3{1, 1, 1});
    const CapturedOutput output;
    for (const char* field :
         {"MMFF94", "MMFF94S", "MMFFAQ", "MMFFUB", "SYBYL", "XONLY", "CHARMM", "AMBER", "2DFF"}) {
        Job job(ethanol, std::string(field) + " OPT");
        EXPECT_EQ(job.run(), 1) << field;
        EXPECT_TRUE(contains(output.text(), "ERROR: atoms 1 and 2 lie on one point")) << field;
    }
}

} // namespace
} // namespace zq::test
