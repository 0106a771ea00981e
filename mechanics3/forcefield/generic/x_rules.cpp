#include "mechanics3/forcefield/generic/x_rules.hpp"

#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/records/type_props.hpp>

#include <algorithm>

namespace zq {
namespace {

using namespace coordination;

/// Single-bond lengths in Angstrom, by the periods of the two elements; the seventh counts as the sixth.
constexpr double b_len[6][6] = {
    {0.75, 1.0, 1.4, 1.6, 1.7, 1.8}, {1.0, 1.5, 1.8, 2.1, 2.1, 2.2}, {1.4, 1.8, 2.0, 2.3, 2.4, 2.5},
    {1.6, 2.1, 2.3, 2.5, 2.6, 2.7},  {1.7, 2.1, 2.4, 2.6, 2.6, 2.7}, {1.8, 2.2, 2.5, 2.7, 2.7, 2.8},
};

/// Counted from 0.
auto periodOf(int z)
{
    constexpr std::array nobleGases{2, 10, 18, 36, 54};
    return std::ranges::count_if(nobleGases, [z](int last) { return z > last; });
}

/// What a bond's order does to the length and stiffness of a single bond, by bond type.
constexpr StretchParams orderFactors[] = {{0, 0},      {1.0, 1.0},   {0.87, 2.0},
                                          {0.78, 2.2}, {0.73, 2.25}, {0.91, 2.25}};

constexpr double singleBondK = 640, etaBondK = 128;
constexpr double nearlyStraight = 170;
constexpr BendParams straightBend{180, 0.08}, shapelessBend{60, 0.005};

BendParams undefinedCentreBend(double degrees, bool maintainD0)
{
    if (!maintainD0)
        return {shapelessBend.theta0, 0};
    return degrees > nearlyStraight ? BendParams{180, 0.24} : BendParams{degrees, 0.12};
}

/// Up to trigonal centres, the lower class decides.
int periodicityBetween(int a, int b)
{
    const auto [lower, higher] = std::minmax(a, b);
    if (lower < terminal || higher > ligandPoint)
        return 3;
    if (lower <= trigonal)
        return lower - 1;
    return higher <= bipyramidal ? 3 : 4;
}

} // namespace

StretchParams getxbond_(std::array<int, 2> elements, std::array<int, 2> xClasses, BondType bond,
                        double length)
{
    if (isOneOf(ligandPoint, xClasses[0], xClasses[1]))
        return {length, isEta(bond) ? etaBondK : singleBondK};
    const StretchParams factors =
        orderFactors[code(bond > BondType::Aromatic ? BondType::Single : std::max(bond, BondType::None))];
    return {b_len[periodOf(elements[0])][periodOf(elements[1])] * factors.r0, singleBondK * factors.k};
}

BendParams getxbend_(std::array<int, 3> xClasses, double degrees, bool maintainD0)
{
    if (isOneOf(undefined, xClasses[0], xClasses[2]))
        return {180, 0};
    switch (xClasses[1]) {
    case linear:
        return straightBend;
    case trigonal:
        return {120, 0.02};
    case tetrahedral:
        return {109.471, 0.02};
    case bipyramidal:
        if (degrees >= nearlyStraight)
            return straightBend;
        return {degrees >= 80 && degrees < 100 ? 90.0 : 120.0, 0.05};
    case octahedral:
        return degrees >= nearlyStraight ? straightBend : BendParams{90, 0.05};
    case ligandPoint:
        return {degrees, 0.16};
    case undefined:
        return undefinedCentreBend(degrees, maintainD0);
    default:
        return shapelessBend;
    }
}

double getxoop_(std::array<int, 4> elements, int centreClass)
{
    return centreClass == trigonal && std::ranges::count(elements, element::dummy) == 0 ? 480 : 0;
}

TorsionParams getxtor_(std::array<int, 4> xClasses, std::array<double, 2> referenceDegrees, BondType central)
{
    const auto hasNoShape = [](int xClass) { return isOneOf(xClass, ligandPoint, undefined); };
    if (std::ranges::any_of(xClasses, hasNoShape) || std::ranges::max(referenceDegrees) > 175)
        return {};

    // About an axis that meets the other bonds squarely, a bipyramid turns like an octahedron.
    const auto seenAlongBond = [](int xClass, double degrees) {
        return xClass == bipyramidal && degrees > 85 && degrees < 95 ? octahedral : xClass;
    };
    const int a = seenAlongBond(xClasses[1], referenceDegrees[0]);
    const int b = seenAlongBond(xClasses[2], referenceDegrees[1]);
    const bool conjugated = (a == trigonal && b == trigonal) || central != BondType::Single;
    return {periodicityBetween(a, b), conjugated ? 8.0 : 0.2};
}

} // namespace zq
