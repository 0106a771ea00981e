// The tables of params.SYB. The file is small, and each build reads it for itself.
#pragma once

#include "mechanics3/forcefield/generic/x_rules.hpp"
#include "mechanics3/forcefield/row_table.hpp"
#include "mechanics3/typing/sybyl_types.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

namespace zq::sybyl {

/// Rows with a key of `n` numbers: types, of which 0 is the wildcard, then perhaps a bond code.
template <std::size_t n, class Params>
class Table {
public:
    using Key = std::array<int, n>;

    struct Row {
        Key key{};
        Params params{};
    };

    const std::vector<Row>& rows() const { return rows_; }

    void add(const Row& row)
    {
        lastRowOf_[packed(row.key)] = rows_.size();
        rows_.push_back(row);
    }

    /// Of the rows with any of these keys, the last in the file; or null.
    const Row* lastOf(std::initializer_list<Key> keys) const
    {
        const Row* last = nullptr;
        for (const Key& key : keys)
            if (const auto found = lastRowOf_.find(packed(key)); found != lastRowOf_.end())
                if (const Row* row = &rows_[found->second]; !last || row > last)
                    last = row;
        return last;
    }

private:
    static auto packed(const Key& key)
    {
        return std::apply([](auto... numbers) { return rowKey(numbers...); }, key);
    }

    std::vector<Row> rows_;
    RowTable<std::size_t> lastRowOf_;
};

struct VdwParams {
    double radius = 0; ///< A
    double depth = 0;  ///< kcal/mol
};

struct Parameters {
    Table<3, StretchParams> stretches;
    std::array<VdwParams, otherElement + 1> vdw; ///< by type
    Table<3, BendParams> bends;
    Table<1, double> planarCentres;   ///< kcal/mol/A^2
    Table<5, TorsionParams> torsions; ///< a negative periodicity puts a minimum at 0 degrees
};

/// Nothing, after a message, if the file or one of its sections is missing or a row is malformed.
std::optional<Parameters> readParameters(int messageLevel);

} // namespace zq::sybyl
