// Lists that share one array: each owns a run of slots, and a full run moves to the end of the array with
// twice the room, so that every list stays in one piece.
#pragma once

#include <algorithm>
#include <vector>

namespace zq {

/// The slots `first` to `first + room` of the shared array, of which the first `count` are taken.
struct SlotRun {
    int first = 0, count = 0, room = 0;
};

/// Makes room for one more slot in `run`, moving it to the end of `slots` when it is full.
template <class Slot>
void makeRoomForOne(std::vector<Slot>& slots, SlotRun& run)
{
    if (run.count < run.room)
        return;
    const int first = static_cast<int>(slots.size());
    slots.resize(first + 2 * run.room);
    std::copy_n(slots.begin() + run.first, run.count, slots.begin() + first);
    run = {first, run.count, 2 * run.room};
}

} // namespace zq
