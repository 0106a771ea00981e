// The Cartesian Hessian by central differences of the analytic gradient.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// A component of the analytic gradient is more than half a per cent off the difference of energies.
constexpr Status gradientDisagrees{15};

/// Which analytic derivatives are compared with the differences, in a printed report.
struct DerivativeChecks {
    bool gradient = false;
    bool hessian = false;
    bool higher = false; ///< estimates the third and fourth derivatives, from 6N more Hessians
};

/// Fills the 3N x 3N `hessian` at the molecule's coordinates; the rows of atoms that are no variables are
/// zero. A run that keeps properties also gets the dipole derivatives, DIPDERIV.
Status calcNumHessian(MmMolecule& m, _MMFFprops& ff, DerivativeChecks checks, std::span<double> hessian);

} // namespace zq
