// Mathematical constants and angle conversions.
#pragma once

#include <numbers>

namespace zq {

inline constexpr double pi = std::numbers::pi;
inline constexpr double twoPi = 2.0 * pi;
inline constexpr double degreesPerRadian = 180.0 / pi;
inline constexpr double radiansPerDegree = pi / 180.0;

constexpr double toDegrees(double radians)
{
    return radians * degreesPerRadian;
}

constexpr double toRadians(double degrees)
{
    return degrees * radiansPerDegree;
}

template <class Number>
constexpr Number square(Number x)
{
    return x * x;
}

} // namespace zq
