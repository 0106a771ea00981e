// A host's arrays in a record's place for the length of one call: the routines over a host's own arrays
// lend them to the record, let the engine's routine work on it, and hand back what it wrote.
#pragma once

#include <zqmin/records/block_hessian.hpp>
#include <zqmin/records/energy.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace zq {

/// The derivatives a host asks for by its two flags.
inline Derivatives levelOf(int gradFlag, int hessFlag)
{
    return gradFlag ? (hessFlag ? Derivatives::Hessian : Derivatives::Gradient) : Derivatives::None;
}

/// Holds another value in a record's place, and puts the record's back however the call ends.
template <class T>
class Swapped {
public:
    Swapped(T& slot, T lent) : slot_(slot), own_(std::move(lent)) { std::swap(slot_, own_); }
    ~Swapped() { std::swap(slot_, own_); }
    Swapped(const Swapped&) = delete;
    Swapped& operator=(const Swapped&) = delete;

    T& lent() { return slot_; }

private:
    T& slot_;
    T own_;
};

/// The upper triangle xx, xy, xz, yy, yz, zz of a symmetric block.
inline constexpr int upperTriangle[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

inline Mat3 fromUpperTriangle(const double* values)
{
    Mat3 block;
    for (int v = 0; v < 6; ++v)
        block[upperTriangle[v][0]][upperTriangle[v][1]] = block[upperTriangle[v][1]][upperTriangle[v][0]] =
            values[v];
    return block;
}

inline void toUpperTriangle(const Mat3& block, double* values)
{
    for (int v = 0; v < 6; ++v)
        values[v] = block[upperTriangle[v][0]][upperTriangle[v][1]];
}

/// Puts the host's copy of a record's array in its place for the lifetime of the loan.
template <class T>
class Loan {
public:
    Loan(std::vector<T>& slot, std::vector<T> lent) : slot_(slot), own_(std::move(lent)) { slot_.swap(own_); }
    ~Loan() { slot_.swap(own_); }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    const std::vector<T>& lent() const { return slot_; }

private:
    std::vector<T>& slot_;
    std::vector<T> own_;
};

inline void readBlock(const double* from, Mat3& block)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            block[row][column] = from[3 * row + column];
}

inline void writeBlock(const Mat3& block, double* to)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            to[3 * row + column] = block[row][column];
}

/// The host's Hessian, 9 (N + B) numbers, in the record's place while a term adds to it.
class LentHessian {
public:
    LentHessian(BlockHessian& hessian, int atoms, double* values) : values_(values)
    {
        const int blocks = hessian.map.hessBlockCount();
        std::vector<Mat3> diagonal(atoms), offDiagonal(blocks + 1);
        for (int a = 0; a < atoms; ++a)
            readBlock(values + 9 * a, diagonal[a]);
        for (int b = 0; b < blocks; ++b)
            readBlock(values + 9 * (atoms + b), offDiagonal[b]);
        diagonal_.emplace(hessian.diagonal, std::move(diagonal));
        offDiagonal_.emplace(hessian.offDiagonal, std::move(offDiagonal));
    }
    void handBack() const
    {
        const auto& diagonal = diagonal_->lent();
        const auto& offDiagonal = offDiagonal_->lent();
        for (std::size_t a = 0; a < diagonal.size(); ++a)
            writeBlock(diagonal[a], values_ + 9 * a);
        for (std::size_t b = 0; b + 1 < offDiagonal.size(); ++b)
            writeBlock(offDiagonal[b], values_ + 9 * (diagonal.size() + b));
    }

private:
    double* values_;
    std::optional<Loan<Mat3>> diagonal_, offDiagonal_;
};

} // namespace zq
