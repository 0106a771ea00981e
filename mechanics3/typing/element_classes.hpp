// The families of elements that typing rules and empirical parameter rules tell apart.
#pragma once

namespace zq {

/// Atomic numbers by symbol, for rule tables.
namespace element {
constexpr int dummy = 0, H = 1, Li = 3, B = 5, C = 6, N = 7, O = 8, F = 9, Ne = 10, Na = 11, Mg = 12, Al = 13,
              Si = 14, P = 15, S = 16, Cl = 17, K = 19, Ca = 20, Fe = 26, Cu = 29, Zn = 30, Ge = 32, Se = 34,
              Br = 35, Sn = 50, I = 53, Pb = 82;
} // namespace element

constexpr bool isOneOf(int value, auto... candidates)
{
    return ((value == candidates) || ...);
}

constexpr bool isHalogen(int z)
{
    return isOneOf(z, 9, 17, 35, 53, 85);
}

constexpr bool isNobel(int z)
{
    return isOneOf(z, 2, 10, 18, 36, 54, 86, 118);
}

constexpr bool isMetal(int z)
{
    const auto within = [z](int first, int last) { return z >= first && z <= last; };
    return z > 2 && !within(5, 10) && !within(14, 18) && !within(33, 36) && !within(52, 54) &&
           !within(85, 86);
}

} // namespace zq
