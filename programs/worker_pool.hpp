// The host's side of the parallel loop: a control record and the arrays it points to.
#pragma once

#include <zqmin/par_loop.h>

#include <vector>

namespace zq {

class WorkerPool {
public:
    /// `workers` are the slots' molecules, which stay the caller's; the loop itself never reads them.
    explicit WorkerPool(int slots, std::vector<MmMolecule*> workers = {})
        : threads_(slots), workers_(workers), args_(slots), results_(slots), states_(slots)
    {
        workers_.resize(slots);
        info.slotCount = info.freeSlots = slots;
        info.finishedSlot = -1;
        info.mainThread = pthread_self();
        info.threads = threads_.data();
        info.workers = workers_.data();
        info.args = args_.data();
        info.results = results_.data();
        info.states = states_.data();
        pthread_mutex_init(&info.lock, nullptr);
        pthread_cond_init(&info.changed, nullptr);
        pthread_attr_init(&info.threadAttr);
    }

    ~WorkerPool()
    {
        pthread_attr_destroy(&info.threadAttr);
        pthread_cond_destroy(&info.changed);
        pthread_mutex_destroy(&info.lock);
    }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    ParLoopInfo info{};

private:
    std::vector<pthread_t> threads_;
    std::vector<MmMolecule*> workers_;
    std::vector<void*> args_;
    std::vector<int> results_, states_;
};

} // namespace zq
