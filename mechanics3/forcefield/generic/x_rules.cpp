/*
 * Derives bond, bend, out-of-plane and torsion parameters from elements, coordination classes,
 * bond types and present geometry. The rules proper take and return values and keep no state. The
 * functions that take pointers check their arguments, call the rule of the same name and write the
 * outputs that were given; when a check fails they return with the outputs untouched. Lengths
 * start from a table by period and are scaled by bond order, while angles and torsions follow
 * mainly from the classes.
 */
#include "mechanics3/forcefield/generic/x_rules.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include <zqmin/records/vec3.hpp>

#include <zqmin/force_fields.h>

#include <zqmin/records/run_flags.hpp>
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
    // Counts the noble gases that z has passed: 6 gives 1, 10 still gives 1, and 11 gives 2. The
    // result stays between 0 and 5 for any z, so it can index b_len directly; a z of 0 falls in
    // the first row.
    return std::ranges::count_if(nobleGases, [z](int last) { return z > last; });
}

/// What a bond's order does to the length and stiffness of a single bond, by bond type.
constexpr StretchParams orderFactors[] = {{0, 0},      {1.0, 1.0},   {0.87, 2.0},
                                          {0.78, 2.2}, {0.73, 2.25}, {0.91, 2.25}};

// Both in kcal/mol/A^2, before any factor for the bond order.
constexpr double singleBondK = 640, etaBondK = 128;
constexpr double nearlyStraight = 170;
constexpr BendParams straightBend{180, 0.08}, shapelessBend{60, 0.005};

// Keeps the present angle only under MaintainD0: 100 degrees stays 100, while 175 becomes 180 with
// a stiffer constant. Otherwise the constant is 0, but the nonzero angle makes fXb3 keep the bend,
// so finishPairs14 still sees its ends.
BendParams undefinedCentreBend(double degrees, bool maintainD0)
{
    if (!maintainD0)
        return {shapelessBend.theta0, 0};
    return degrees > nearlyStraight ? BendParams{180, 0.24} : BendParams{degrees, 0.12};
}

/// Up to trigonal centres, the lower class decides.
int periodicityBetween(int a, int b)
{
    // Sorting the two classes makes the result independent of the direction of the bond.
    const auto [lower, higher] = std::minmax(a, b);
    // Classes outside the known range can arrive through the functions by address.
    if (lower < terminal || higher > ligandPoint)
        return 3;
    if (lower <= trigonal)
        return lower - 1;
    return higher <= bipyramidal ? 3 : 4;
}

/// A bond of an unknown order is taken as single; other links get no force.
StretchParams orderFactorsOf(BondType bond)
{
    // Clamping at both ends keeps the index inside the table, whatever integer was cast to a
    // BondType.
    return orderFactors[code(bond > BondType::Aromatic ? BondType::Single : std::max(bond, BondType::None))];
}

} // namespace

StretchParams getxbond_(std::array<int, 2> elements, std::array<int, 2> xClasses, BondType bond,
                        double length)
{
    // A link to a ligand point has no tabulated length, so the present distance becomes the
    // reference and the bond starts without strain.
    if (isOneOf(ligandPoint, xClasses[0], xClasses[1]))
        return {length, isEta(bond) ? etaBondK : singleBondK};
    const StretchParams factors = orderFactorsOf(bond);
    // For two carbons, b_len[1][1] is 1.5 A; factors of 0.87 and 2.0 would make that 1.305 A and a
    // constant of 1280.
    return {b_len[periodOf(elements[0])][periodOf(elements[1])] * factors.r0, singleBondK * factors.k};
}

BendParams getxbend_(std::array<int, 3> xClasses, double degrees, bool maintainD0)
{
    // Comes before the switch, so an end atom of undefined class removes the force whatever the
    // centre is.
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
        // Below 170 degrees, only angles near 90 are taken as axial to equatorial: 95 gives 90,
        // while 110 and 165 both give 120.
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
    // A dihedral loses its meaning when three of its atoms are nearly in line, hence the limit on
    // the reference angles. An angle passed as 0 for want of a bend does not trip it.
    const auto hasNoShape = [](int xClass) { return isOneOf(xClass, ligandPoint, undefined); };
    if (std::ranges::any_of(xClasses, hasNoShape) || std::ranges::max(referenceDegrees) > 175)
        return {};

    // About an axis that meets the other bonds squarely, a bipyramid turns like an octahedron.
    const auto seenAlongBond = [](int xClass, double degrees) {
        // A reference angle of 90 counts the centre as octahedral, which can raise the periodicity
        // to 4; one of 120 leaves it bipyramidal.
        return xClass == bipyramidal && degrees > 85 && degrees < 95 ? octahedral : xClass;
    };
    const int a = seenAlongBond(xClasses[1], referenceDegrees[0]);
    const int b = seenAlongBond(xClasses[2], referenceDegrees[1]);
    // Any central bond type other than Single gets the high barrier, even between tetrahedral
    // centres.
    const bool conjugated = (a == trigonal && b == trigonal) || central != BondType::Single;
    return {periodicityBetween(a, b), conjugated ? 8.0 : 0.2};
}

} // namespace zq

// The rules by address. Atoms count from 1; a class is an X coordination class; outputs may be NULL.

using namespace zq;

namespace {

// Covers atomic numbers 0 to 85.
constexpr int xTableWidth = 86;

bool inXTable(int z)
{
    return z >= 0 && z < xTableWidth;
}

} // namespace

// The caller provides room for 86 x 86 = 7396 doubles. Elements 6 and 8 meet at 8 * 86 + 6 = 694,
// which receives 1.5.
void init_x_tble_(double* table)
{
    if (!table)
        return;
    for (int b = 0; b < xTableWidth; ++b)
        for (int a = 0; a < xTableWidth; ++a)
            table[b * xTableWidth + a] = b_len[periodOf(a)][periodOf(b)];
}

void getxbond_(const int* i, const int* j, const int* atomicNumbers, const int* xClassI, const int* xClassJ,
               const int* bondType, const double* xyz, double* r0, double* k, const double* xTable)
{
    if (!allGiven(i, j, atomicNumbers, xClassI, xClassJ, bondType, xyz) || *i < 1 || *j < 1)
        return;
    // Atom 2 starts at xyz[3]; the index is widened before it is added to the pointer.
    const auto point = [&](int atom) {
        const double* at = xyz + 3 * static_cast<std::ptrdiff_t>(atom - 1);
        return Vec3{at[0], at[1], at[2]};
    };
    const Vec3 a = point(*i), b = point(*j);
    if (!allFinite({{a.x, a.y, a.z, b.x, b.y, b.z}}, "getxbond_ coordinates"))
        return;
    const std::array elements{atomicNumbers[*i - 1], atomicNumbers[*j - 1]};
    const std::array xClasses{*xClassI, *xClassJ};
    const auto bond = static_cast<BondType>(*bondType);
    StretchParams found = getxbond_(elements, xClasses, bond, distance(a, b));
    const bool fromTable = xTable && inXTable(elements[0]) && inXTable(elements[1]) &&
                           !isOneOf(coordination::ligandPoint, xClasses[0], xClasses[1]);
    // The caller's table replaces only the single-bond length, which is still scaled by the bond
    // order; the force constant stays that of the rule. Ligand points and elements outside the
    // table keep the rule's length.
    if (fromTable)
        found.r0 = xTable[elements[1] * xTableWidth + elements[0]] * orderFactorsOf(bond).r0;
    setIfGiven(r0, found.r0);
    setIfGiven(k, found.k);
}

void getxbend_(const int*, const int*, const int*, const int* xClassI, const int* xClassJ, const int* xClassK,
               const double* degrees, double* theta0, double* k, const int* runFlags)
{
    if (!allGiven(xClassI, xClassJ, xClassK, degrees) || !allFinite({{*degrees}}, "getxbend_ angle"))
        return;
    // Without run flags the angle is not maintained.
    const bool maintainD0 = runFlags && (*runFlags >> static_cast<int>(RunFlag::MaintainD0) & 1) != 0;
    const BendParams found = getxbend_({*xClassI, *xClassJ, *xClassK}, *degrees, maintainD0);
    setIfGiven(theta0, found.theta0);
    setIfGiven(k, found.k);
}

void getxoop_(const int* elementI, const int* centre, const int* elementK, const int* elementL,
              const int* centreClass, double* k, const int*)
{
    // Integers alone decide here, so there is no check for finite values.
    if (allGiven(elementI, centre, elementK, elementL, centreClass))
        setIfGiven(k, getxoop_({*elementI, *centre, *elementK, *elementL}, *centreClass));
}

void getxtor_(const int* xClassI, const int* xClassJ, const int* xClassK, const int* xClassL,
              const double* degreesIJK, const double* degreesJKL, const int* bondType, int* periodicity,
              double* barrier, const int*)
{
    // The angles are read only after the null check has passed.
    if (!allGiven(xClassI, xClassJ, xClassK, xClassL, degreesIJK, degreesJKL, bondType) ||
        !allFinite({{*degreesIJK, *degreesJKL}}, "getxtor_ angles"))
        return;
    const TorsionParams found = getxtor_({*xClassI, *xClassJ, *xClassK, *xClassL}, {*degreesIJK, *degreesJKL},
                                         static_cast<BondType>(*bondType));
    setIfGiven(periodicity, found.periodicity);
    setIfGiven(barrier, found.barrier);
}
