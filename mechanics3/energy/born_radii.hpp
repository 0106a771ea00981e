// The generalized Born model (Still, Tempczyk, Hawley and Hendrickson, J. Am. Chem. Soc. 112, 6127). An
// atom's effective radius comes from how much of each of a series of shells about it lies in the solvent.
#pragma once

#include "mechanics3/energy/exposed_area.hpp"

#include <zqmin/records/force_field.hpp>

#include <cstddef>
#include <span>
#include <vector>

namespace zq {

/// Holds the scratch space, so that one kept for many atoms allocates nothing.
class BornIntegrator {
public:
    explicit BornIntegrator(double tolerance = ExposedArea::doubleTolerance) : area(tolerance) {}

    /// The effective radius in A. The atom's own Coulomb radius may grow a little: see ExposedArea.
    double radiusOf(int atom, std::span<const Vec3> xyz, std::span<double> coulombRadii);

private:
    double exposedFraction(double& radius);

    ExposedArea area;
    std::vector<Occluder> others;        ///< in the order in which the shells reach them
    std::size_t passed = 0, reached = 0; ///< those between can cut the present shell
};

/// The polarisation energy of the charged atoms in water.
class BornModel {
public:
    /// In kcal/mol.
    double energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params, const _MMFFprops& ff);

private:
    struct Ion {
        int atom;
        double bornRadius;
    };

    BornIntegrator integrator;
    std::vector<double> coulombRadii;
    std::vector<Ion> ions;
};

} // namespace zq
