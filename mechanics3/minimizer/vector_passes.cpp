#include "mechanics3/minimizer/vector_passes.hpp"

#include "ZQUtils/utils/wide_vectors.hpp"

#include <algorithm>
#include <type_traits>

// Each sum is reduced as the plain build reduces `dot`, on registers of two numbers: the even and the odd
// places summed apart, a last odd number added to the even sum, then the two added. A wide register takes
// four numbers at a time and adds its halves to the two sums in turn, which keeps that order, so the results
// keep their bits on every machine. The wide version has no fused multiply-adds, which would round
// differently.

namespace zq {
namespace {

using Four = double __attribute__((vector_size(32)));
using Two = double __attribute__((vector_size(16)));

/// The same, at any place of a vector of doubles.
using LooseFour = double __attribute__((vector_size(32), aligned(8), may_alias));
using LooseTwo = double __attribute__((vector_size(16), aligned(8), may_alias));

[[gnu::always_inline]] inline LooseFour& four(double& first)
{
    return reinterpret_cast<LooseFour&>(first);
}

[[gnu::always_inline]] inline const LooseFour& four(const double& first)
{
    return reinterpret_cast<const LooseFour&>(first);
}

[[gnu::always_inline]] inline LooseTwo& two(double& first)
{
    return reinterpret_cast<LooseTwo&>(first);
}

[[gnu::always_inline]] inline const LooseTwo& two(const double& first)
{
    return reinterpret_cast<const LooseTwo&>(first);
}

/// A sum taken as `dot` takes it.
struct PairedSum {
    Two lanes{};

    [[gnu::always_inline]] void addFour(const Four& v)
    {
        lanes += __builtin_shufflevector(v, v, 0, 1);
        lanes += __builtin_shufflevector(v, v, 2, 3);
    }
    [[gnu::always_inline]] void addTwo(const Two& v) { lanes += v; }
    [[gnu::always_inline]] void add(const Four& v) { addFour(v); }
    [[gnu::always_inline]] void add(const Two& v) { addTwo(v); }
    [[gnu::always_inline]] void addLast(double v) { lanes[0] += v; }
    [[gnu::always_inline]] double total() const { return (0.0 + lanes[0]) + lanes[1]; }
};

/// Two such sums on the halves of one register, so that a pair of products is added by two shuffles and two
/// additions where apart they take two extractions and four additions. Each half sums as `PairedSum` does.
struct TwoPairedSums {
    Four lanes{};

    [[gnu::always_inline]] void add(const Four& v, const Four& w)
    {
        lanes += __builtin_shufflevector(v, w, 0, 1, 4, 5);
        lanes += __builtin_shufflevector(v, w, 2, 3, 6, 7);
    }
    [[gnu::always_inline]] void add(const Two& v, const Two& w)
    {
        lanes += __builtin_shufflevector(v, w, 0, 1, 2, 3);
    }
    [[gnu::always_inline]] void addLast(double v, double w)
    {
        lanes[0] += v;
        lanes[2] += w;
    }
    [[gnu::always_inline]] double first() const { return (0.0 + lanes[0]) + lanes[1]; }
    [[gnu::always_inline]] double second() const { return (0.0 + lanes[2]) + lanes[3]; }
};

/// One step of `takeStep` on the numbers of a register, four or two: x += step p, r += against Hp, and their
/// products added to the sums.
template <class Loose, class Tight = std::conditional_t<sizeof(Loose) == sizeof(Four), Four, Two>>
[[gnu::always_inline]] inline void stepLanes(Loose& x, Loose& r, double step, double against, const Loose& p,
                                             const Loose& Hp, const Loose& b, TwoPairedSums& rrAndRx,
                                             PairedSum& bx)
{
    const Tight xi = x + step * p;
    const Tight ri = r + against * Hp;
    x = xi;
    r = ri;
    rrAndRx.add(ri * ri, ri * xi);
    bx.add(b * xi);
}

} // namespace

ZQ_EXACT_WIDE_VECTORS double pairedDot(ConstVector a, ConstVector b)
{
    const std::size_t n = a.size();
    PairedSum sum;
    std::size_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4)
        sum.addFour(four(a[i]) * four(b[i]));
    if (i + 2 <= n) {
        sum.addTwo(two(a[i]) * two(b[i]));
        i += 2;
    }
    if (i < n)
        sum.addLast(a[i] * b[i]);
    return sum.total();
}

ZQ_EXACT_WIDE_VECTORS void startIteration(ConstVector from, double sign, Vector x, Vector b, Vector r,
                                          Vector z, Vector p)
{
    const std::size_t n = x.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Four start = sign * four(from[i]);
        four(x[i]) = Four{};
        four(b[i]) = four(r[i]) = four(z[i]) = four(p[i]) = start;
    }
    for (; i < n; ++i) {
        x[i] = 0;
        b[i] = r[i] = z[i] = p[i] = sign * from[i];
    }
}

ZQ_EXACT_WIDE_VECTORS void turnDirection(Vector p, ConstVector z, double factor)
{
    const std::size_t n = p.size();
    std::size_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4)
        four(p[i]) = four(z[i]) + factor * four(p[i]);
    for (; i < n; ++i)
        p[i] = z[i] + factor * p[i];
}

ZQ_EXACT_WIDE_VECTORS TwoSums curvatureSums(ConstVector p, ConstVector Hp)
{
    const std::size_t n = p.size();
    TwoPairedSums sums;
    std::size_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        const Four pi = four(p[i]);
        sums.add(pi * four(Hp[i]), pi * pi);
    }
    if (i + 2 <= n) {
        const Two pi = two(p[i]);
        sums.add(pi * two(Hp[i]), pi * pi);
        i += 2;
    }
    if (i < n)
        sums.addLast(p[i] * Hp[i], p[i] * p[i]);
    return {sums.first(), sums.second()};
}

ZQ_EXACT_WIDE_VECTORS StepSums takeStep(Vector x, Vector r, double step, double against, ConstVector p,
                                        ConstVector Hp, ConstVector b)
{
    const std::size_t n = x.size();
    TwoPairedSums rrAndRx;
    PairedSum bx;
    std::size_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4)
        stepLanes(four(x[i]), four(r[i]), step, against, four(p[i]), four(Hp[i]), four(b[i]), rrAndRx, bx);
    if (i + 2 <= n) {
        stepLanes(two(x[i]), two(r[i]), step, against, two(p[i]), two(Hp[i]), two(b[i]), rrAndRx, bx);
        i += 2;
    }
    if (i < n) {
        x[i] += step * p[i];
        r[i] += against * Hp[i];
        rrAndRx.addLast(r[i] * r[i], r[i] * x[i]);
        bx.addLast(b[i] * x[i]);
    }
    return {rrAndRx.first(), rrAndRx.second(), bx.total()};
}

// Four triples at a time, each on a lane; every squared length is summed as one triple alone sums it, and the
// largest is the same whichever lane finds it.
ZQ_EXACT_WIDE_VECTORS double largestTripleSquared(ConstVector a)
{
    double largest = 0;
    std::size_t i = 0;
    if (a.size() >= 12) {
        Four lanes{};
        for (; i + 12 <= a.size(); i += 12) {
            // (x0, y0, z0, x1), (y1, z1, x2, y2) and (z2, x3, y3, z3), turned into the four x, y and z.
            const Four first = four(a[i]), second = four(a[i + 4]), third = four(a[i + 8]);
            const Four xy02 = __builtin_shufflevector(first, second, 0, 1, 6, 7),
                       zx13 = __builtin_shufflevector(first, third, 2, 3, 4, 5),
                       yz13 = __builtin_shufflevector(second, third, 0, 1, 6, 7);
            const Four x = __builtin_shufflevector(xy02, zx13, 0, 5, 2, 7),
                       y = __builtin_shufflevector(xy02, yz13, 1, 4, 3, 6),
                       z = __builtin_shufflevector(zx13, yz13, 0, 5, 2, 7);
            const Four squared = x * x + y * y + z * z;
            lanes = lanes < squared ? squared : lanes;
        }
        for (int lane = 0; lane < 4; ++lane)
            largest = std::max(largest, lanes[lane]);
    }
    for (; i + 3 <= a.size(); i += 3)
        largest = std::max(largest, a[i] * a[i] + a[i + 1] * a[i + 1] + a[i + 2] * a[i + 2]);
    double rest = 0;
    for (std::size_t k = i; k < a.size(); ++k)
        rest += a[k] * a[k];
    return std::max(largest, rest);
}

} // namespace zq
