/*
 * Works out the mass, principal moments, linearity and symmetry number of a molecule. The moments
 * come from the coordinates and the symmetry number from the group code; rotorOf joins the two.
 * Geometry has a say on linearity only when the code is C1.
 */
#include "property/auxil/rotor.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/group_code.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace zq {

Inertia inertiaOf(std::span<const Vec3> xyz, std::span<const double> masses)
{
    double mass = 0;
    Vec3 weighted;
    for (std::size_t atom = 0; atom < xyz.size(); ++atom) {
        mass += masses[atom];
        weighted += masses[atom] * xyz[atom];
    }
    // Without mass the origin stands in, which avoids a division by zero.
    const Vec3 centre = mass > 0 ? weighted / mass : Vec3{};

    Mat3 tensor;
    for (std::size_t atom = 0; atom < xyz.size(); ++atom) {
        const Vec3 r = xyz[atom] - centre;
        tensor += masses[atom] * (Mat3::diagonal(normSquared(r)) - outer(r, r));
    }
    const auto [moments, axes] = diagonalize(tensor);
    return {mass, centre, moments, axes};
}

bool isCollinear(std::span<const Vec3> bohr)
{
    // In bohr², so the bend allowed shrinks as the molecule grows: atoms at x = 0, 2 and 4 pass
    // with the last one 0.004 off the line (2 × 0.004 = 0.008), but not with 0.006 (0.012).
    constexpr double largestShadow = 0.01;
    for (std::size_t c = 2; c < bohr.size(); ++c)
        for (std::size_t b = 1; b < c; ++b)
            for (std::size_t a = 0; a < b; ++a) {
                const Vec3 area = cross(bohr[b] - bohr[a], bohr[c] - bohr[a]);
                if (std::max({std::abs(area.x), std::abs(area.y), std::abs(area.z)}) > largestShadow)
                    return false;
            }
    return true;
}

bool isLinear(std::string_view groupCode, std::span<const Vec3> bohr)
{
    const PointGroup group{parseGroupCode(groupCode)};
    return group.isLinear() || (group.code == GroupCode::C1 && isCollinear(bohr));
}

int symmetryNumber(std::string_view groupCode, int order)
{
    const std::string code = capitalized(groupCode);
    if (code == "CIV")
        return 1;
    if (code == "DIH")
        return 2;
    if (order < 1)
        order = isDigit(code[1]) ? std::max(leadingInt(code.substr(1)).value_or(1), 1) : 1;

    switch (code[0]) {
    case 'D':
        // A dihedral group adds n two-fold axes across the main one, so D3h has 6 rotations.
        return isDigit(code[1]) || code[1] == 'N' ? 2 * order : order;
    case 'T':
        return 12; // whether its main axis was taken as two-fold or three-fold
    case 'O':
        // Needs the order of the main axis: 4 gives the 24 rotations of O, and 5 below gives the
        // 60 of I.
        return 6 * order;
    case 'I':
        return 12 * order;
    default:
        return order;
    }
}

Rotor rotorOf(std::span<const Vec3> bohr, std::span<const double> masses, std::string_view groupCode,
              int order)
{
    const Inertia inertia = inertiaOf(bohr, masses);
    const bool linear = isLinear(groupCode, bohr);
    // C1 does not say that the two ends are alike, so CO2 passed as C1 gets 1, not 2.
    const bool foundLinear = linear && parseGroupCode(groupCode) == GroupCode::C1;
    return {inertia.mass, angstromPerBohr * angstromPerBohr * inertia.moments, linear,
            foundLinear ? 1 : symmetryNumber(groupCode, order)};
}

} // namespace zq
