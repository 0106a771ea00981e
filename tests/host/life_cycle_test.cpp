/*
 * Checks how a molecule record is created, given keywords, checked and freed through the host's C
 * functions. Most tests go through `create`, which frees the record on leaving scope, and then
 * compare its fields with what the keywords, the built-in words or the environment should have
 * produced. Some of the state lies outside the record, in the serial counter, the thread text and
 * the environment, so the order of calls within a test matters.
 */
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zq::test {
namespace {

using testing::HasSubstr;

auto create(int maxAtoms, int maxCons, const char* keywords, int* status = nullptr)
{
    return std::unique_ptr<MmMolecule, void (*)(MmMolecule*)>(
        createMmMolecule(maxAtoms, maxCons, keywords, status), freeMmMolecule);
}

// For ten atoms the interactive flag triples the limit, from 220 to 660; at 30000 atoms the result
// is held at INT_MAX instead of wrapping round.
TEST(CycleLimit, GrowsWithTheMoleculeAndNeverOverflows)
{
    const struct {
        int atoms;
        bool interactive;
        int cycles;
    } cases[] = {{2, false, 25}, {10, false, 220}, {10, true, 660}, {30000, true, INT_MAX}};
    for (const auto& c : cases) {
        MmMolecule m;
        m.maxAtoms = c.atoms;
        m.runFlags.set(RunFlag::Interactive, c.interactive);
        EXPECT_EQ(defaultCycleLimit(m), c.cycles);
    }
}

TEST(LifeCycle, KeywordsShapeTheNewRecord)
{
    const auto plain = create(10, 0, "OPT CONSTRAIN");
    EXPECT_EQ(plain->maxAtoms, 10);
    // Creation leaves the limit at 0 even with OPT. The setMmKeys call below fills in 220, the
    // default for ten atoms in a job that is not interactive.
    EXPECT_EQ(plain->maxCycles, 0);
    EXPECT_EQ(plain->runFlags2.energyUnit(), EnergyUnit::KJ);
    EXPECT_EQ(plain->jobOpts.postSolvent, Solvent::Sm50r);
    EXPECT_TRUE(plain->runFlags.has(RunFlag::Constrain)); // for constraints that setMmCons adds later
    EXPECT_EQ(setMmKeys(plain.get(), "FREQ"), 0);
    EXPECT_EQ(plain->maxCycles, 220);

    EXPECT_TRUE(create(10, 3, "CONSTRAIN")->runFlags.has(RunFlag::Constrain));
    EXPECT_EQ(create(10, 0, "ADD_H1")->maxAtoms, 100);
    EXPECT_EQ(create(10, 0, "OPTCYCLE=7")->maxCycles, 7);
    // The 9 is not taken over here, whereas OUTOFTIME=9 below does store 9 in the same field.
    EXPECT_EQ(create(10, 0, "REFRESH_TIME=9")->jobOpts.refreshTime, 300);
    EXPECT_EQ(create(10, 0, "BUILDER_PARENT")->jobOpts.refreshTime, 0.25);
    EXPECT_EQ(create(10, 0, "OUTOFTIME=9")->jobOpts.refreshTime, 9);
}

TEST(LifeCycle, EveryNewRecordReadsTheBuiltInWordsAsAParseWould)
{
    MmMolecule parsed;
    init_FF(parsed);
    ASSERT_EQ(applyKeywords(parsed, "DEFUNITS=KJ POSTSOLVENT=SM50R"), Status::Ok);
    // The flags, options and log of `parsed` are still compared below, so forgetMolecule has to
    // leave them in place.
    forgetMolecule(parsed);
    // The first record of the process parses them, the others take what the first was left with.
    for (int round = 0; round < 3; ++round) {
        const auto m = create(10, 0, nullptr);
        EXPECT_EQ(m->runFlags.word, parsed.runFlags.word);
        EXPECT_EQ(m->runFlags2.word, parsed.runFlags2.word);
        EXPECT_EQ(m->runFlags3.word, parsed.runFlags3.word);
        // The cast narrows the comparison to the ForceFieldOptions part of the job options.
        EXPECT_EQ(static_cast<const ForceFieldOptions&>(m->jobOpts),
                  static_cast<const ForceFieldOptions&>(parsed.jobOpts));
        EXPECT_EQ(m->keywordLog, "DEFUNITS=KJ POSTSOLVENT=SM50R ");
        EXPECT_EQ(m->keywordLog, parsed.keywordLog);
        EXPECT_EQ(m->keywordLogCap, parsed.keywordLogCap);
        EXPECT_EQ(m->subJobKeys, parsed.subJobKeys);
        EXPECT_EQ(m->keyTextCount, parsed.keyTextCount);
        EXPECT_EQ(m->maxCycles, 0);
        EXPECT_FALSE(m->checkedByHost);
        // The host's words follow them in the log, within the room that the first text fixed.
        EXPECT_EQ(setMmKeys(m.get(), "OPT"), 0);
        EXPECT_EQ(m->keywordLog, "DEFUNITS=KJ POSTSOLVENT=SM50R OPT ");
    }
}

TEST(LifeCycle, FailuresAreReportedAndLeaveAFreeableRecord)
{
    CapturedOutput output;
    int status = 0;
    const auto m = create(3, 0, "NO_SUCH_WORD", &status);
    EXPECT_EQ(status, 4);
    // The check answers 1 while the record has no atoms and keeps the keyword error for later.
    // Once water fills the three places, it reports that 4 a single time, and the next call gives
    // 0.
    EXPECT_EQ(checkMmSanity(m.get()), 1);
    fillMolecule(*m, fromSmiles("O"));
    EXPECT_EQ(checkMmSanity(m.get()), 4);
    EXPECT_EQ(checkMmSanity(m.get()), 0);

    // Even an impossible size yields a record that can be freed; the failure shows only in the
    // status and the message.
    EXPECT_NE(create(-5, 0, nullptr, &status), nullptr);
    EXPECT_EQ(status, 12);
    EXPECT_THAT(output.text(), HasSubstr("(maxAtoms=-5)"));
}

TEST(LifeCycle, SerialsThreadTextAndHostMemory)
{
    // Creating a record takes the first seven of these nine characters, and the text goes to the
    // first record alone.
    std::strcpy(ZQ_BE_parinfo, "123456789");
    const auto first = create(1, 0, nullptr), second = create(1, 0, nullptr);
    EXPECT_EQ(second->serial, first->serial + 1);
    EXPECT_EQ(first->threadText, "1234567");
    EXPECT_EQ(second->threadText, "");

    // A record set up in the host's own zeroed memory keeps serial 0 rather than drawing a number.
    // freeMmMolecule is its only release here, so the test must not free the block again.
    auto* own = static_cast<MmMolecule*>(std::calloc(1, sizeofMmMolecule()));
    initMmMolecule(own, 3, 0, "SYBYL", nullptr);
    EXPECT_EQ(own->serial, 0);
    EXPECT_EQ(own->jobOpts.ffCode, ForceField::Sybyl);
    freeMmMolecule(own);
}

TEST(LifeCycle, BuilderKeywordsAndDebugNoise)
{
    // The variables are set in a child so that they do not reach the other tests.
    expectInChild([] {
        setenv("KORV_USER_GUIMECHKEYS", "SYBYL", 1);
        EXPECT_EQ(create(1, 0, " BUILDER_PARENT ")->jobOpts.ffCode, ForceField::NotChosen);
        // KORV_USER_GUIMECHKEYS takes effect only once this variable is set too, and then only for
        // records created with BUILDER_PARENT: the plain OPT record still has no force field
        // chosen.
        setenv("KORV_USER_OVERRIDE", "", 1);
        EXPECT_EQ(create(1, 0, " BUILDER_PARENT ")->jobOpts.ffCode, ForceField::Sybyl);
        EXPECT_EQ(create(1, 0, "OPT")->jobOpts.ffCode, ForceField::NotChosen);

        EXPECT_EQ(create(1, 0, "OPT PRIVATEIO")->messageLevel(), 2);
        // XPRIVATEIO merely contains PRIVATEIO and must not raise the message level.
        EXPECT_EQ(create(1, 0, "NOBADKEYWORDS XPRIVATEIO")->messageLevel(), 0);
    });
}

} // namespace
} // namespace zq::test
