// A Lennard-Jones cluster with analytic derivatives, written without the engine.
#pragma once

#include "tests/support/random.hpp"

#include <zqmin/records/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace zq::test {

/// A well of depth 1 at 3.8 A. Calls addBlock(i, j, block) with the coupling of each pair i < j.
template <class AddBlock>
double lennardJones(std::span<const Vec3> xyz, std::span<Vec3> gradient, AddBlock addBlock)
{
    std::ranges::fill(gradient, Vec3{});
    double energy = 0;
    for (int i = 0; i < std::ssize(xyz); ++i) {
        for (int j = i + 1; j < std::ssize(xyz); ++j) {
            const Vec3 d = xyz[i] - xyz[j];
            const double r2 = normSquared(d), s = std::pow(3.8 * 3.8 / r2, 3);
            const double slopeOverR = 12 * s * (1 - s) / r2, curvature = s * (156 * s - 84) / r2;
            energy += s * (s - 2);
            gradient[i] += slopeOverR * d;
            gradient[j] -= slopeOverR * d;
            addBlock(i, j, -(Mat3::diagonal(slopeOverR) + ((curvature - slopeOverR) / r2) * outer(d, d)));
        }
    }
    return energy;
}

inline double lennardJones(std::span<const Vec3> xyz, std::span<Vec3> gradient)
{
    return lennardJones(xyz, gradient, [](int, int, const Mat3&) {});
}

// Wales and Doye, J. Phys. Chem. A 101, 5111.
constexpr double published13 = -44.326801, published55 = -279.248470;

/// The Mackay icosahedron of one shell (13 atoms) or two (55), each coordinate off by up to 0.3 A.
inline std::vector<Vec3> shakenIcosahedron(int shells, unsigned seed)
{
    std::vector<Vec3> corners;
    for (double a : {-1.0, 1.0})
        for (double b : {-std::numbers::phi, std::numbers::phi})
            for (Vec3 corner : {Vec3{0, a, b}, Vec3{a, b, 0}, Vec3{b, 0, a}})
                corners.push_back(3.65 * normalized(corner));

    std::vector<Vec3> xyz = corners;
    xyz.emplace_back();
    for (int i = 0; shells == 2 && i < 12; ++i)
        for (int j = i; j < 12; ++j)
            if (distance(corners[i], corners[j]) < 4)
                xyz.push_back(corners[i] + corners[j]);

    Random random(seed);
    for (Vec3& point : xyz)
        point += random.point(0.3);
    return xyz;
}

} // namespace zq::test
