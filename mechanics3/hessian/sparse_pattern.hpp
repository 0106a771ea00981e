// Where a sparse symmetric matrix has entries, and where its triangular factor will have them.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cstddef>
#include <span>
#include <vector>

namespace zq {

/// Compressed rows without the diagonal. A symmetric pair is listed once, in either of its rows.
struct SparsePattern {
    std::vector<std::size_t> rowStart{0};
    std::vector<int> columns;

    int order() const { return static_cast<int>(rowStart.size()) - 1; }
    std::span<const int> row(int i) const
    {
        return {columns.data() + rowStart[i], rowStart[i + 1] - rowStart[i]};
    }

    void closeRow() { rowStart.push_back(columns.size()); }
    void clear()
    {
        rowStart.assign(1, 0);
        columns.clear();
    }

    friend bool operator==(const SparsePattern&, const SparsePattern&) = default;
};

/// A sparse symmetric matrix of 3 x 3 blocks.
struct BlockMatrix {
    SparsePattern pattern;
    std::vector<Mat3> diagonal;    ///< only their upper triangles are factored
    std::vector<Mat3> offDiagonal; ///< parallel to `pattern.columns`
};

/// Where each row stands in `order`, which lists the rows in their new sequence.
std::vector<int> inversePermutation(std::span<const int> order);

/// The upper triangular factor's pattern after row i has moved to `place[i]`; columns ascend.
SparsePattern factorPattern(const SparsePattern& matrix, std::span<const int> place);

/// The same entries listed by column; rows ascend.
SparsePattern transposed(const SparsePattern& pattern);

/// Whether every pair of distinct rows is listed, each once, and nothing else: a matrix with every block.
bool isComplete(const SparsePattern& pattern);
/// Every pair of distinct rows of an order, in the row of its lower one (`lowerRows` false) or its higher
/// one; columns ascend. The first is the factor of a complete pattern, the second its transpose.
SparsePattern completeTriangle(int order, bool lowerRows);

} // namespace zq
