// What a thread keeps from one call to the next (typing rules, parameter rows, spare buffers, the job
// monitor's last answer) is destroyed as the thread ends or the process exits, and a host may still run work
// after that, for example from a static destructor.
#pragma once

#include <utility>

namespace zq {

/// Set once this thread has begun to destroy what it keeps across molecules: work after that keeps nothing
/// and finds nothing kept. A flag without a destructor, so it can be read to the thread's very end.
inline thread_local bool threadKeepsGone = false;

/// What a thread keeps, which says when it is gone.
template <class Kept>
struct KeptByThread : Kept {
    KeptByThread() = default;
    KeptByThread(const KeptByThread&) = delete;
    KeptByThread& operator=(const KeptByThread&) = delete;
    ~KeptByThread() { threadKeepsGone = true; }
};

/// `to` takes the room of `from`, emptied; `from` is left empty.
template <class Buffer>
void takeEmptied(Buffer& to, Buffer& from)
{
    to = std::move(from);
    to.clear();
    from.clear();
}

/// Of the buffer kept and the one given up, the larger is kept, emptied; `released` is left empty.
template <class Buffer>
void keepLarger(Buffer& kept, Buffer& released)
{
    if (released.capacity() > kept.capacity())
        kept = std::move(released);
    kept.clear();
    released.clear();
}

} // namespace zq
