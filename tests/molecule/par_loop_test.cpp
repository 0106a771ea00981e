/*
 * Drives the parallel loop with real threads and checks that each index is run and collected once.
 * The caller's thread visits the indices in order; each visit repeats a section that either
 * launches a task or collects a finished one. Workers report through finishParThread, and their
 * arguments come back to the caller when collected.
 */
#include "mechanics3/molecule/par_loop.hpp"
#include "tests/support/worker_pool.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

using testing::Each;
using testing::ElementsAre;

struct Task {
    ParLoopInfo* loop = nullptr;
    int slot = -1, index = -1, delayMicroseconds = 0;
};

void* work(void* argument)
{
    const Task& task = *static_cast<Task*>(argument);
    std::this_thread::sleep_for(std::chrono::microseconds(task.delayMicroseconds));
    // A worker that finds itself in a slot other than its task's reports -1, which no expected
    // result matches.
    finishParThread(task.loop, task.slot, workerSlot(task.loop) == task.slot ? 1000 + task.index : -1);
    return nullptr;
}

/// Keeps, for each index, the results that were collected.
class Loop {
public:
    Loop(ParLoopInfo& info, int count) : results(count), info_(info), tasks_(count) {}

    void visit(int i)
    {
        // One visit may take several rounds, since earlier tasks are collected before or after
        // index i is launched. The loop's slot and step belong to the current round, so they are
        // read before parLoopEnd.
        while (parLoopSection(&info_, i, static_cast<int>(tasks_.size()))) {
            if (info_.step == PAR_LOOP_LAUNCH) {
                // tasks_ never changes size, so the pointer given to the thread stays valid. The
                // varied delays let tasks finish out of order.
                tasks_.at(i) = {&info_, info_.slot, info_.launchIndex, static_cast<int>(random_() % 300)};
                launchParThread(&info_, info_.slot, &tasks_[i], work);
            } else {
                results.at(static_cast<Task*>(info_.finishedArg)->index).push_back(info_.results[info_.slot]);
            }
            parLoopEnd(&info_);
        }
    }

    std::vector<std::vector<int>> results;

private:
    ParLoopInfo& info_;
    std::vector<Task> tasks_;
    std::mt19937 random_{3};
};

TEST(ParLoopThreads, CollectsEachIndexOnce)
{
    constexpr int count = 200;
    for (int slots : {1, 4}) {
        WorkerPool pool(slots);
        for (int pass = 0; pass < 2; ++pass) {
            Loop loop(pool.info, count);
            for (int i = 0; i < count; ++i)
                loop.visit(i);
            EXPECT_EQ(pool.info.step, PAR_LOOP_OVER);
            for (int i = 0; i < count; ++i)
                ASSERT_THAT(loop.results[i], ElementsAre(1000 + i));
        }
    }
}

TEST(ParLoopThreads, ALoopLeftEarlyIsDrainedAndTheNextStartsAfresh)
{
    WorkerPool pool(2);
    for (int beyondTheEnd : {5, 9, 5}) {
        Loop loop(pool.info, 5);
        loop.visit(0);
        // An index at or past the count launches nothing and waits for the running task, so both
        // slots are free for the next loop.
        loop.visit(beyondTheEnd);
        EXPECT_THAT(loop.results[0], ElementsAre(1000));
        EXPECT_EQ(pool.info.freeSlots, 2);
    }
}

TEST(ParLoopThreads, AThreadThatCannotBeMadeIsCollectedAsAFailure)
{
    WorkerPool pool(2);
    // No address space holds a stack of 2^50 bytes, so no thread starts and `work` never runs; the
    // loop itself supplies the 12.
    pthread_attr_setstacksize(&pool.info.threadAttr, std::size_t{1} << 50);
    Loop loop(pool.info, 5);
    for (int i = 0; i < 5; ++i)
        loop.visit(i);
    EXPECT_THAT(loop.results, Each(ElementsAre(12)));
}

} // namespace
} // namespace zq::test
