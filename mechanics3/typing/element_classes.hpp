// The families of elements that typing rules and empirical parameter rules tell apart.
#pragma once

namespace zq {

constexpr bool isHalogen(int z)
{
    return z == 9 || z == 17 || z == 35 || z == 53 || z == 85;
}

constexpr bool isNobel(int z)
{
    return z == 2 || z == 10 || z == 18 || z == 36 || z == 54 || z == 86 || z == 118;
}

constexpr bool isMetal(int z)
{
    const auto within = [z](int first, int last) { return z >= first && z <= last; };
    return z > 2 && !within(5, 10) && !within(14, 18) && !within(33, 36) && !within(52, 54) &&
           !within(85, 86);
}

} // namespace zq
