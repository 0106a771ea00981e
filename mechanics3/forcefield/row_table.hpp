// The rows of a parameter table, found in constant time by a handful of type numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace zq {

/// Up to five small integers in one word. A number beyond any type's is cut back to one that is, too.
template <class... Ints>
constexpr std::uint64_t rowKey(Ints... numbers)
{
    constexpr int bits = 12, half = 1 << (bits - 1);
    static_assert(sizeof...(numbers) * bits <= 64);
    std::uint64_t key = 0;
    ((key = key << bits | static_cast<std::uint64_t>(std::clamp(numbers, -half, half - 1) + half)), ...);
    return key;
}

template <class Row>
using RowTable = std::unordered_map<std::uint64_t, Row>;

template <class Row, class... Ints>
const Row* findRow(const RowTable<Row>& table, Ints... numbers)
{
    const auto found = table.find(rowKey(numbers...));
    return found == table.end() ? nullptr : &found->second;
}

} // namespace zq
