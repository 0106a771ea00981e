// Arithmetic on the minimizers' vectors. They are short, so plain loops beat a call into BLAS.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace zq {

using Vector = std::span<double>;
using ConstVector = std::span<const double>;

/// The `n` doubles that a by-reference caller passes.
template <class Double>
std::span<Double> vectorAt(Double* first, int n)
{
    return {first, static_cast<std::size_t>(first ? std::max(n, 0) : 0)};
}

template <class Double>
auto triplesOf(std::span<Double> v)
{
    return asPoints(v.data(), v.size() / 3);
}

inline double dot(ConstVector a, ConstVector b)
{
    double sum = 0;
#pragma omp simd reduction(+ : sum)
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

inline double normSquared(ConstVector a)
{
    return dot(a, a);
}

inline double norm(ConstVector a)
{
    return std::sqrt(normSquared(a));
}

/// The largest absolute value among the components of `a`.
inline double largestMagnitude(ConstVector a)
{
    double largest = 0;
    for (double component : a)
        largest = std::max(largest, std::abs(component));
    return largest;
}

/// The largest squared length among the x, y, z triples of `a`; numbers after the last whole triple count as
/// one more.
double largestTripleSquared(ConstVector a);

/// to = from
inline void assign(Vector to, ConstVector from)
{
    std::copy_n(from.begin(), to.size(), to.begin());
}

/// to = factor from
inline void assign(Vector to, ConstVector from, double factor)
{
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = factor * from[i];
}

/// to += factor from
inline void addScaled(Vector to, double factor, ConstVector from)
{
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] += factor * from[i];
}

/// to = start + step direction; `to` may be either of the two.
inline void assignStep(Vector to, ConstVector start, double step, ConstVector direction)
{
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = start[i] + step * direction[i];
}

inline void scale(Vector a, double factor)
{
    assign(a, a, factor);
}

} // namespace zq
