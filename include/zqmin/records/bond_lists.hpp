// Each atom's bonds by their index in the molecule's list, the newest first. All the lists share one array,
// as the rows of the bond table do: a list has a block of its own, and a full block moves to the end of the
// array with twice the room. Atoms count from 0.
#pragma once

#include <zqmin/records/slot_runs.hpp>

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace zq {

class BondLists {
public:
    static constexpr int usualBonds = 4; ///< the room each atom starts with

    BondLists() = default;
    explicit BondLists(int atoms) { reset(atoms); }

    /// `atoms` empty lists.
    void reset(int atoms)
    {
        lists_.assign(static_cast<std::size_t>(std::max(atoms, 0)), {});
        // Room besides for the few atoms that outgrow their first block.
        slots_.clear();
        slots_.reserve(lists_.size() * usualBonds * 3 / 2 + 2 * usualBonds);
        clear();
    }

    /// Empties every list.
    void clear()
    {
        slots_.assign(lists_.size() * usualBonds, 0);
        int first = 0;
        for (List& list : lists_) {
            list = {first, 0, usualBonds};
            first += usualBonds;
        }
    }

    /// Valid until a list is next changed.
    std::span<const int> operator[](int atom) const
    {
        const List& list = lists_[atom];
        return {slots_.data() + list.first, static_cast<std::size_t>(list.count)};
    }

    int size() const { return static_cast<int>(lists_.size()); }
    bool empty() const { return lists_.empty(); }

    /// Puts `bond` at the head of the list of `atom`.
    void addFirst(int atom, int bond)
    {
        List& list = lists_[atom];
        makeRoomForOne(slots_, list);
        // A list holds a few bonds: each moves up one place, with no call to move them together.
        int* const head = slots_.data() + list.first;
        for (int place = 0; place < list.count; ++place)
            std::swap(bond, head[place]);
        head[list.count++] = bond;
    }

    /// The list of atom `a` becomes that of atom `newPosition[a]`. Nothing changes when the molecule has
    /// fewer lists than the permutation names.
    void permute(std::span<const int> newPosition)
    {
        if (lists_.size() < newPosition.size())
            return;
        const std::vector<List> old = lists_;
        for (std::size_t atom = 0; atom < newPosition.size(); ++atom)
            lists_[newPosition[atom]] = old[atom];
    }

private:
    using List = SlotRun;

    std::vector<List> lists_;
    std::vector<int> slots_;
};

} // namespace zq
