#include "mechanics3/energy/born_radii.hpp"

#include "mechanics3/nonbonded/radial_forms.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// The shells lie outside the atom's own by distances that grow geometrically.
constexpr double firstShellGap = 0.001, shellGrowth = 1.01;

constexpr double waterDielectric = 78.5;

double coulombRadiusOf(int atom, const SolvationParams& params, const _MMFFprops& ff)
{
    if (ff.mol->atomicNumbers[atom] == element::H)
        return params.charge != 0 ? 2.25 : 1.28;
    if (params.coulombRadius > 0)
        return params.coulombRadius;
    const TypeProps& type = ff.propsOf(atom);
    return 0.5 * type.vdwA * std::sqrt(std::sqrt(type.alpha)) + 0.7;
}

double nearSide(const Occluder& sphere)
{
    return sphere.distance - sphere.radius;
}

double farSide(const Occluder& sphere)
{
    return sphere.distance + sphere.radius;
}

} // namespace

double BornIntegrator::exposedFraction(double& radius)
{
    while (reached < others.size() && nearSide(others[reached]) < radius)
        ++reached;
    while (passed < reached && farSide(others[passed]) < radius)
        ++passed;
    return area.solidAngle(std::span(others).subspan(passed, reached - passed), radius) / fullSolidAngle;
}

// The inverse radius is the integral of f / r^2 from the atom's surface outwards, f being the exposed
// fraction. By parts, that is f / r at the surface plus the integral of f' / r, with f linear between shells.
double BornIntegrator::radiusOf(int atom, std::span<const Vec3> xyz, std::span<double> coulombRadii)
{
    double& ownRadius = coulombRadii[atom];
    double depth = 0;
    others.clear();
    for (int other = 0; other < std::ssize(xyz); ++other) {
        const Vec3 offset = xyz[other] - xyz[atom];
        const Occluder sphere(offset, norm(offset), coulombRadii[other]);
        if (other != atom && std::isfinite(farSide(sphere))) {
            others.push_back(sphere);
            depth = std::max(depth, farSide(sphere) - ownRadius);
        }
    }
    std::ranges::sort(others, {}, nearSide);
    passed = reached = 0;

    double fraction = exposedFraction(ownRadius), radius = ownRadius, inverse = fraction / radius;
    const int shells = depth < firstShellGap
                           ? 0
                           : static_cast<int>(std::log(depth / firstShellGap) / std::log(shellGrowth) + 1);
    double gap = depth / std::pow(shellGrowth, shells);
    for (int shell = 0; shell < shells; ++shell, gap *= shellGrowth) {
        double nextRadius = ownRadius + gap;
        if (nextRadius <= radius)
            continue;
        const double nextFraction = exposedFraction(nextRadius);
        inverse += std::log(nextRadius / radius) * (nextFraction - fraction) / (nextRadius - radius);
        radius = nextRadius;
        fraction = nextFraction;
    }
    return 1 / inverse;
}

double BornModel::energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                         const _MMFFprops& ff)
{
    if (std::ranges::none_of(params, [](const SolvationParams& row) { return row.charge != 0; }))
        return 0;
    coulombRadii.resize(params.size());
    for (int atom = 0; atom < std::ssize(params); ++atom)
        coulombRadii[atom] = coulombRadiusOf(atom, params[atom], ff);
    ions.clear();
    for (int atom = 0; atom < std::ssize(params); ++atom)
        if (params[atom].charge != 0)
            ions.push_back({atom, integrator.radiusOf(atom, xyz, coulombRadii)});

    constexpr double defaultDamping = 4;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    double sum = 0;
    for (std::size_t first = 0; first < ions.size(); ++first) {
        const auto [a, radiusA] = ions[first];
        sum += square(params[a].charge) / radiusA;
        for (const auto [b, radiusB] : std::span(ions).subspan(first + 1)) {
            const double damping =
                elements[a] == elements[b] && params[a].d > 0 ? params[a].d : defaultDamping;
            const double rSquared = normSquared(xyz[a] - xyz[b]), radii = radiusA * radiusB;
            sum += 2 * params[a].charge * params[b].charge /
                   std::sqrt(rSquared + radii * std::exp(-rSquared / (damping * radii)));
        }
    }
    return -0.5 * (1 - 1 / waterDielectric) * coulombConstant * sum;
}

} // namespace zq
