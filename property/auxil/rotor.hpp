// A molecule as a rigid rotor: its mass, its moments of inertia, whether it is linear, and its symmetry
// number.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <span>
#include <string_view>

namespace zq {

/// In the units of the coordinates and masses it was made from.
struct Inertia {
    double mass = 0;
    Vec3 centre;  ///< of mass
    Vec3 moments; ///< ascending
    Mat3 axes;    ///< one a row, in the order of the moments
};

Inertia inertiaOf(std::span<const Vec3> xyz, std::span<const double> masses);

/// True unless some three atoms span a parallelogram with a shadow of more than 0.01 bohr² on a coordinate
/// plane.
bool isCollinear(std::span<const Vec3> bohr);

/// The point group decides; only for C1, which may mean that nobody looked, does the geometry.
bool isLinear(std::string_view groupCode, std::span<const Vec3> bohr);

/// How many proper rotations the group has. An order below 1 is read from the code, as in "C2V".
int symmetryNumber(std::string_view groupCode, int order);

struct Rotor {
    double mass = 0; ///< amu
    Vec3 moments;    ///< amu Å², ascending
    bool linear = false;
    int symmetryNumber = 1;
};

/// Group codes are taken in stored or display form, here and above.
Rotor rotorOf(std::span<const Vec3> bohr, std::span<const double> masses, std::string_view groupCode,
              int order);

} // namespace zq
