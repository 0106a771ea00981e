// A host's process outlives every failure of its jobs, with an exit callback or without one.
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/runtime.h>

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zq::test {
namespace {

/// A thousand of each in the long form; enough in the short one to outlast the old limit of two exits.
const int jobsOfEachKind = std::getenv("ZQ_LONG_TESTS") ? 1000 : 20;

// One way to make a job fail, with the exact text that the exit callback must receive for it.
struct FailingKind {
    const char* name;
    TestMolecule molecule;
    const char* keywords;
    bool parametersMissing;
    const char* cause;
};

// The counters change inside a child, so the parent's copies stay at zero and every child starts
// afresh. The totals come back through the child's standard output.
std::atomic<int> exitsSeen = 0;
std::atomic<int> exitsWithTheirCause = 0;
const char* expectedCause = nullptr;

int countTheExit(int status, char* message)
{
    ++exitsSeen;
    // The message is compared by content, not by address, and is not looked at when the status is
    // 0.
    if (status != 0 && std::string_view(message) == expectedCause)
        ++exitsWithTheirCause;
    return 0;
}

TEST(FailingJobs, AHostOutlivesManyOfEachKind)
{
    const FailingKind kinds[] = {
        {"untypable", overbondedCarbon(), "OPT", false, "Unable to assign MMFF94 atom types."},
        {"no parameter file", fromSmiles("O"), "OPT EXTEND", true, "Unable to find MMFF94 parameter file."},
        {"explicit water", fromSmiles("O"), "SOLVENT=EXPLICIT_WATER", false,
         "MMFF94 has no parameters for EXPLICIT_WATER solvation."},
    };
    const TemporaryDirectory emptyInstallation;
    for (const FailingKind& kind : kinds) {
        for (const bool withCallback : {false, true}) {
            // The environment variable and the callback are set within the child, so a missing
            // parameter file for one kind cannot spoil the next.
            const ChildResult child = runInChild([&] {
                if (kind.parametersMissing)
                    setenv("KORV_EXEC", emptyInstallation.path().c_str(), 1);
                expectedCause = kind.cause;
                if (withCallback)
                    ZQSetExitCB(countTheExit, 0);
                // The parent compares the child's entire output, so nothing but the summary line
                // below may be printed.
                MMSetOutputCB(nullptr);
                int failures = 0;
                // Each Job is a temporary destroyed before the next round, so the loop also
                // exercises the clean-up after a failure.
                for (int round = 0; round < jobsOfEachKind; ++round)
                    failures += Job(kind.molecule, kind.keywords).run() != 0;
                std::printf("failed %d, callback saw %d, %d with their cause", failures, exitsSeen.load(),
                            exitsWithTheirCause.load());
            });
            // The callback must be called exactly once per failed job. With 20 rounds the line
            // reads "failed 20, callback saw 20, 20 with their cause", or two zeros at the end
            // without a callback; a second call per job would give 40.
            const int seen = withCallback ? jobsOfEachKind : 0;
            EXPECT_EQ(child.exitStatus, 0) << kind.name << ", callback " << withCallback;
            EXPECT_EQ(child.output, "failed " + std::to_string(jobsOfEachKind) + ", callback saw " +
                                        std::to_string(seen) + ", " + std::to_string(seen) +
                                        " with their cause")
                << kind.name << ", callback " << withCallback;
        }
    }
}

TEST(FailingJobs, AHostOutlivesManyUnknownForceFields)
{
    const ChildResult child = runInChild([] {
        ZQSetExitCB(countTheExit, 0);
        MMSetOutputCB(nullptr);
        int refused = 0;
        for (int round = 0; round < jobsOfEachKind; ++round) {
            // Reset in every round, so that a 4 left by an earlier refusal cannot be counted
            // again.
            int status = 0;
            MmMolecule* m = createMmMolecule(3, 0, "MM2 OPT", &status);
            refused += status == 4;
            freeMmMolecule(m);
        }
        std::printf("refused %d", refused);
    });
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(child.output, "refused " + std::to_string(jobsOfEachKind));
}

} // namespace
} // namespace zq::test
