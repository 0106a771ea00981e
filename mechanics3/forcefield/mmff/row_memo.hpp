// Rows of a parameter table already found for one molecule, by the numbers they were sought with.
#pragma once

#include "mechanics3/forcefield/row_table.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zq {

/// A fixed room of up to `slots` * 3 / 4 rows; past that, or for numbers that a row key would clamp, every
/// search is made afresh. Only for searches that answer the same for the same numbers.
template <class Row, int bits = 6>
class RowMemo {
public:
    template <class Search, class... Ints>
    const Row* find(Search search, Ints... numbers)
    {
        if (!fitsRowKey(numbers...))
            return search();
        const std::uint64_t key = rowKey(numbers...) | taken;
        std::size_t at = (key * 0x9E3779B97F4A7C15u) >> (64 - bits);
        for (; keys_[at] != 0; at = (at + 1) & (slots - 1))
            if (keys_[at] == key)
                return rows_[at];
        const Row* row = search();
        if (count_ < slots * 3 / 4) {
            keys_[at] = key;
            rows_[at] = row;
            ++count_;
        }
        return row;
    }

private:
    static constexpr std::size_t slots = std::size_t{1} << bits;
    static constexpr std::uint64_t taken = std::uint64_t{1} << 63; ///< no row key reaches this bit

    std::array<std::uint64_t, slots> keys_{}; ///< 0 for a free slot
    std::array<const Row*, slots> rows_;      ///< read only where a key is
    std::size_t count_ = 0;
};

} // namespace zq
