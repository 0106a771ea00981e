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

    /// A sphere about the atom, with how much of it is exposed and how its radius moves with the depth of
    /// the shells, the distance from the atom's own surface to the farthest surface of another.
    struct Shell {
        double radius, fraction, byDepth;
    };

    /// The effective radius in A. The atom's own Coulomb radius may grow a little: see ExposedArea. `shells`
    /// receives the spheres of the integral, the atom's own first.
    double radiusOf(int atom, std::span<const Vec3> xyz, std::span<double> coulombRadii,
                    std::vector<Shell>& shells);

    /// Adds `weight` times the derivatives of the inverse radius that `radiusOf` measured over `shells`.
    void addSlopes(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                   std::span<const Shell> shells, double weight, std::span<Vec3> gradient);

private:
    /// Answers the depth.
    double gatherOthers(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii);
    std::span<const Occluder> cutting(double radius);
    double exposedFraction(double& radius);

    ExposedArea area;
    ExposedAreaSlopes areaSlopes;
    std::vector<Occluder> others;        ///< in the order in which the shells reach them
    std::size_t passed = 0, reached = 0; ///< those between can cut the present shell
    int farthest = -1;                   ///< the atom whose sphere sets the depth
    std::vector<Vec3> slopes;
    std::vector<Occluder> seen; ///< those that cut the present shell, as the blend sees them
    std::vector<SeenOccluder> seenAt;
};

/// The polarisation energy of the charged atoms in water.
class BornModel {
public:
    /// In kcal/mol. Adds the gradient as `level` asks; there is no Hessian.
    double energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params, const _MMFFprops& ff,
                  Derivatives level = Derivatives::None, std::span<Vec3> gradient = {});

    /// Hands `visit` each charged atom of the last evaluation with its effective radius (A).
    template <class Visit>
    void visitBornRadii(Visit visit) const
    {
        for (const Ion& ion : ions)
            visit(ion.atom, ion.bornRadius);
    }

private:
    struct Ion {
        int atom;
        double bornRadius;
        double slope = 0; ///< of the energy by the Born radius
    };

    void addGradient(std::span<const Vec3> xyz, std::span<const SolvationParams> params, const _MMFFprops& ff,
                     std::span<Vec3> gradient);

    BornIntegrator integrator;
    std::vector<double> coulombRadii;
    std::vector<Ion> ions;
    std::vector<std::vector<BornIntegrator::Shell>> shellsOfIons;
};

} // namespace zq
