#include "mechanics3/conformer/candidate_queue.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <zqmin/par_loop.h>
#include <zqmin/runtime.h>

#include <utility>

namespace zq {

struct CandidateQueue::Launch {
    ParLoopInfo* loop = nullptr;
    int slot = 0;
    int order = 0; ///< of submission
    Candidate candidate = {};
    Verdict verdict = Verdict::Fatal; ///< stands if the thread cannot start
    XtraMolInfo info = {};
    std::vector<KnownLikeness> known = {}; ///< the list at launch, then the counted copies
    std::size_t listLength = 0;            ///< of `known`, the list's part
};

/// What a worker leaves in its molecule, kept until the candidates before it have been received.
struct CandidateQueue::Result {
    Candidate candidate;
    Verdict verdict;
    XtraMolInfo info;
    std::vector<KnownLikeness> known;
    double finalEnergy;
    double secondResult;
    double pharmScore;
    std::vector<Vec3> xyz;
    std::vector<double> hessian;
};

CandidateQueue::CandidateQueue(Search& search, bool useWorkers, Receiver receiver)
    : search_(search), loop_(useWorkers ? search.m.parLoop : nullptr), receiver_(std::move(receiver)),
      launches_(loop_ ? loop_->slotCount : 0), hasMappings_(launches_.size())
{
}

/// After an exception, workers may still be writing to their launches.
CandidateQueue::~CandidateQueue()
{
    parLoopEnd(loop_);
    while (parLoopSection(loop_, launchCount_, launchCount_))
        parLoopEnd(loop_);
}

namespace {

/// Tests as the search would: the list in order up to the first conformer that is not distinct, and after a
/// symmetric one the counted copies up to the first that is the same. What it did not test is dropped.
void compareWithKnown(MmMolecule& worker, std::vector<KnownLikeness>& known, std::size_t listLength)
{
    const auto test = [&](KnownLikeness& k) {
        return k.likeness = isDup(worker, worker.xyz, k.xyz, worker.finalEnergy, k.energy);
    };
    const auto listEnd = known.begin() + static_cast<std::ptrdiff_t>(listLength);
    auto next = known.begin();
    Likeness found = Likeness::Distinct;
    while (next != listEnd && found == Likeness::Distinct)
        found = test(*next++);
    auto copies = known.erase(next, listEnd);
    if (found == Likeness::Symmetric)
        for (bool same = false; copies != known.end() && !same; ++copies) {
            const Likeness likeness = test(*copies);
            same = likeness == Likeness::Exact || likeness == Likeness::Near;
        }
    known.erase(copies, known.end());
}

} // namespace

void* CandidateQueue::doThreadC(void* launched)
{
    Launch& launch = *static_cast<Launch*>(launched);
    MmMolecule& worker = *launch.loop->workers[launch.slot];
    guarded([&] {
        launch.verdict = submitConform2(worker, launch.candidate, launch.info);
        if (launch.verdict == Verdict::Sound)
            compareWithKnown(worker, launch.known, launch.listLength);
    });
    finishParThread(launch.loop, launch.slot, static_cast<int>(launch.verdict));
    return nullptr;
}

/// The duplicate tests are the search's one long task of its own. A worker can do them for its candidate
/// against the list as it stands at the launch, and the search then has to test only the slots that have
/// changed since. Its answers are those of the search's molecule as long as it holds the same renumberings,
/// which the search finds on the first test that needs them, and as long as nothing is to be printed.
bool CandidateQueue::comparesOnWorker(int slot)
{
    constexpr int quiet = 4;
    MmMolecule& m = search_.m;
    MmMolecule& worker = *loop_->workers[slot];
    if (!m.runFlags.has(RunFlag::Optimize) || similarityDebugLevel(m, quiet) > 0 ||
        similarityDebugLevel(worker, quiet) > 0 || !m.conformerState.get().degenMappings.searched)
        return false;
    if (!hasMappings_[slot])
        worker.conformerState.get().degenMappings = m.conformerState.get().degenMappings;
    hasMappings_[slot] = true;
    worker.runFlags3.set(RunFlag3::IgnoreStereoProblems, m.runFlags3.has(RunFlag3::IgnoreStereoProblems));
    return true;
}

/// The worker judges its candidate by the references that the search's molecule holds at this point.
void CandidateQueue::launch(int slot, const Candidate& candidate, int order)
{
    const MmMolecule& m = search_.m;
    MmMolecule& worker = *loop_->workers[slot];
    worker.xyz = handOver_;
    worker.hessian = m.hessian;
    worker.cons = m.cons;
    for (RunFlag flag : {RunFlag::Optimize, RunFlag::Constrain})
        worker.runFlags.set(flag, m.runFlags.has(flag));
    moveListsOf(worker).rsCodes = moveListsOf(m).rsCodes;
    for (std::size_t bond = 0; bond < m.bonds.size() && bond < worker.bonds.size(); ++bond)
        worker.bonds[bond].measure = m.bonds[bond].measure;

    launches_[slot] = {loop_, slot, order, candidate};
    if (comparesOnWorker(slot)) {
        std::vector<KnownLikeness>& known = launches_[slot].known;
        for (const MolList* list : {&search_.list, &search_.history.duplicates}) {
            for (const Conformer& conformer : list->slots)
                if (conformer.occupied())
                    known.push_back({conformer.energy, conformer.xyz});
            if (list == &search_.list)
                launches_[slot].listLength = known.size();
        }
    }
    launchParThread(loop_, slot, &launches_[slot], doThreadC);
}

void CandidateQueue::collect(int slot)
{
    constexpr int copyAndRemove = 2;
    MmMolecule& worker = *loop_->workers[slot];
    search_.stopLatched |= worker.runResult.has(ResultFlag::SoftKilled);
    KOThrdOutputClose(slot, copyAndRemove);

    Launch& done = launches_[slot];
    waiting_.emplace(done.order, Result{.candidate = done.candidate,
                                        .verdict = done.verdict,
                                        .info = std::move(done.info),
                                        .known = std::move(done.known),
                                        .finalEnergy = worker.finalEnergy,
                                        .secondResult = worker.secondResult,
                                        .pharmScore = worker.pharmScore,
                                        .xyz = worker.xyz,
                                        .hessian = worker.hessian});
}

void CandidateQueue::deliverInOrder()
{
    MmMolecule& m = search_.m;
    for (auto next = waiting_.begin(); next != waiting_.end() && next->first == delivered_;
         next = waiting_.begin()) {
        Result result = std::move(next->second);
        waiting_.erase(next);
        ++delivered_;
        if (!takesMore_)
            continue;
        m.finalEnergy = result.finalEnergy;
        m.secondResult = result.secondResult;
        m.pharmScore = result.pharmScore;
        m.xyz = std::move(result.xyz);
        if (!result.hessian.empty())
            m.hessian = std::move(result.hessian);
        if (result.verdict == Verdict::Sound)
            search_.history.known = std::move(result.known);
        takesMore_ = receiver_(result.candidate, result.verdict, result.info);
        search_.history.known.clear();
    }
}

void CandidateQueue::submit(const Candidate& candidate)
{
    // A candidate that may set the stereo references is judged before any that reads them.
    if (loop_ && candidate.check != GeometryCheck::Strict) {
        const std::vector<Vec3> geometry = search_.m.xyz;
        drain();
        search_.m.xyz = geometry;
    }
    if (!loop_ || candidate.check != GeometryCheck::Strict) {
        ++launchCount_;
        ++delivered_;
        if (!takesMore_)
            return;
        XtraMolInfo info;
        const Verdict verdict = submitConform2(search_.m, candidate, info);
        takesMore_ = receiver_(candidate, verdict, info);
        return;
    }

    handOver_ = search_.m.xyz;
    const int index = launchCount_++;
    while (parLoopSection(loop_, index, index + 2)) { // never the last index, which would wait for all
        if (loop_->step == PAR_LOOP_LAUNCH)
            launch(loop_->slot, candidate, index);
        else
            collect(loop_->slot);
        parLoopEnd(loop_);
    }
    // Results are taken in only now, with the freed slot at work again.
    deliverInOrder();
}

void CandidateQueue::drain()
{
    while (parLoopSection(loop_, launchCount_, launchCount_)) {
        if (loop_->step == PAR_LOOP_COLLECT)
            collect(loop_->slot);
        else
            exitZQf(1, "BAD CALL TO PARALLEL REGION");
        parLoopEnd(loop_);
        deliverInOrder();
    }
}

} // namespace zq
