// What the pair-list path keeps in a record from one evaluation to the next.
#pragma once

#include "mechanics3/nonbonded/neighbour_search.hpp"

#include <zqmin/records/force_field.hpp>

#include <array>
#include <bitset>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace zq {

/// The atoms in separate columns, over which the far class runs in vector registers.
struct FarColumns {
    enum Column { X, Y, Z, Charge, Body, Weight, Gx, Gy, Gz, Hxx, Hxy, Hxz, Hyy, Hyz, Hzz, count };

    std::vector<double> values;
    std::size_t stride = 0;
    /// The higher atom of each pair, and the rows of pairs that share their lower atom: its number and
    /// where its pairs end.
    std::vector<int> partners, rowAtoms;
    std::vector<std::size_t> rowEnds;

    double* operator[](Column column) { return values.data() + column * stride; }
};

/// The far class at one geometry, from which it is extrapolated to those close by.
struct SavedFarClass {
    double farSavedEnergy = 0;
    std::vector<Vec3> farSavedGrad, farSavedXyz;
};

/// By atom. Fields lack the Coulomb constant: e/A^2.
struct DipoleWork {
    std::vector<Vec3> polField;  ///< of the charges and the permanent dipoles
    std::vector<Vec3> permanent; ///< e A; empty when no bond has a dipole
    std::vector<Vec3> trial;
};

/// Leaves the numbers that a vector grows by as they come, for a vector whose every element is written
/// before it is read.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

/// What the pairs of one list take from their atoms' charges and van der Waals classes, which no move of
/// the atoms changes, in columns in the order of the list. Made when a list is seen a second time with as
/// many pairs, and dropped whenever the list, the charges, the classes or the entries of the table that
/// its pairs read are not those it was made from.
struct PairConstants {
    /// Then the powers of R* that the buffered 14-7 form takes.
    enum Column { Charges, RStar, Eps, Tail0, Tail1, Tail2, Buffered, Seventh, BufferedSeventh, count };
    static constexpr std::size_t tableWidth = sizeof(VdwPair) / sizeof(double);

    const PairList* list = nullptr;
    bool made = false; ///< else only the list and its size are noted
    bool blocksFound = false;
    HessMap::Source blocksFrom; ///< the Hessian map that the pairs' blocks were found in
    std::size_t pairs = 0, charged = 0, classed = 0, rows = 0, stride = 0;
    /// How many batches the list is taken in, and the rows that they reach, a row counted again in each.
    std::size_t batches = 0, batchRows = 0;
    /// The table's shape, and how many of its entries the pairs read.
    std::size_t tableSize = 0, classCount = 0, entries = 0;
    std::size_t columnsStart = 0; ///< in `numbers`, on a cache line
    /// Whether each of the first batches had every pair short of both cut-offs when last evaluated, and so
    /// is guessed to have at the next.
    static constexpr std::size_t guessedBatches = 256;
    std::bitset<guessedBatches> insideLastTime;
    /// The keys and the atoms' van der Waals classes that they were made from; then the higher atom of
    /// each pair, the rows of pairs that share their lower atom (its number and where its pairs end), each
    /// pair's block in the Hessian map once `blocksFound` (where its first number lies among the blocks'
    /// numbers), where the pair's lower and higher atoms' first
    /// coordinates lie among the coordinates taken as numbers, the rows that each batch reaches (where its
    /// rows begin among them, then their lower atoms and where their pairs end, counted from the batch's
    /// first pair), and where the entries read begin among the table's bytes.
    std::vector<int, UnfilledAllocator<int>> integers;
    /// The charges that they were made from; then the columns, on a cache line; then the entries of the
    /// table that they were made from.
    std::vector<double, UnfilledAllocator<double>> numbers;

    std::span<const int> keys() const { return {integers.data(), pairs}; }
    std::span<const int> classes() const { return {integers.data() + pairs, classed}; }
    const int* partners() const { return integers.data() + pairs + classed; }
    const int* rowAtoms() const { return partners() + pairs; }
    const int* rowEnds() const { return rowAtoms() + rows; }
    const int* blocks() const { return rowEnds() + rows; }
    int* blocks() { return integers.data() + 2 * pairs + classed + 2 * rows; }
    const int* lowerPlaces() const { return blocks() + pairs; }
    const int* higherPlaces() const { return lowerPlaces() + pairs; }
    /// Batch b's rows are those from `batchRowStarts()[b]` to `batchRowStarts()[b + 1]`.
    const int* batchRowStarts() const { return higherPlaces() + pairs; }
    const int* batchRowAtoms() const { return batchRowStarts() + batches + 1; }
    const int* batchRowEnds() const { return batchRowAtoms() + batchRows; }
    std::span<const int> entryOffsets() const { return {batchRowEnds() + batchRows, entries}; }
    std::span<const double> charges() const { return {numbers.data(), charged}; }
    std::span<const double> entryValues() const
    {
        return {numbers.data() + numbers.size() - entries * tableWidth, entries * tableWidth};
    }
    const double* operator[](Column column) const { return numbers.data() + columnsStart + column * stride; }
};

static_assert(sizeof(VdwPair) % sizeof(double) == 0);

struct PairListWork {
    NeighbourSearch search;
    std::array<PairConstants, 4> pairConstants; ///< of the lists of one evaluation, given to others in turn
    std::size_t nextPairConstants = 0;
    FarColumns farColumns;
    SavedFarClass savedFar;
    DipoleWork dipoles;
};

} // namespace zq
