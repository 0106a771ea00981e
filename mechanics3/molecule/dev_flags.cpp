/*
 * Reads and changes one process-wide word of flag bits through an atomic view, so threads that set
 * different flags at once do not undo each other.
 */
#include "mechanics3/molecule/dev_flags.hpp"

#include <atomic>

int ZQ_MM_dev_flags = 0;

namespace {

/// The workers of a search read keywords too.
std::atomic_ref<int> devFlags()
{
    return std::atomic_ref(ZQ_MM_dev_flags);
}

constexpr int maskOf(zq::DevFlag flag)
{
    // A flag of value 3 has the mask 8.
    return 1 << static_cast<int>(flag);
}

} // namespace

int ifDevFlag(int mask)
{
    return (devFlags().load(std::memory_order_relaxed) & mask) != 0;
}

int idevflagft_(const int* mask)
{
    return mask ? ifDevFlag(*mask) : 0;
}

namespace zq {

bool devFlag(DevFlag flag)
{
    return ifDevFlag(maskOf(flag)) != 0;
}

void setDevFlag(DevFlag flag, bool on)
{
    if (on)
        devFlags() |= maskOf(flag);
    else
        devFlags() &= ~maskOf(flag);
}

void clearDevFlags()
{
    devFlags() = 0;
}

} // namespace zq
