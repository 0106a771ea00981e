// Has candidates minimized, at once or by worker threads, and brings each result back to the search's own
// thread and molecule, in the order in which the candidates were submitted, so that the list grows as it
// would in a serial run.
#pragma once

#include "mechanics3/conformer/search.hpp"

#include <functional>
#include <map>
#include <vector>

namespace zq {

class CandidateQueue {
public:
    /// Called with the result in the search's molecule. A Sound one has not been offered yet. Answers false
    /// when the search takes no more results: those of later candidates are then dropped, as a serial run
    /// would never have made them.
    using Receiver = std::function<bool(const Candidate&, Verdict, XtraMolInfo&)>;

    CandidateQueue(Search& search, bool useWorkers, Receiver receiver);
    ~CandidateQueue();

    /// Takes the geometry that the molecule holds.
    void submit(const Candidate& candidate);

    /// Waits for the candidates that are still under way.
    void drain();

private:
    struct Launch;
    struct Result;

    static void* doThreadC(void* launch);
    void launch(int slot, const Candidate& candidate, int order);
    bool comparesOnWorker(int slot);
    void collect(int slot);
    void deliverInOrder();

    Search& search_;
    ParLoopInfo* loop_; ///< null for a serial run
    Receiver receiver_;
    std::vector<Launch> launches_;  ///< by slot
    std::vector<bool> hasMappings_; ///< by slot: the worker holds the molecule's renumberings
    std::vector<Vec3> handOver_;    ///< collecting a result overwrites the molecule's coordinates
    std::map<int, Result> waiting_; ///< finished ahead of an earlier candidate, by submission order
    int launchCount_ = 0;
    int delivered_ = 0;
    bool takesMore_ = true;
};

} // namespace zq
