// The fields through which a host watches a run.
#pragma once

#include <zqmin/records/status.hpp>
#include <zqmin/records/vec3.hpp>
#include <zqmin/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <pthread.h>

namespace zq {

/// How a run is started. A host may pass any number; those without a name here are unknown.
enum class RunMethod {
    Direct = 0,       ///< in the caller's thread
    SharedMemory = 1, ///< not available
    Threaded = 2,     ///< the optimization alone, in a thread of its own
    Reserved4 = 4,
    Reserved5 = 5,
    Buffered = 6,   ///< Direct, with a coordinate buffer for the host
    RecordOnly = 7, ///< starts nothing
    Reentrant = 8,  ///< Direct, from within a search
};

enum class RunState { Initialised = 0, Running = 1, Finished = 3, Cancelled = 4 };

/// Stored by dynamics, and handed to the host as they are.
struct Checkpoints {
    static constexpr int valuesPerAtom = 7; ///< position, partial charge, induced dipole
    static constexpr int energiesPerRow = 10;

    int checkpointEvery = 0; ///< steps; 0 for none
    int maxCheckpoints = 0;
    int checkpointCount = 0;
    std::vector<double> checkpointCoords;
    std::vector<double> checkpointValues; ///< only under TRACK_NB_FROZEN_E
};

struct MmSharedMem : Checkpoints {
    RunMethod shmMethod = RunMethod::Direct;

    // Guarded by pubLock in a threaded run. The buffers are empty unless the host asked for them.
    std::vector<Vec3> hostXyz; ///< in the host's atom order
    double pubEnergy = 0;
    double pubValue2 = 0; ///< mostly the size of the gradient
    int pubStep = 0;
    double pubSolvation = 0;
    std::vector<Vec3> gradientOut; ///< of the valence terms
    std::vector<Vec3> velocityOut;
    std::vector<double> hostHessian; ///< the frequency Hessian in the host's order, 3N x 3N; kcal/mol/A^2
    int runStatus = static_cast<int>(RunState::Initialised); ///< an int, since the host has its address
    std::mutex pubLock;

    MmStepCallback stepCallback = nullptr;
    void* stepUserData = nullptr;

    std::optional<pthread_t> minimizerThread; ///< until it is joined
    Status threadStatus = Status::Ok;
    std::atomic<bool> cancelRequested = false;
};

} // namespace zq
