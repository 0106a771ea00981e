// The rows of a parameter table, found in constant time by a handful of type numbers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zq {

/// Each number of a row key takes this many bits, offset by half their range so that negatives fit.
constexpr int rowKeyBits = 12;
constexpr int rowKeyHalf = 1 << (rowKeyBits - 1);

/// Up to five small integers in one word. A number beyond any type's is cut back to one that is, too.
template <class... Ints>
constexpr std::uint64_t rowKey(Ints... numbers)
{
    constexpr int bits = rowKeyBits, half = rowKeyHalf;
    static_assert(sizeof...(numbers) * bits <= 64);
    std::uint64_t key = 0;
    // Nearly always every number fits, and the clamps can be left out.
    if constexpr ((std::is_same_v<Ints, int> && ...)) {
        constexpr auto offset = static_cast<unsigned>(half);
        if ((((static_cast<unsigned>(numbers) + offset) | ...) >> bits) == 0) {
            ((key = key << bits | (static_cast<unsigned>(numbers) + offset)), ...);
            return key;
        }
    }
    ((key = key << bits | static_cast<std::uint64_t>(std::clamp(numbers, -half, half - 1) + half)), ...);
    return key;
}

/// Whether `rowKey` takes every one of these numbers as it is, so that no other numbers share their key.
template <class... Ints>
constexpr bool fitsRowKey(Ints... numbers)
{
    // Offset by half the range, a number that fits is one of the low bits alone: one test for all.
    if constexpr ((std::is_same_v<Ints, int> && ...)) {
        constexpr auto offset = static_cast<unsigned>(rowKeyHalf);
        return (((static_cast<unsigned>(numbers) + offset) | ...) >> rowKeyBits) == 0;
    } else {
        return ((numbers >= -rowKeyHalf && numbers < rowKeyHalf) && ...);
    }
}
static_assert(fitsRowKey(-rowKeyHalf, rowKeyHalf - 1, 0) && !fitsRowKey(0, rowKeyHalf) &&
              !fitsRowKey(-rowKeyHalf - 1) && !fitsRowKey(2147483647) && !fitsRowKey(-2147483647 - 1));

/// The last number that `rowKey` packed into `key` (the whole number of a key of one).
constexpr int lastRowKeyNumber(std::uint64_t key)
{
    constexpr std::uint64_t mask = (std::uint64_t{1} << rowKeyBits) - 1;
    return static_cast<int>(key & mask) - rowKeyHalf;
}
static_assert(lastRowKeyNumber(rowKey(-7)) == -7 && lastRowKeyNumber(rowKey(3, 811)) == 811);

template <class Row>
using RowTable = std::unordered_map<std::uint64_t, Row>;

template <class Row, class... Ints>
const Row* findRow(const RowTable<Row>& table, Ints... numbers)
{
    const auto found = table.find(rowKey(numbers...));
    return found == table.end() ? nullptr : &found->second;
}

/// A complete table's rows again, in one flat array searched by open addressing: a look-up costs a multiply
/// and a probe or two, where the map divides at every step. It holds copies, so it is built once the table
/// is complete and answers as the table did then.
template <class Row>
class RowIndex {
public:
    RowIndex() = default;

    explicit RowIndex(const RowTable<Row>& table)
    {
        if (table.empty())
            return;
        const int bits = std::bit_width(4 * table.size() - 1);
        shift_ = 64 - bits;
        slots_.assign(std::size_t{1} << bits, {});
        mask_ = slots_.size() - 1;
        rows_.reserve(table.size());
        for (const auto& [key, row] : table) {
            std::size_t at = home(key);
            while (slots_[at].row != freeSlot)
                at = (at + 1) & mask_;
            slots_[at] = {key, rows_.size()};
            rows_.push_back(row);
        }
    }

    bool empty() const { return rows_.empty(); }

    /// Where a row that `find` answered lies among the rows, the same in a copy.
    std::size_t positionOf(const Row* row) const { return static_cast<std::size_t>(row - rows_.data()); }
    const Row* at(std::size_t position) const { return &rows_[position]; }

    const Row* find(std::uint64_t key) const
    {
        if (rows_.empty())
            return nullptr;
        for (std::size_t at = home(key);; at = (at + 1) & mask_) {
            if (slots_[at].row == freeSlot)
                return nullptr;
            if (slots_[at].key == key)
                return &rows_[slots_[at].row];
        }
    }

private:
    static constexpr std::size_t freeSlot = SIZE_MAX;

    struct Slot {
        std::uint64_t key = 0;
        std::size_t row = freeSlot;
    };

    std::size_t home(std::uint64_t key) const { return (key * 0x9E3779B97F4A7C15u) >> shift_; }

    int shift_ = 63;
    std::size_t mask_ = 0;
    std::vector<Slot> slots_; ///< at least four times as many as rows, so that probes stay short
    std::vector<Row> rows_;
};

template <class Row, class... Ints>
const Row* findRow(const RowIndex<Row>& index, Ints... numbers)
{
    return index.find(rowKey(numbers...));
}

} // namespace zq
