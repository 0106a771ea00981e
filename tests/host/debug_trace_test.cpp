/*
 * Checks where text goes once DebugTraceMM is the output callback: to the file OUT, to standard
 * output, or nowhere. The jobs run in child processes inside a temporary directory, so the
 * callback, the trace file and the tee flag they set do not reach other tests. In the threaded
 * case a worker's text joins OUT when its output is closed.
 */
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/worker_pool.hpp"

#include <zqmin/trace.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <string>

namespace zq::test {
namespace {

void runWorkerThatPrints(ParLoopInfo& loop, std::string text)
{
    const auto print = [](void* argument) -> void* {
        ZQ_printf("%s", static_cast<std::string*>(argument)->c_str());
        finishParThread(MM_Global_PThreadInfo, 0, 0);
        return nullptr;
    };
    while (parLoopSection(&loop, 0, 1)) {
        if (loop.step == PAR_LOOP_LAUNCH)
            launchParThread(&loop, loop.slot, &text, print);
        parLoopEnd(&loop);
    }
}

TEST(DebugTrace, WritesAppendsAndTees)
{
    const TemporaryDirectory directory;
    const auto job = [] {
        MMSetOutputCB(DebugTraceMM);
        ZQ_printf("dropped\n");
        openDebugTrace(nullptr);
        ZQ_printf("first\n");
        reopenDebugTrace(nullptr);
        MechOutTee = 1;
        ZQ_printf("second\n");
        // The tee flag stays at 1 after the close, so "third" still reaches standard output but no
        // longer OUT.
        closeDebugTrace();
        ZQ_printf("third\n");
        EXPECT_EQ(readFile(pathOf("OUT")), "first\nsecond\n");
    };
    const ChildResult child = runInChild(job, directory.path());
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(child.output, "second\nthird\n");
}

TEST(DebugTraceThreads, TheFirstWorkersLinesAreMergedAsABlock)
{
    const TemporaryDirectory directory;
    const auto job = [] {
        WorkerPool pool(1);
        MM_Global_PThreadInfo = &pool.info;
        MMSetOutputCB(DebugTraceMM);
        MMSetThrdOutputCloseCB(closeThreadOutput);
        openDebugTrace(nullptr);
        // Leading blank lines are dropped and inner ones kept; a single line gets no end mark, and
        // blank text leaves no block.
        for (const char* text : {"\n  \na\n\nb\n", "only\n", " \n\n"}) {
            runWorkerThatPrints(pool.info, text);
            ZQ_printf("main\n");
            KOThrdOutputClose(0, 2);
        }
        EXPECT_EQ(readFile(pathOf("OUT")), "main\n+++ begin thread #1 +++ \na\n\nb\n+++ end thread #1 +++ \n"
                                           "main\n+++ begin thread #1 +++ \nonly\nmain\n");
        // A directory can be removed only when empty, so OUT goes first and a leftover worker file
        // makes the next call fail.
        std::remove(pathOf("OUT").c_str());
        EXPECT_EQ(std::remove(workingDirectory().c_str()), 0) << "the worker's file is still there";
    };
    expectInChild(job, directory.path());
}

} // namespace
} // namespace zq::test
