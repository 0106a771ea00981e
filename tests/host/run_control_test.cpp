#include "mechanics3/host/minimizer_thread.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <csignal>
#include <thread>
#include <vector>

// These answer 0 when their checks pass, except `countExportsInC`, which answers a count. Their
// names and signatures must match the C definitions by hand, because C linkage carries no argument
// types for the linker to compare.
extern "C" int minimizeWaterInC(double* bondLength);
extern "C" int listDictionaryInC();
extern "C" int callEngineRoutinesInC();
extern "C" int applyXRulesInC();
extern "C" int editBondTableInC();
extern "C" int countExportsInC();
extern "C" int convertTypesInC();
extern "C" int useVectorKitInC();
extern "C" int useRuntimeInC();
extern "C" int buildAndReadAMoleculeInC();
extern "C" int keepResultsInC();
extern "C" int classifyWordsInC();
extern "C" int printFormatAndCountInC();
extern "C" int analyseInC();
extern "C" int driveTheEngineInC();
extern "C" int runTheProcessPartsInC();
extern "C" int runJobsInC();
extern "C" int useFilesInC();
extern "C" int minimizeAndAnalyseMoreInC();
extern "C" int lookAtSearchesInC();
extern "C" int keepJobFilesInC();
extern "C" int useTheEngineInternalsInC();
extern "C" int alignAndMatchInC();
extern "C" int computeThermochemistryInC();
extern "C" int useTablesPlansAndDynamicsInC();
extern "C" int finishTheEngineInC();

namespace zq::test {
namespace {

TEST(RunControl, MethodsThatRunNothing)
{
    // `started` is the answer expected from the start call. `handsOut` says whether that call must
    // fill in the host's energy and transform pointers; method 3 does so although it also prints a
    // warning.
    const struct {
        int method, started;
        bool handsOut;
        const char* message;
    } cases[] = {
        {1, -1, false, "WARNING: can't do Shared-Memory\n"},
        {3, 16, true, "WARNING: unknown shared-memory method 3 (init_shared)\n"},
        {4, -1, false, ""},
        {5, -1, false, ""},
        {7, 0, true, ""},
        {9, -1, false, ""},
        {-2, -1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        CapturedOutput output;
        PlainMolecule m(fromSmiles("O"));
        // Both begin as null, so a method that hands nothing out can be told from one that does.
        double *energy = nullptr, *transform = nullptr;
        EXPECT_EQ(
            startMmMinimize(&m, c.method, nullptr, nullptr, &energy, nullptr, nullptr, &transform, nullptr),
            c.started);
        EXPECT_EQ(output.text(), c.message);
        // The host gets the address of the molecule's own field, not a copy, so the pointer is
        // good only while `m` lives.
        EXPECT_EQ(energy, c.handsOut ? &m.sharedMem.pubEnergy : nullptr);
        if (c.handsOut) {
            // Twelve numbers that move nothing: a 3x3 identity followed by three zeros.
            EXPECT_THAT(std::vector(transform, transform + 12),
                        testing::ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
            EXPECT_EQ(finishMmMinimize(&m), -1);
        }
    }
    EXPECT_EQ(startMmMinimizeA(nullptr, 0, nullptr, nullptr), 1);
}

/// Stands in for an optimization that never converges. All that it publishes equals the step.
Status publishUntilStopped(MmMolecule& m)
{
    // The stop request is tested before a step is published, so a request that is already pending
    // ends the job with nothing published. Since energy, step and coordinates carry the same
    // number, a reader that caught half of one step and half of another would see them disagree.
    for (int step = 0; !stopRequested(m); ++step) {
        const double value = step;
        publishStep(m, std::vector(m.natoms(), Vec3{value, value, value}), {value, value, step});
        std::this_thread::yield();
    }
    // The job itself reports success even when stopped; the 14 that the tests expect from
    // `finishMmMinimize` therefore does not come from this value.
    return Status::Ok;
}

struct MinimizerThreads : testing::Test {
    void start(Status (*job)(MmMolecule&))
    {
        // The method and the host's coordinate buffer are set before the thread starts, so the job
        // finds them ready at its first published step.
        shared.shmMethod = RunMethod::Threaded;
        shared.hostXyz.resize(m.maxAtoms);
        ASSERT_EQ(startMinimizerThread(m, job), Status::Ok);
    }

    // `m` must stay declared before `shared`: members are initialized in declaration order, and
    // the reference binds to a part of `m`.
    PlainMolecule m{fromSmiles("CCO")};
    MmSharedMem& shared = m.sharedMem;
};

TEST_F(MinimizerThreads, TheHostSeesWholeStepsAndCanInterrupt)
{
    start(publishUntilStopped);
    // Starts at -1 and runs until a step of 200 or more has been seen; the host may miss steps in
    // between. The yield stands in the loop header so that it comes after `release_sm`, when the
    // job can publish again.
    for (int step = -1; step < 200; std::this_thread::yield()) {
        grab_sm(&m);
        step = shared.pubStep;
        // A negative step means that nothing has been published yet, so there is nothing to
        // compare.
        if (step >= 0) {
            EXPECT_EQ(shared.runStatus, MM_RUNNING);
            EXPECT_EQ(shared.pubEnergy, step);
            EXPECT_EQ(shared.hostXyz.back().z, step);
        }
        release_sm(&m);
    }
    interruptMmMinimizer(&m);
    EXPECT_EQ(finishMmMinimize(&m), 14);
    // Finishing again gives the same answer, so a host may ask twice.
    EXPECT_EQ(finishMmMinimize(&m), 14);
    EXPECT_EQ(shared.runStatus, MM_CANCELLED);
    // The request must be gone once the run has ended, or the next run on this molecule would stop
    // before its first step.
    EXPECT_FALSE(stopRequested(m));
}

TEST_F(MinimizerThreads, FinishAnswersTheJobsStatusAndALateInterruptIsHarmless)
{
    start([](MmMolecule&) {
        sigset_t blocked;
        // With a null new set this call only reads the thread's signal mask. The job answers
        // `MissingParameters` if SIGTERM is blocked in its thread, so the 5 below proves both the
        // mask and that the job's own status reaches the host.
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        return sigismember(&blocked, SIGTERM) ? Status::MissingParameters : Status::Ok;
    });
    EXPECT_EQ(finishMmMinimize(&m), 5);
    interruptMmMinimizer(&m);
    EXPECT_EQ(shared.runStatus, MM_FINISHED);
    EXPECT_FALSE(stopRequested(m));
}

TEST_F(MinimizerThreads, ARestartOrATearDownStopsTheRunFirst)
{
    start(publishUntilStopped);
    // The running job would never end by itself, so this start can leave the run cancelled only by
    // stopping it first.
    EXPECT_EQ(startMmMinimizeA(&m, MM_RUN_RECORD_ONLY, nullptr, nullptr), 0);
    EXPECT_EQ(shared.runStatus, MM_CANCELLED);

    start(publishUntilStopped);
    EXPECT_EQ(MM_destroy_shared(&m), 0);
    EXPECT_FALSE(shared.minimizerThread);
}

TEST(WholeRunThreads, EveryMethodReachesTheSameMinimum)
{
    for (const char* smiles : {"O", "CCO"}) {
        const TestMolecule molecule = fromSmiles(smiles).displaced(0.05);
        const double expected = Job(molecule, "MMFF94 OPT OPTCYCLE=500").runForEnergy();
        for (int method : {MM_RUN_BUFFERED, MM_RUN_THREADED}) {
            Job job(molecule, "MMFF94 OPT OPTCYCLE=500");
            ASSERT_EQ(job.run(method), 0);
            EXPECT_NEAR(job.energy(), expected, 1e-3);
            for (int atom = 0; atom < job->natoms(); ++atom)
                EXPECT_LT(distance(job->sharedMem.hostXyz[atom], job->xyz[atom]), 1e-4);
        }
    }
}

TEST(WholeRunThreads, AThreadedStartChecksWhatTheHostDidNot)
{
    const TestMolecule water = fromSmiles("O").displaced(0.1);
    const struct {
        const char* keywords;
        int status;
    } cases[] = {
        {"MMFF94 OPT OPTCYCLE=500 POSTSOLVENT=NONE", 0},
        {"MMFF94 OPT NEAR=5", 4}, // 5 * 1.002 * 1.2 Angstrom of touch range exceed it
        {"MMFF94 OPT PBC", 1},    // no box
    };
    for (const auto& c : cases) {
        Job job(water, c.keywords);
        const CapturedOutput quiet;
        const int started = startMmMinimizeA(job.get(), MM_RUN_THREADED, nullptr, nullptr);
        // A refusal may come from the start itself or from the thread, so `finishMmMinimize` is
        // asked only when the start succeeded.
        const int status = started != 0 ? started : finishMmMinimize(job.get());
        EXPECT_EQ(status, c.status) << c.keywords;
        if (status == 0) {
            EXPECT_NEAR(job.energy(), 0, 1e-4) << "every MMFF94 term of water is at its reference";
        }
    }
}

/// Asks for a soft kill at the first step that a builder's run publishes after its start.
void softKillAfterTheStart(double*, double*, double*, int* step, void* asked)
{
    // The flag behind `asked` is set before the request, so later steps do not ask again. A second
    // request could outlive this run and stop the following one.
    if (*step > 0 && !*static_cast<bool*>(asked)) {
        *static_cast<bool*>(asked) = true;
        MM_set_soft_kill(1);
    }
}

TEST(WholeRun, ASoftKilledRunSaysItWasStopped)
{
    const CapturedOutput quiet;
    const TestMolecule molecule = fromSmiles("CCCCCCCCCCCC").displaced(0.2);
    const std::string keywords = "MMFF94 OPT NOSYMTRY OPTCYCLE=500 BUILDER_PARENT REFRESH_TIME=-1";
    Job whole(molecule, keywords);
    ASSERT_EQ(whole.run(), 0);
    for (int method : {MM_RUN_DIRECT, MM_RUN_THREADED}) {
        SCOPED_TRACE(method);
        Job job(molecule, keywords);
        if (method == MM_RUN_THREADED) {
            ASSERT_EQ(checkMmSanity(job.get()), 0);
        }
        bool asked = false;
        const int started = startMmMinimizeA(job.get(), method, softKillAfterTheStart, &asked);
        // A direct start returns when the run is over and answers its status; a threaded start
        // answers only for the start, so the run's status comes from `finishMmMinimize`.
        const int status = method == MM_RUN_THREADED ? finishMmMinimize(job.get()) : started;
        EXPECT_EQ(status, 14);
        EXPECT_TRUE(job->runResult.has(ResultFlag::SoftKilled));
        EXPECT_GT(job->finalEnergy, whole->finalEnergy + 0.1) << "stopped short of the minimum";
        if (method == MM_RUN_THREADED) {
            EXPECT_EQ(job->sharedMem.runStatus, MM_CANCELLED);
        }
        EXPECT_EQ(mm_do_soft_kill_(), 0) << "one stop request stops one run";
    }
    // A further run in the same process must complete, which it could not if a stop request were
    // still pending.
    EXPECT_EQ(Job(molecule, keywords).run(), 0);
}

TEST(WholeRun, AHostInCMinimizesWater)
{
    double bondLength = 0;
    ASSERT_EQ(minimizeWaterInC(&bondLength), 0);
    EXPECT_NEAR(bondLength, 0.969, 1e-3); // MMFF94's reference length for O-H in water
}

TEST(HostInC, ListsAndEditsADictionaryByItsEntries)
{
    EXPECT_EQ(listDictionaryInC(), 0);
}

TEST(HostInC, ConvertsTypesAndGivesDefaultHints)
{
    EXPECT_EQ(convertTypesInC(), 0);
}

TEST(HostInC, UsesTheGeometryKitInBothPrecisions)
{
    EXPECT_EQ(useVectorKitInC(), 0);
}

TEST(HostInC, SwapsBytesNamesElementsAndReadsWords)
{
    // The capture needs a name: an unnamed temporary would be destroyed at the end of its
    // statement, before the call whose output it should take.
    const CapturedOutput quiet;
    EXPECT_EQ(useRuntimeInC(), 0);
}

TEST(HostInC, BuildsEditsRunsAndReadsAMolecule)
{
    const CapturedOutput quiet;
    EXPECT_EQ(buildAndReadAMoleculeInC(), 0);
}

TEST(HostInC, FillsReadsAndArchivesDictionaries)
{
    const CapturedOutput quiet;
    EXPECT_EQ(keepResultsInC(), 0);
}

TEST(HostInC, ClassifiesTheWordsOfAKeywordLine)
{
    EXPECT_EQ(classifyWordsInC(), 0);
}

TEST(HostInC, PrintsThroughItsCallbackFormatsAndCounts)
{
    const CapturedOutput quiet;
    EXPECT_EQ(printFormatAndCountInC(), 0);
}

TEST(HostInC, GivesAreasVolumesEigenvaluesThermochemistryAndPointGroups)
{
    const CapturedOutput quiet;
    EXPECT_EQ(analyseInC(), 0);
}

TEST(HostInC, SolvesStepsAndProjectsWithTheMinimizersParts)
{
    const CapturedOutput quiet;
    EXPECT_EQ(driveTheEngineInC(), 0);
}

TEST(HostInC, ExitsHandlesSignalsStartsUpAndTraces)
{
    const CapturedOutput quiet;
    EXPECT_EQ(runTheProcessPartsInC(), 0);
}

TEST(HostInC, RunsJobsByEachMethodAndStopsThem)
{
    const CapturedOutput quiet;
    EXPECT_EQ(runJobsInC(), 0);
}

TEST(HostInC, CopiesNamesCleansAndMonitorsFiles)
{
    const CapturedOutput quiet;
    EXPECT_EQ(useFilesInC(), 0);
}

TEST(HostInC, MinimizesAHostsFunctionAndSymmetrisesWater)
{
    const CapturedOutput quiet;
    EXPECT_EQ(minimizeAndAnalyseMoreInC(), 0);
}

TEST(HostInC, SelectsRotorsRunsTheParallelLoopAndOneCandidate)
{
    const CapturedOutput quiet;
    EXPECT_EQ(lookAtSearchesInC(), 0);
}

TEST(HostInC, WritesAndReadsJobFilesArchivesAndTables)
{
    const CapturedOutput quiet;
    EXPECT_EQ(keepJobFilesInC(), 0);
}

TEST(HostInC, UsesTheEngineInternalsByHandle)
{
    const CapturedOutput quiet;
    EXPECT_EQ(useTheEngineInternalsInC(), 0);
}

TEST(HostInC, AlignsPointsAndMatchesATemplate)
{
    const CapturedOutput quiet;
    EXPECT_EQ(alignAndMatchInC(), 0);
}

TEST(HostInC, GivesFrequenciesAndThermochemistryFromConstants)
{
    const CapturedOutput quiet;
    EXPECT_EQ(computeThermochemistryInC(), 0);
}

TEST(HostInC, FactorsReleasesTablesPlansAndRunsDynamics)
{
    const CapturedOutput quiet;
    EXPECT_EQ(useTablesPlansAndDynamicsInC(), 0);
}

TEST(HostInC, MovesGroupsSearchesLinesAndSetsUpDynamics)
{
    const CapturedOutput quiet;
    EXPECT_EQ(finishTheEngineInC(), 0);
}

TEST(HostInC, GivesTheXRulesByAddress)
{
    const CapturedOutput quiet;
    EXPECT_EQ(applyXRulesInC(), 0);
}

TEST(HostInC, BuildsReadsAndEditsABondTable)
{
    const CapturedOutput quiet;
    EXPECT_EQ(editBondTableInC(), 0);
}

TEST(HostInC, TakesTheAddressOfEveryExport)
{
    // The names are those of the headers; the package test keeps the table and the headers equal.
    EXPECT_GT(countExportsInC(), 600);
}

TEST(HostInC, CallsTheEngineRoutinesWithPlainArguments)
{
    const CapturedOutput quiet;
    EXPECT_EQ(callEngineRoutinesInC(), 0);
}

TEST(WholeRun, ASecondRunFollowsAnEdit)
{
    TestMolecule molecule = fromSmiles("CCO");
    const TestBond lastBond = molecule.bonds.back();
    molecule.bonds.pop_back();
    Job job(molecule, "MMFF94 SOPT NOSYMTRY");
    // This run sees the molecule without its last bond. Its status is not checked; it is here to
    // leave behind state that the second run must not reuse.
    job.run();

    molecule.bonds.push_back(lastBond);
    // `setMmBond` counts atoms from 1 and `TestBond` from 0, so a bond between 0 and 1 is passed
    // as 1 and 2.
    setMmBond(job.get(), lastBond.a + 1, lastBond.b + 1, lastBond.order);
    EXPECT_NEAR(job.runForEnergy(), singlePointEnergy(molecule, "MMFF94"), 1e-9);
}

TEST(WholeRun, ASecondRunFollowsAChangeOfForceField)
{
    const TestMolecule molecule = fromSmiles("CCO");
    Job job(molecule, "MMFF94 SOPT NOSYMTRY");
    job.runForEnergy();
    // The same job runs again under the other force field and must match a job that never knew
    // MMFF94, so terms kept from the first run would show in the energy.
    EXPECT_NEAR(job.apply("SYBYL").runForEnergy(), singlePointEnergy(molecule, "SYBYL"), 1e-9);
}

} // namespace
} // namespace zq::test
