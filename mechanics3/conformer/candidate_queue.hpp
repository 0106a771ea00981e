// Has candidates minimized, at once or by worker threads, and brings each result back to the search's own
// thread and molecule.
#pragma once

#include "mechanics3/conformer/search.hpp"

#include <functional>
#include <vector>

namespace zq {

class CandidateQueue {
public:
    /// Called with the result in the search's molecule. A Sound one has not been offered yet.
    using Receiver = std::function<void(const Candidate&, Verdict, XtraMolInfo&)>;

    CandidateQueue(Search& search, bool useWorkers, Receiver receiver);
    ~CandidateQueue();

    /// Takes the geometry that the molecule holds.
    void submit(const Candidate& candidate);

    /// Waits for the candidates that are still under way.
    void drain();

private:
    struct Launch;

    static void* doThreadC(void* launch);
    void launch(int slot, const Candidate& candidate);
    void collect(int slot);

    Search& search_;
    ParLoopInfo* loop_; ///< null for a serial run
    Receiver receiver_;
    std::vector<Launch> launches_; ///< by slot
    std::vector<Vec3> handOver_;   ///< collecting a result overwrites the molecule's coordinates
    int launchCount_ = 0;
};

} // namespace zq
