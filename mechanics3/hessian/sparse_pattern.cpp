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
    if (isComplete(matrix))
        return completeTriangle(n, false); // in any order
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

bool isComplete(const SparsePattern& pattern)
{
    const auto n = static_cast<std::size_t>(pattern.order());
    if (pattern.columns.size() != n * (n - (n > 0)) / 2)
        return false;
    // As many entries as pairs, so there is one of each unless one is out of place or listed twice. Each is
    // marked where it is listed; a pair listed twice finds the mark in either place.
    std::vector<unsigned char> listed(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* const row = listed.data() + i * n;
        for (const int column : pattern.row(static_cast<int>(i))) {
            const auto j = static_cast<std::size_t>(column);
            if (j >= n || j == i || (row[j] | listed[j * n + i]) != 0)
                return false;
            row[j] = 1;
        }
    }
    return true;
}

SparsePattern completeTriangle(int order, bool lowerRows)
{
    const auto n = static_cast<std::size_t>(std::max(order, 0));
    SparsePattern pattern;
    pattern.rowStart.resize(n + 1);
    pattern.columns.resize(n * (n - (n > 0)) / 2);
    int* column = pattern.columns.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = lowerRows ? 0 : i + 1, end = lowerRows ? i : n;
        for (std::size_t j = first; j < end; ++j)
            *column++ = static_cast<int>(j);
        pattern.rowStart[i + 1] = static_cast<std::size_t>(column - pattern.columns.data());
    }
    return pattern;
}

} // namespace zq
