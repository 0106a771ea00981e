// A potential as a series in solid harmonics, to the seventh order.
#pragma once

#include <array>
#include <complex>

namespace zq {

/// The coefficients X(l, m) for 0 <= m <= l; X(l, -m) is (-1)^m times the conjugate of X(l, m).
struct Expansion {
    static constexpr int order = 7;
    static constexpr int indexOf(int l, int m) { return l * (l + 1) / 2 + m; }
    static constexpr int size = (order + 1) * (order + 2) / 2;

    std::array<std::complex<double>, size> terms{};

    std::complex<double>& operator()(int l, int m) { return terms[indexOf(l, m)]; }
    std::complex<double> operator()(int l, int m) const { return terms[indexOf(l, m)]; }

    void add(const Expansion& other, double factor = 1)
    {
        for (int k = 0; k < size; ++k)
            terms[k] += factor * other.terms[k];
    }
};

// Callers outside the library see 72 doubles, the real part of each coefficient first.
static_assert(sizeof(Expansion) == 72 * sizeof(double));

} // namespace zq
