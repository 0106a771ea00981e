// What a thread found in one parameter set, kept for the next molecules that it builds.
#pragma once

#include "ZQUtils/utils/thread_keeps.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

/// Values found in a parameter set by a key of a few small numbers, kept by each thread across the
/// molecules that it builds: the next molecule of the same types finds them at once. Only for values that
/// depend on nothing but the key and the set, named by its serial number: a set's tables never change once
/// read, and every reading gets a new number. Each key has one place, and a new value takes the place of
/// the one it meets. `Use` tells apart memos of the same kind of value.
template <class Use, class Value, int bits = 12>
class ThreadMemo {
public:
    struct Entry {
        std::uint64_t key = 0, set = 0; ///< set 0 for a free entry: no reading has that number
        Value value{};

        bool holds(std::uint64_t wanted, std::uint64_t ofSet) const { return key == wanted && set == ofSet; }
    };

    /// Only while the thread keeps what it found (see sharedSetOf).
    static ThreadMemo& ofThread()
    {
        thread_local KeptByThread<ThreadMemo> memo;
        return memo;
    }

    /// The entry of the key, or the one to give it.
    Entry& entryFor(std::uint64_t key, std::uint64_t set)
    {
        return entries_[((key ^ set * 0xD6E8FEB86659FD93u) * 0x9E3779B97F4A7C15u) >> (64 - bits)];
    }

private:
    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << bits);
};

} // namespace zq
