// Counts the allocations that go through the global operator new, for the benchmarks that report them.
#pragma once

#include <cstdint>

namespace zq::test {

struct AllocationCount {
    std::uint64_t allocations = 0, bytes = 0;
};

/// Since the start of the process, on every thread.
AllocationCount allocationsSoFar();

} // namespace zq::test
