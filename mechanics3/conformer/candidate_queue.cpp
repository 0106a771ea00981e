#include "mechanics3/conformer/candidate_queue.hpp"

#include "ZQUtils/utils/guard.hpp"

#include <zqmin/par_loop.h>
#include <zqmin/runtime.h>

#include <utility>

namespace zq {

struct CandidateQueue::Launch {
    ParLoopInfo* loop = nullptr;
    int slot = 0;
    Candidate candidate = {};
    Verdict verdict = Verdict::Fatal; ///< stands if the thread cannot start
    XtraMolInfo info = {};
};

CandidateQueue::CandidateQueue(Search& search, bool useWorkers, Receiver receiver)
    : search_(search), loop_(useWorkers ? search.m.parLoop : nullptr), receiver_(std::move(receiver)),
      launches_(loop_ ? loop_->slotCount : 0)
{
}

/// After an exception, workers may still be writing to their launches.
CandidateQueue::~CandidateQueue()
{
    parLoopEnd(loop_);
    while (parLoopSection(loop_, launchCount_, launchCount_))
        parLoopEnd(loop_);
}

void* CandidateQueue::doThreadC(void* launched)
{
    Launch& launch = *static_cast<Launch*>(launched);
    MmMolecule& worker = *launch.loop->workers[launch.slot];
    guarded([&] { launch.verdict = submitConform2(worker, launch.candidate, launch.info); });
    finishParThread(launch.loop, launch.slot, static_cast<int>(launch.verdict));
    return nullptr;
}

void CandidateQueue::launch(int slot, const Candidate& candidate)
{
    const MmMolecule& m = search_.m;
    MmMolecule& worker = *loop_->workers[slot];
    worker.xyz = handOver_;
    worker.hessian = m.hessian;
    worker.cons = m.cons;
    for (RunFlag flag : {RunFlag::Optimize, RunFlag::Constrain})
        worker.runFlags.set(flag, m.runFlags.has(flag));

    launches_[slot] = {loop_, slot, candidate};
    launchParThread(loop_, slot, &launches_[slot], doThreadC);
}

void CandidateQueue::collect(int slot)
{
    constexpr int copyAndRemove = 2;
    MmMolecule& m = search_.m;
    const MmMolecule& worker = *loop_->workers[slot];
    m.finalEnergy = worker.finalEnergy;
    m.secondResult = worker.secondResult;
    m.pharmScore = worker.pharmScore;
    m.xyz = worker.xyz;
    if (!worker.hessian.empty())
        m.hessian = worker.hessian;
    search_.stopLatched |= worker.runResult.has(ResultFlag::SoftKilled);
    KOThrdOutputClose(slot, copyAndRemove);

    Launch& done = launches_[slot];
    receiver_(done.candidate, done.verdict, done.info);
}

void CandidateQueue::submit(const Candidate& candidate)
{
    if (!loop_) {
        XtraMolInfo info;
        const Verdict verdict = submitConform2(search_.m, candidate, info);
        return receiver_(candidate, verdict, info);
    }

    handOver_ = search_.m.xyz;
    const int index = launchCount_++;
    while (parLoopSection(loop_, index, index + 2)) { // never the last index, which would wait for all
        if (loop_->step == PAR_LOOP_LAUNCH)
            launch(loop_->slot, candidate);
        else
            collect(loop_->slot);
        parLoopEnd(loop_);
    }
}

void CandidateQueue::drain()
{
    while (parLoopSection(loop_, launchCount_, launchCount_)) {
        if (loop_->step == PAR_LOOP_COLLECT)
            collect(loop_->slot);
        else
            exitZQf(1, "BAD CALL TO PARALLEL REGION");
        parLoopEnd(loop_);
    }
}

} // namespace zq
