// Central differences on the grid of a force-field fit, as the terms of an MMFF-like expansion
//     E = q K x^2 (1 + B x + a B^2 x^2),
// each with an estimate of how many of its digits have survived the cancellations.
#pragma once

#include <array>

namespace zq {

/// The energies at -2, -1, 0, +1 and +2 steps from a point.
using Stencil = std::array<double, 5>;

/// One number for each order of derivative.
struct ByOrder {
    double value = 0, first = 0, second = 0, third = 0, fourth = 0;
};

struct AxisDerivatives {
    ByOrder raw;   ///< the coordinate's value, then kcal/mol per power of Angstrom or degrees
    ByOrder terms; ///< R0, the slope over q, K, B and a
    ByOrder digits;
};

/// `centre` is the coordinate's value at the middle of the stencil, `h` the step and `q` the prefactor.
AxisDerivatives get1Dderivs(const Stencil& energies, double centre, double h, double q);

struct MixedDerivative {
    double raw = 0, term = 0, digits = 0;
};

struct MixedDerivatives {
    MixedDerivative yx;  ///< the term is the coefficient of q x y
    MixedDerivative xxy; ///< the term is the coefficient of q x^2 y
};

/// From the derivatives along x at y - h, y and y + h.
MixedDerivatives get2Dderivs(const AxisDerivatives& below, const AxisDerivatives& centre,
                             const AxisDerivatives& above, double h, double q);

} // namespace zq
