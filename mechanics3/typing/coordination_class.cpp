/*
 * Counts the straight and right angles among all pairs of bond vectors, then picks a class from
 * the number of bonds and those counts.
 */
#include "mechanics3/typing/coordination_class.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <cstddef>

namespace zq {
namespace {

struct AngleCensus {
    int linear = 0, right = 0, nearlyRight = 0;
    double sum = 0; ///< degrees
};

AngleCensus takeCensus(std::span<const Vec3> vectors)
{
    AngleCensus census;
    for (std::size_t i = 0; i < vectors.size(); ++i)
        for (std::size_t j = i + 1; j < vectors.size(); ++j) {
            const double angle = toDegrees(angleBetween(vectors[i], vectors[j]));
            census.linear += angle > 169.5;
            census.right += angle > 80 && angle < 95;
            census.nearlyRight += angle >= 95 && angle <= 102;
            census.sum += angle;
        }
    return census;
}

} // namespace

int get_iax_hint(std::span<const Vec3> bondVectors, int mode)
{
    using namespace coordination;
    const auto [linearPairs, right, nearlyRight, sum] = takeCensus(bondVectors);
    const bool hypervalent = mode == hypervalentMode;
    switch (bondVectors.size()) {
    case 0:
        return none;
    case 1:
        return terminal;
    case 2:
        return linearPairs == 1 ? linear : tetrahedral;
    case 3:
        if (hypervalent && right + nearlyRight >= 2)
            return octahedral;
        // Three angles of 109.5 degrees add up to 328.5 and give tetrahedral; a flat atom reaches
        // 360 and gives trigonal.
        return sum > 375 || sum < 345 ? tetrahedral : trigonal;
    case 4:
        if (linearPairs == 2 || right > 4 || hypervalent)
            return octahedral;
        // A trigonal bipyramid that lacks one equatorial bond has one linear pair and four right
        // angles.
        return linearPairs == 1 || right == 4 ? bipyramidal : tetrahedral;
    case 5:
        if (linearPairs >= 2 || right > 6 || hypervalent)
            return octahedral;
        // A trigonal bipyramid has one linear pair and six right angles, so it passes the test
        // above; a square pyramid, with two and eight, does not.
        return linearPairs == 1 ? bipyramidal : undefined;
    case 6:
        return linearPairs >= 2 || right > 4 || hypervalent ? octahedral : undefined;
    case 7:
    case 8:
        // A pentagonal bipyramid has one linear pair and ten right angles, two axial bonds against
        // five.
        if (linearPairs == 1 && right > 9)
            return bipyramidal;
        return linearPairs >= 2 ? octahedral : undefined;
    default:
        return undefined;
    }
}

} // namespace zq
