// A dense matrix over the coordinates of atoms, seen as 3 x 3 blocks.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cstddef>
#include <span>

namespace zq {

/// A view of 3N x 3N numbers, row by row.
class DenseBlocks {
public:
    DenseBlocks(std::span<double> values, int atomCount) : values_(values), n_(3 * atomCount) {}

    std::span<double> row(int i) const { return values_.subspan(i * n_, n_); }
    double& operator()(int i, int j) const { return values_[i * n_ + j]; }

    Mat3 block(int a, int b) const
    {
        Mat3 block;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                block[p][q] = (*this)(3 * a + p, 3 * b + q);
        return block;
    }

    /// Sets the block, and its mirror image across the diagonal.
    void setSymmetric(int a, int b, const Mat3& block) const
    {
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                (*this)(3 * a + p, 3 * b + q) = (*this)(3 * b + q, 3 * a + p) = block[p][q];
    }

private:
    std::span<double> values_;
    std::size_t n_;
};

} // namespace zq
