// The parallel loop is declared in the public header; this adds what only the engine asks of it.
#pragma once

#include <zqmin/par_loop.h>

#include <optional>

namespace zq {

/// The slot of the calling thread, if it is a worker of `loop`. By the time a worker's own function
/// starts, its slot is already marked PAR_SLOT_RUNNING.
std::optional<int> workerSlot(const ParLoopInfo* loop);

} // namespace zq
