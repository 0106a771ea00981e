// The generalized Born model (Still, Tempczyk, Hawley and Hendrickson, J. Am. Chem. Soc. 112, 6127). An
// atom's effective radius comes from how much of each of a series of shells about it lies in the solvent.
#pragma once

#include "mechanics3/energy/exposed_area.hpp"

#include <zqmin/records/block_hessian.hpp>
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

    /// As `addSlopes`, and also fills `inverseSlopes` (one for each atom) with the derivatives of the inverse
    /// radius themselves, and adds `weight` times its second derivatives to `hessian`.
    void addSlopesAndCurvature(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                               std::span<const Shell> shells, double weight, std::span<Vec3> gradient,
                               std::span<Vec3> inverseSlopes, BlockHessian& hessian);

private:
    /// Answers the depth.
    double gatherOthers(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii);
    std::span<const Occluder> cutting(double radius);
    double exposedFraction(double& radius);
    void slopesOver(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                    std::span<const Shell> shells, double weight, std::span<Vec3> gradient,
                    std::span<Vec3> inverseSlopes, BlockHessian* hessian);
    /// Adds `weight` times the curvature of the present shell's exposed solid angle.
    void addShellCurvature(int atom, std::span<const Occluder> near, double weight, BlockHessian& hessian);
    void addShellDepthTerms(int atom, std::span<const Shell> shells, std::size_t s,
                            std::span<const Occluder> near, double byFraction, double byRadius,
                            std::span<const Vec3> trueSlopes, std::span<Vec3> inverseSlopes);
    double depthCurvature(std::span<const Shell> shells) const;

    ExposedArea area;
    ExposedAreaSlopes areaSlopes;
    std::vector<Occluder> others;        ///< in the order in which the shells reach them
    std::size_t passed = 0, reached = 0; ///< those between can cut the present shell
    int farthest = -1;                   ///< the atom whose sphere sets the depth
    std::vector<Vec3> slopes;
    std::vector<Occluder> seen; ///< those that cut the present shell, as the blend sees them
    std::vector<SeenOccluder> seenAt;
    std::vector<Vec3> seenSlopes, slopesByRadius, depthSlopes;
    std::vector<double> radialSlopes, radialCurvatures; ///< of each shell's fraction by its radius
    double byRadiusTwice = 0;
    std::vector<Mat3> curvature, jacobians;
    std::vector<Mat3> rowSums, columnSums;
};

/// The polarisation energy of the charged atoms in water.
class BornModel {
public:
    /// In kcal/mol. Adds the gradient, and the Hessian into `hessian`, as `level` asks.
    double energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params, const _MMFFprops& ff,
                  Derivatives level = Derivatives::None, std::span<Vec3> gradient = {},
                  BlockHessian* hessian = nullptr);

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
                     std::span<Vec3> gradient, BlockHessian* hessian);
    /// What the inverse radii's own curvature leaves: the pairs' curvature at fixed radii and the products
    /// of the radii's slopes with each other and with the distances'.
    void addPairCurvature(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                          const _MMFFprops& ff, BlockHessian& hessian);

    BornIntegrator integrator;
    std::vector<double> coulombRadii;
    std::vector<Ion> ions;
    std::vector<std::vector<BornIntegrator::Shell>> shellsOfIons;
    std::vector<std::vector<Vec3>> inverseSlopesOfIons;
    std::vector<std::vector<Vec3>> weighted; ///< by ion: the radii's slopes times the energy's curvature
    std::vector<Vec3> along;
    std::vector<double> byInverses; ///< of the energy by each pair of inverse radii
};

} // namespace zq
