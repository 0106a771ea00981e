/*
 * Supplies a rest angle where the angle builder found no row for the atom types, and a force
 * constant for a bend still without one. bendByRule branches on the centre: X types go by
 * coordination class and sometimes the present angle, MMFF types by ring size, neighbours and
 * valence, after exceptions for bridging atoms and donors. The builder then converts the chosen
 * angle to radians and calls empiricalBendConstant if ka is still 0.
 */
#include "mechanics3/forcefield/mmff/angle_rules.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <cmath>

namespace zq {
namespace {

constexpr double tetrahedral = 109.471, squareOrOpposite = -90, noTerm = 0;

/// Holds an angle firmly where the user has put it.
constexpr double holdingConstant = 4.0;

// ---- X types. At a centre with an axis, the angle type counts the angle's axial bonds.

/// The axial-equatorial angle of a seesaw such as SF4.
double seesawSideAngle(const AngleSite& site)
{
    constexpr int rubidium = 37;
    // Ends count as heavy from neon up, so both fluorines of SF4 are light and give 85; at sulfur,
    // one chlorine end gives 88.5 and two give 95.
    const int heavyEnds = (site.end1.anum >= element::Ne) + (site.end2.anum >= element::Ne);
    if (site.centre.anum > rubidium || heavyEnds == 0)
        return 85;
    return heavyEnds == 1 && site.centre.anum < rubidium ? 88.5 : 95;
}

double bipyramidAngle(const AngleSite& site, double present)
{
    const int neighbours = site.centre.crd;
    if (neighbours < 4)
        return squareOrOpposite;
    switch (site.angleType) {
    case 0: {
        if (neighbours == 4)
            return 105;
        const double adjacent = 360.0 / (neighbours - 2);
        // With six neighbours adjacent is 90, so an equatorial angle now above 135 is taken as a
        // trans pair and gets no term. With five it is 120 whatever the present angle.
        return neighbours > 5 && present > 1.5 * adjacent ? noTerm : adjacent;
    }
    case 1:
        return neighbours == 4 ? seesawSideAngle(site) : 90;
    case 2:
        return neighbours == 4 ? 175 : 180;
    // angleTypeOf gives types from 3 up in three- and four-membered rings, so those angles land
    // here without regard to axial bonds.
    default:
        return neighbours > 5 ? 100 : 109;
    }
}

double fourSingleAndAromaticAngle(const AngleSite& site)
{
    switch (site.angleType) {
    case 0:
        return squareOrOpposite;
    // Type 7 is an angle in a four-membered ring with one bond of type index 1.
    case 7:
        return 54;
    default:
        return site.ringSize() == 3 ? 60 : tetrahedral;
    }
}

double coordinationAngle(const AngleSite& site, double present)
{
    constexpr int eightCoordinate = 8;
    switch (site.centre.xClass) {
    case coordination::linear:
        return 180;
    case coordination::trigonal:
        return isHeavyTetrel(site.centre.anum) && site.centre.anum != element::Sn ? 110 : 120;
    case coordination::tetrahedral:
        return tetrahedral;
    case coordination::bipyramidal:
        return bipyramidAngle(site, present);
    case coordination::octahedral:
    case eightCoordinate:
        return squareOrOpposite;
    case coordination::fourSingleAndAromatic:
        return fourSingleAndAromaticAngle(site);
    default:
        ZQ_printf("WARNING: unknown x-atom type %d.  Corrupted input file?\n", site.centre.xClass);
        return 120;
    }
}

std::optional<BendChoice> bendAtXType(const FieldBuild& build, const AngleSite& site)
{
    const RunFlags flags = build.mol.runFlags;
    if (flags.has(RunFlag::DefZero))
        return std::nullopt;
    // Both returns that keep the present angle set ka themselves, so the empirical constant never
    // replaces the holding one.
    const double present = build.degreesAt(site.atoms[0], site.atoms[1], site.atoms[2]);
    if (flags.has(RunFlag::AcceptMissing))
        return BendChoice{.theta0 = present, .ka = holdingConstant, .source = source::xType};

    if (site.centre.xClass == coordination::undefined) {
        if (!flags.has(RunFlag::MaintainD0))
            return BendChoice{noTerm};
        // For example, 172 becomes 180 and 96 becomes 90, while 100 stays, as the limit of 10 is
        // exclusive.
        const double tidied = present >= 170 ? 180 : std::abs(present - 90) < 10 ? 90 : present;
        return BendChoice{.theta0 = tidied, .ka = holdingConstant, .source = source::xType};
    }
    const double theta0 = coordinationAngle(site, present);
    // The comparison is exact, which works because the marker is passed up unchanged. ka stays 0
    // here, so the empirical rule fills it in.
    return BendChoice{.theta0 = theta0, .cosineForm = theta0 == squareOrOpposite, .source = source::xType};
}

// ---- MMFF types

double restAngle(const AngleSite& site, int neighbours)
{
    const TypeProps& centre = site.centre;
    // Ring size goes first because it overrides what the neighbour count would give: a
    // four-coordinate carbon in a three-membered ring gets 60, not 109.45.
    if (site.inSmallRing())
        return site.ringSize() == 3 ? 60 : 90;
    if (neighbours == 4)
        return 109.45;
    if (neighbours == 3 && centre.mltb == 0 && centre.val == 3)
        return centre.anum == element::N ? 107 : 92;
    if (neighbours != 2)
        return 120;
    if (centre.lin == 1)
        return 180;
    return centre.anum > element::Ne ? 95 : centre.anum == element::O ? 105 : 120;
}

/// The exceptions at an atom that is bonded to a metal as a donor.
std::optional<BendChoice> bendAtDonor(const MmffParameters& parameters, const FieldBuild& build,
                                      const AngleSite& site, int neighbours)
{
    const bool betweenMetals = isMetal(site.end1.anum) && isMetal(site.end2.anum);
    if (!site.ring && site.centre.lin == 1 && !betweenMetals)
        return BendChoice{.theta0 = 180, .source = source::xType};
    if (!site.ring && neighbours > 2 && site.centre.arom)
        return BendChoice{130, 0.15, true, source::xType};
    // An empty result sends the angle on to restAngle; only small-ring angles between two metals,
    // at a centre with more than two neighbours, go further.
    if (!site.inSmallRing() || neighbours <= 2 || !betweenMetals)
        return std::nullopt;

    const int centreType = build.type(site.atoms[1]);
    if (const AngleRow* row =
            angMatch(parameters, site.angleType, neighbour::metal, centreType, neighbour::metal))
        return BendChoice{row->theta0, row->ka};
    return BendChoice{100, site.ringSize() == 3 ? 0.15 : 0.675, true, source::xType};
}

BendChoice bendAtMmffType(const MmffParameters& parameters, const FieldBuild& build, const AngleSite& site)
{
    const int neighbours = build.ff.bondTable.degree(site.atoms[1]);
    if (site.centre.chgMark == ChargeMark::Bridging) {
        if (site.inSmallRing() && site.end1.chgMark == ChargeMark::Bridging &&
            site.end2.chgMark == ChargeMark::Bridging)
            return {noTerm};
        if (site.angleType == 1)
            return {180, 0.0375};
    } else if (site.centre.chgMark == ChargeMark::Plus) {
        if (const auto exception = bendAtDonor(parameters, build, site, neighbours))
            return *exception;
    }
    return {restAngle(site, neighbours)};
}

/// Halgren's Z, for an atom at the end of an angle, and C, for one at its centre.
struct BendFactors {
    int element;
    double z, c;
};

constexpr double defaultZ = 2;

constexpr BendFactors bendFactors[] = {
    {1, 1.395, 0},         {5, defaultZ, 0.704}, {6, 2.494, 1.016}, {7, 2.711, 1.113}, {8, 3.045, 1.337},
    {9, 2.847, 0},         {14, 2.35, 0.811},    {15, 2.35, 1.068}, {16, 2.98, 1.249}, {17, 2.909, 1.078},
    {33, defaultZ, 0.825}, {35, 3.017, 0},       {53, 3.086, 0},
};

BendFactors factorsOf(const TypeProps& props)
{
    for (const BendFactors& factors : bendFactors)
        if (factors.element == props.anum)
            return factors;
    // An unlisted element gets C = 0, which as a centre makes the product 0 and brings in the
    // fallback of empiricalBendConstant.
    return {props.anum, defaultZ, 0};
}

} // namespace

std::optional<BendChoice> bendByRule(const MmffParameters& parameters, const FieldBuild& build,
                                     const AngleSite& site)
{
    if (site.centre.anum == 0)
        return std::nullopt;
    if (site.angleType == specialAngleType)
        return BendChoice{noTerm};
    if (site.centre.xClass != coordination::none)
        return bendAtXType(build, site);
    // This must follow the X-type branch, which still gives a bend when a bond has no force
    // constant.
    if (site.bond1.k == 0 || site.bond2.k == 0)
        return std::nullopt;
    return bendAtMmffType(parameters, build, site);
}

double empiricalBendConstant(const AngleSite& site, double theta0)
{
    double beta = 1.75 * (site.ringSize() == 4 ? 0.85 : site.ringSize() == 3 ? 0.05 : 1);
    if (const int metalRow = TranRow(site.centre.anum); metalRow > 0)
        beta *= 0.4 - 0.02 * metalRow;

    const double span = site.bond1.r0 + site.bond2.r0;
    const double asymmetry = square((site.bond1.r0 - site.bond2.r0) / span);
    // theta0 is squared, so the -90 marker does no harm, but it must not be 0. For C-C-C at 109.45
    // degrees with both r0 1.5, ka is about 0.577 and the result about 1.01.
    const double ka = factorsOf(site.end1).z * factorsOf(site.centre).c * factorsOf(site.end2).z *
                      std::exp(-2 * asymmetry) / (square(theta0) * span);
    // isnormal rejects zero, infinity and NaN, so missing factors or a zero span give 0.75, still
    // scaled by beta for ring and metal.
    return beta * (std::isnormal(ka) ? ka : 0.75);
}

} // namespace zq
