#include "mechanics3/hessian/sparse_pattern.hpp"

#include <algorithm>
#include <numeric>

namespace zq {
namespace {

/// Collects entries that come in any order. `forEachEntry(add)` calls add(row, column) and is run twice.
template <class Entries>
SparsePattern gatherRows(int order, Entries forEachEntry)
{
    SparsePattern pattern;
    pattern.rowStart.assign(order + 1, 0);
    forEachEntry([&](int row, int) { ++pattern.rowStart[row + 1]; });
    std::partial_sum(pattern.rowStart.begin(), pattern.rowStart.end(), pattern.rowStart.begin());

    pattern.columns.resize(pattern.rowStart.back());
    std::vector<std::size_t> next = pattern.rowStart;
    forEachEntry([&](int row, int column) { pattern.columns[next[row]++] = column; });
    return pattern;
}

} // namespace

std::vector<int> inversePermutation(std::span<const int> order)
{
    std::vector<int> place(order.size());
    for (int k = 0; k < std::ssize(order); ++k)
        place[order[k]] = k;
    return place;
}

// Column k of the factor holds the rows met on climbing the elimination tree from the matrix's own
// entries in that column (Liu, SIAM J. Matrix Anal. Appl. 11, 134).
SparsePattern factorPattern(const SparsePattern& matrix, std::span<const int> place)
{
    const int n = matrix.order();
    const SparsePattern earlier = gatherRows(n, [&](auto add) {
        for (int i = 0; i < n; ++i)
            for (int j : matrix.row(i))
                add(std::max(place[i], place[j]), std::min(place[i], place[j]));
    });

    std::vector<int> parent(n, -1), lastColumn(n);
    return gatherRows(n, [&](auto add) {
        for (int k = 0; k < n; ++k) {
            lastColumn[k] = k;
            for (int row : earlier.row(k)) {
                for (; lastColumn[row] != k; row = parent[row]) {
                    if (parent[row] < 0)
                        parent[row] = k;
                    lastColumn[row] = k;
                    add(row, k);
                }
            }
        }
    });
}

SparsePattern transposed(const SparsePattern& pattern)
{
    return gatherRows(pattern.order(), [&](auto add) {
        for (int i = 0; i < pattern.order(); ++i)
            for (int j : pattern.row(i))
                add(j, i);
    });
}

} // namespace zq
