// Geometries of known symmetry, grown from a few atoms by the generators of their groups.
#pragma once

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "property/auxil/atom_matcher.hpp"
#include "tests/support/random.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zq::test {

struct Shape {
    std::vector<int> elements;
    std::vector<Vec3> xyz;

    int size() const { return static_cast<int>(xyz.size()); }

    void add(int element, Vec3 position)
    {
        // Only the position is compared, so an image that lands on an atom already there is
        // dropped, whatever its element. This is what lets the loop in grown() come to an end.
        if (std::ranges::any_of(xyz, [&](Vec3 other) { return distance(position, other) < 1e-6; }))
            return;
        elements.push_back(element);
        xyz.push_back(position);
    }
};

inline Shape grown(std::initializer_list<std::pair<int, Vec3>> seeds,
                   std::initializer_list<Mat3> generators = {})
{
    Shape shape;
    for (auto [element, position] : seeds)
        shape.add(element, position);
    // size() is read again on each pass, so atoms appended here are transformed in their turn
    // until no generator yields a new place. The generators must therefore span a finite group.
    // Seeds keep the lowest indices: benzene() starts with C and H and ends with 12 atoms.
    for (int atom = 0; atom < shape.size(); ++atom)
        for (const Mat3& generator : generators)
            shape.add(shape.elements[atom], generator * shape.xyz[atom]);
    return shape;
}

/// In a random place, orientation and atom order, each coordinate off by up to `noise`.
inline Shape tumbled(Shape shape, Random& random, double noise = 0)
{
    const Mat3 rotation = random.rotation();
    const Vec3 shift = random.point(3);
    for (Vec3& position : shape.xyz)
        position = rotation * position + shift + random.point(noise);
    for (int atom = 1; atom < shape.size(); ++atom) {
        // Both arrays take the same swap, so an element stays with its position.
        const int other = random.below(atom + 1);
        std::swap(shape.xyz[atom], shape.xyz[other]);
        std::swap(shape.elements[atom], shape.elements[other]);
    }
    return shape;
}

inline Mat3 turnZ(int order)
{
    return rotationAbout(zAxis, twoPi / order);
}

inline constexpr Mat3 flipX = mirrorNormalTo(xAxis), flipY = mirrorNormalTo(yAxis),
                      flipZ = mirrorNormalTo(zAxis);
// cycleAxes is a third of a turn about (1, 1, 1); swapXY is a mirror.
inline constexpr Mat3 cycleAxes{{yAxis, zAxis, xAxis}}, swapXY{{yAxis, xAxis, zAxis}};

inline Shape water()
{
    const double half = toRadians(104.52 / 2);
    return grown({{8, {}}, {1, 0.9572 * Vec3{std::sin(half), 0, std::cos(half)}}}, {flipX});
}

inline Shape benzene()
{
    return grown({{6, {1.39, 0, 0}}, {1, {2.48, 0, 0}}}, {turnZ(6)});
}

inline Shape ethane(const Mat3& otherEnd)
{
    // Inversion as otherEnd gives the staggered form (D3d), flipZ the eclipsed one (D3h).
    return grown({{6, {0, 0, 0.765}}, {1, {1.02, 0, 1.16}}}, {turnZ(3), otherEnd});
}

inline Shape methane()
{
    // The half turn takes (0.63, 0.63, 0.63) to (-0.63, -0.63, 0.63), and cycling the axes adds
    // the other two hydrogens; the carbon maps to itself.
    return grown({{6, {}}, {1, {0.63, 0.63, 0.63}}}, {turnZ(2), cycleAxes});
}

inline Shape sulfurHexafluoride()
{
    return grown({{16, {}}, {9, {1.56, 0, 0}}}, {inversion, cycleAxes});
}

inline Shape carbonDioxide()
{
    return grown({{6, {}}, {8, {0, 0, 1.162}}}, {flipZ});
}

} // namespace zq::test
