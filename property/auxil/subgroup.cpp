#include "property/auxil/subgroup.hpp"

#include "property/auxil/atom_matcher.hpp"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <optional>
#include <utility>

namespace zq {
namespace {

using Members = std::bitset<maxSymmetryOperations>;

class MultiplicationTable {
public:
    explicit MultiplicationTable(const std::vector<SymmetryOperation>& operations) : size(operations.size())
    {
        constexpr double rounding = 1e-9;
        for (const SymmetryOperation& a : operations)
            for (const SymmetryOperation& b : operations) {
                const Mat3 product = a.matrix * b.matrix;
                const auto found = std::ranges::find_if(operations, [&](const SymmetryOperation& c) {
                    return match(product, c.matrix, rounding);
                });
                products.push_back(found - operations.begin());
            }
    }

    bool isClosed() const { return std::ranges::find(products, size) == products.end(); }

    /// The group that `members` generate, unless it needs an operation that is not in the table.
    std::optional<Members> closure(Members members) const
    {
        for (Members before; before != members;) {
            before = members;
            for (std::size_t a = 0; a < size; ++a)
                for (std::size_t b = 0; b < size && members[a]; ++b) {
                    if (!members[b])
                        continue;
                    const std::size_t product = products[a * size + b];
                    if (product == size)
                        return std::nullopt;
                    members.set(product);
                }
        }
        return members;
    }

    /// Grows every subgroup from the identity, a generator at a time; a point group has a few hundred at
    /// most.
    Members largestSubgroup() const
    {
        std::vector<Members> subgroups{Members().set(0)};
        for (std::size_t next = 0; next < subgroups.size(); ++next)
            for (std::size_t generator = 1; generator < size; ++generator) {
                if (subgroups[next][generator])
                    continue;
                const auto larger = closure(Members(subgroups[next]).set(generator));
                if (larger && std::ranges::find(subgroups, *larger) == subgroups.end())
                    subgroups.push_back(*larger);
            }
        return std::ranges::max(subgroups, {}, [](Members members) { return members.count(); });
    }

private:
    std::size_t size;
    std::vector<std::size_t> products; ///< row by row; `size` where the product is missing
};

} // namespace

void keepLargestSubgroup(std::vector<SymmetryOperation>& operations)
{
    const MultiplicationTable table(operations);
    if (table.isClosed())
        return;
    const Members members = table.largestSubgroup();
    std::vector<SymmetryOperation> kept;
    for (std::size_t k = 0; k < operations.size(); ++k)
        if (members[k])
            kept.push_back(std::move(operations[k]));
    operations = std::move(kept);
}

} // namespace zq
