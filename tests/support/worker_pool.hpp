// Tests supply worker threads the way the job program does.
#pragma once

#include "programs/worker_pool.hpp"

namespace zq::test {
using zq::WorkerPool;
}
