// Batches of bonded terms laid out as columns of numbers, one row for each term, so that a loop down the
// rows fills vector registers. A batch is gathered one term at a time, evaluated down its columns, and its
// derivatives are then spread over the atoms in the order of the terms, as the plain loops spread them.
#pragma once

#include "ZQUtils/utils/term_loops.hpp"
#include "mechanics3/energy/internal_coordinates.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <zqmin/records/energy.hpp>
#include <zqmin/records/vec3.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <tuple>

namespace zq {

/// Calls `evaluate.template operator()<level>()` with the level asked for as a constant, so that each level's
/// loops are compiled apart. Both it and `evaluate` must inline into the caller's vector clone.
template <class Evaluate>
[[gnu::always_inline]] inline void atDerivativeLevel(Derivatives level, Evaluate&& evaluate)
{
    switch (level) {
    case Derivatives::None:
        return evaluate.template operator()<Derivatives::None>();
    case Derivatives::Gradient:
        return evaluate.template operator()<Derivatives::Gradient>();
    case Derivatives::Hessian:
        return evaluate.template operator()<Derivatives::Hessian>();
    }
}

/// Terms in a batch.
inline constexpr int termBatchSize = 32;
using TermColumn = double[termBatchSize];

struct VecColumns {
    alignas(64) TermColumn x, y, z;

    Vec3 operator[](int k) const { return {x[k], y[k], z[k]}; }
    void put(int k, Vec3 v) { x[k] = v.x, y[k] = v.y, z[k] = v.z; }
};

struct MatColumns {
    std::array<VecColumns, 3> rows;

    Mat3 operator[](int k) const { return {{rows[0][k], rows[1][k], rows[2][k]}}; }
    void put(int k, const Mat3& m)
    {
#pragma GCC unroll 3
        for (int row = 0; row < 3; ++row)
            rows[row].put(k, m[row]);
    }
};

inline void addTo(MatColumns& columns, int k, const Mat3& m)
{
    columns.put(k, columns[k] + m);
}

/// An arm with its length, as the stretches left it.
struct ArmColumns {
    VecColumns vector;
    alignas(64) TermColumn r, inverse;

    Arm operator[](int k) const { return {vector[k], {r[k], inverse[k]}}; }
    void put(int k, const Arm& arm) { vector.put(k, arm.vector), r[k] = arm.r, inverse[k] = arm.inverse; }
};

/// The two arms of block `index` of `ArmBlocks<arms>`.
template <std::size_t arms>
constexpr std::array<std::size_t, 2> armsOfBlock(std::size_t index)
{
    for (std::size_t a = 0; a < arms; ++a)
        for (std::size_t b = a; b < arms; ++b)
            if (index-- == 0)
                return {a, b};
    return {};
}

/// The slope by arm `arm`, out of those given, without building an array.
template <std::size_t arm, class... Slopes>
[[gnu::always_inline]] inline Vec3 slopeBy(const Slopes&... slopes)
{
    return std::get<arm>(std::forward_as_tuple(slopes...));
}

/// Where `DerivativeColumns::putDerivatives` forms the pivot's blocks.
enum class PivotBlocks { Here, Apart };

/// The derivatives of a term of `arms + 1` atoms, by its arms.
template <std::size_t arms>
struct DerivativeColumns {
    alignas(64) TermColumn energy;                      ///< the term
    std::array<VecColumns, arms> first;                 ///< of the term, by each arm (`putPulls`)
    VecColumns pivotPull;                               ///< of the term, taken from the pivot (`putPulls`)
    std::array<MatColumns, arms*(arms + 1) / 2> second; ///< of the term
    std::array<MatColumns, arms> withPivot;             ///< of the term, by each arm's atom and the pivot
    MatColumns ofPivot;                                 ///< of the term, by the pivot twice

    void putFirst(int k, const ArmVectors<arms>& byArm)
    {
#pragma GCC unroll 3
        for (std::size_t a = 0; a < arms; ++a)
            first[a].put(k, byArm[a]);
    }
    /// The term's derivatives by the arms, `scale` times the coordinate's `slopes`, and their sum, which the
    /// pivot takes: the products and sums of `TermSum::addGradient`, in its order.
    template <class... Slopes>
    [[gnu::always_inline]] void putPulls(int k, double scale, const Slopes&... slopes)
    {
        static_assert(sizeof...(Slopes) == arms);
        Vec3 total;
        std::size_t a = 0;
        const auto put = [&](Vec3 byCoordinate) {
            const Vec3 pull = scale * byCoordinate;
            first[a++].put(k, pull);
            total += pull;
        };
        (put(slopes), ...);
        pivotPull.put(k, total);
    }

    /// Block `index` of the term `f` of the coordinate that has these `slopes`, as `chainRule` forms it.
    template <class Index, class... Slopes>
    [[gnu::always_inline]] void putChained(int k, Index index, Radial f, const Mat3& coordinateBlock,
                                           const Slopes&... slopes)
    {
        constexpr auto pair = armsOfBlock<arms>(Index::value);
        second[index].put(k, f.d1 * coordinateBlock +
                                 outer(f.d2 * slopeBy<pair[0]>(slopes...), slopeBy<pair[1]>(slopes...)));
    }

    /// What `level` asks of row `k`, the term `f` of `coordinate`: the pulls, and the blocks with the
    /// pivot's unless they are left to a loop of their own (`PivotBlocks::Apart`, which keeps fewer numbers
    /// at hand in a long loop). `slopes()` answers the coordinate's slopes by the arms, as a tuple; it is
    /// called only for derivatives.
    template <Derivatives level, PivotBlocks pivotBlocks = PivotBlocks::Here, class Coordinate, class Slopes>
    [[gnu::always_inline]] void putDerivatives(int k, Radial f, const Coordinate& coordinate, Slopes slopes)
    {
        if constexpr (level >= Derivatives::Gradient) {
            const auto bySlopes = slopes();
            std::apply([&](const auto&... slope) { putPulls(k, f.d1, slope...); }, bySlopes);
            if constexpr (level == Derivatives::Hessian) {
                coordinate.forEachSecond([&](auto index, const Mat3& block) {
                    std::apply([&](const auto&... slope) { putChained(k, index, f, block, slope...); },
                               bySlopes);
                });
                if constexpr (pivotBlocks == PivotBlocks::Here)
                    putPivotBlocks(k);
            }
        }
    }

    /// The pivot's blocks of row `k`, from the arms' blocks: every row of a term's Hessian sums to zero.
    /// They are subtracted in the order of `TermSum::addHessian`, so that both give the same bits.
    [[gnu::always_inline]] void putPivotBlocks(int k)
    {
        std::array<Mat3, arms> with{};
        Mat3 own;
        std::size_t block = 0;
#pragma GCC unroll 3
        for (std::size_t a = 0; a < arms; ++a) {
            with[a] -= second[block++][k];
#pragma GCC unroll 3
            for (std::size_t b = a + 1; b < arms; ++b) {
                const Mat3 ab = second[block++][k];
                with[a] -= ab;
                with[b] -= transposed(ab);
            }
            withPivot[a].put(k, with[a]);
            own -= with[a];
        }
        ofPivot.put(k, own);
    }

    void putSecond(int k, const ArmBlocks<arms>& blocks)
    {
#pragma GCC unroll 6
        for (std::size_t b = 0; b < blocks.size(); ++b)
            second[b].put(k, blocks[b]);
    }
    ArmBlocks<arms> secondOf(int k) const
    {
        ArmBlocks<arms> blocks;
        for (std::size_t b = 0; b < blocks.size(); ++b)
            blocks[b] = second[b][k];
        return blocks;
    }
};

} // namespace zq
