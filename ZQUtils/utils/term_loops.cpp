#include "ZQUtils/utils/term_loops.hpp"

#include <atomic>

namespace zq {
namespace {

std::atomic<TermLoops> chosenLoops{TermLoops::Batched};

} // namespace

TermLoops termLoops()
{
    return chosenLoops.load(std::memory_order_relaxed);
}

void setTermLoops(TermLoops loops)
{
    chosenLoops.store(loops, std::memory_order_relaxed);
}

} // namespace zq
