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

/// Within this distance (A) of touching a shell, a sphere is blended into it: see seeTangency.
constexpr double tangencyBand = 1e-4;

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

// Those within the band of touching the shell are taken too, and seen through the blend, since each
// fraction has a corner where a sphere touches its shell.
std::span<const Occluder> BornIntegrator::cutting(double radius)
{
    while (reached < others.size() && nearSide(others[reached]) < radius + tangencyBand)
        ++reached;
    while (passed < reached && farSide(others[passed]) < radius - tangencyBand)
        ++passed;
    const std::span<const Occluder> near = std::span(others).subspan(passed, reached - passed);
    seen.assign(near.begin(), near.end());
    seenAt.clear();
    // The last shell follows the sphere that reaches farthest, so that one never crosses it.
    for (Occluder& occluder : seen)
        seenAt.push_back(seeTangency(occluder, radius, tangencyBand, occluder.atom != farthest));
    return seen;
}

double BornIntegrator::exposedFraction(double& radius)
{
    const std::span<const Occluder> near = cutting(radius);
    return area.solidAngle(near, radius) / fullSolidAngle;
}

double BornIntegrator::gatherOthers(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii)
{
    const double ownRadius = coulombRadii[atom];
    double depth = 0;
    farthest = -1;
    others.clear();
    for (int other = 0; other < std::ssize(xyz); ++other) {
        const Vec3 offset = xyz[other] - xyz[atom];
        const Occluder sphere(offset, norm(offset), coulombRadii[other], other);
        if (other != atom && std::isfinite(farSide(sphere))) {
            others.push_back(sphere);
            if (farSide(sphere) - ownRadius > depth) {
                depth = farSide(sphere) - ownRadius;
                farthest = other;
            }
        }
    }
    std::ranges::sort(others, {}, nearSide);
    passed = reached = 0;
    return depth;
}

// The inverse radius is the integral of f / r^2 from the atom's surface outwards, f being the exposed
// fraction. By parts, that is f / r at the surface plus the integral of f' / r, with f linear between shells.
double BornIntegrator::radiusOf(int atom, std::span<const Vec3> xyz, std::span<double> coulombRadii,
                                std::vector<Shell>& shells)
{
    double& ownRadius = coulombRadii[atom];
    const double depth = gatherOthers(atom, xyz, coulombRadii);

    double fraction = exposedFraction(ownRadius), radius = ownRadius, inverse = fraction / radius;
    shells.assign(1, {radius, fraction, 0});
    const int count = depth < firstShellGap
                          ? 0
                          : static_cast<int>(std::log(depth / firstShellGap) / std::log(shellGrowth) + 1);
    double gap = depth / std::pow(shellGrowth, count);
    for (int shell = 0; shell < count; ++shell, gap *= shellGrowth) {
        double nextRadius = ownRadius + gap;
        if (nextRadius <= radius)
            continue;
        const double nextFraction = exposedFraction(nextRadius);
        inverse += std::log(nextRadius / radius) * (nextFraction - fraction) / (nextRadius - radius);
        radius = nextRadius;
        fraction = nextFraction;
        shells.push_back({radius, fraction, gap / depth});
    }
    return 1 / inverse;
}

// Each fraction enters the sum through the interval below its shell and the one above; each shell's radius
// moves with the depth, and so with the atom that reaches farthest.
void BornIntegrator::addSlopes(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                               std::span<const Shell> shells, double weight, std::span<Vec3> gradient)
{
    gatherOthers(atom, xyz, coulombRadii);
    struct Interval {
        double byFraction = 0, byLower = 0, byUpper = 0;
    };
    const auto interval = [&](std::size_t upper) {
        if (upper == 0 || upper >= shells.size())
            return Interval{};
        const Shell &low = shells[upper - 1], &high = shells[upper];
        const double width = high.radius - low.radius, logWidth = std::log(high.radius / low.radius);
        const double rise = high.fraction - low.fraction, byFraction = logWidth / width;
        return Interval{byFraction, rise * (-1 / (low.radius * width) + byFraction / width),
                        rise * (1 / (high.radius * width) - byFraction / width)};
    };
    double byDepth = 0;
    for (std::size_t s = 0; s < shells.size(); ++s) {
        const Interval below = interval(s), above = interval(s + 1);
        const double byFraction = (s == 0 ? 1 / shells[0].radius : below.byFraction) - above.byFraction;
        const std::span<const Occluder> near = cutting(shells[s].radius);
        double byRadius = 0;
        if (shells[s].fraction > 0) {
            slopes.resize(near.size());
            byRadius = areaSlopes.compute(near, shells[s].radius, slopes);
            for (std::size_t k = 0; k < near.size(); ++k) {
                byRadius += seenAt[k].byRadius * dot(near[k].direction, slopes[k]);
                slopes[k] = seenAt[k].trueSlope(near[k].direction, slopes[k]);
            }
            byRadius /= fullSolidAngle;
            for (std::size_t k = 0; k < near.size(); ++k) {
                const Vec3 pull = weight * byFraction / fullSolidAngle * slopes[k];
                gradient[near[k].atom] += pull;
                gradient[atom] -= pull;
            }
        }
        if (s > 0)
            byDepth += (byFraction * byRadius + below.byUpper + above.byLower) * shells[s].byDepth;
    }
    if (farthest >= 0 && byDepth != 0) {
        const Vec3 pull = weight * byDepth * normalized(xyz[farthest] - xyz[atom]);
        gradient[farthest] += pull;
        gradient[atom] -= pull;
    }
}

double BornModel::energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                         const _MMFFprops& ff, Derivatives level, std::span<Vec3> gradient)
{
    ions.clear();
    if (std::ranges::none_of(params, [](const SolvationParams& row) { return row.charge != 0; }))
        return 0;
    coulombRadii.resize(params.size());
    for (int atom = 0; atom < std::ssize(params); ++atom)
        coulombRadii[atom] = coulombRadiusOf(atom, params[atom], ff);
    for (int atom = 0; atom < std::ssize(params); ++atom) {
        if (params[atom].charge == 0)
            continue;
        if (shellsOfIons.size() <= ions.size())
            shellsOfIons.resize(ions.size() + 1);
        ions.push_back({atom, integrator.radiusOf(atom, xyz, coulombRadii, shellsOfIons[ions.size()])});
    }

    constexpr double defaultDamping = 4;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    double sum = 0;
    for (std::size_t first = 0; first < ions.size(); ++first) {
        const auto [a, radiusA, slopeA] = ions[first];
        sum += square(params[a].charge) / radiusA;
        for (const auto [b, radiusB, slopeB] : std::span(ions).subspan(first + 1)) {
            const double damping =
                elements[a] == elements[b] && params[a].d > 0 ? params[a].d : defaultDamping;
            const double rSquared = normSquared(xyz[a] - xyz[b]), radii = radiusA * radiusB;
            sum += 2 * params[a].charge * params[b].charge /
                   std::sqrt(rSquared + radii * std::exp(-rSquared / (damping * radii)));
        }
    }
    if (level != Derivatives::None)
        addGradient(xyz, params, ff, gradient);
    return -0.5 * (1 - 1 / waterDielectric) * coulombConstant * sum;
}

void BornModel::addGradient(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                            const _MMFFprops& ff, std::span<Vec3> gradient)
{
    constexpr double defaultDamping = 4;
    const double scale = -0.5 * (1 - 1 / waterDielectric) * coulombConstant;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    for (Ion& ion : ions)
        ion.slope = -scale * square(params[ion.atom].charge / ion.bornRadius);
    for (std::size_t first = 0; first < ions.size(); ++first) {
        Ion& a = ions[first];
        for (Ion& b : std::span(ions).subspan(first + 1)) {
            const double damping = elements[a.atom] == elements[b.atom] && params[a.atom].d > 0
                                       ? params[a.atom].d
                                       : defaultDamping;
            const Vec3 apart = xyz[a.atom] - xyz[b.atom];
            const double rSquared = normSquared(apart), radii = a.bornRadius * b.bornRadius;
            const double fade = std::exp(-rSquared / (damping * radii)),
                         f = std::sqrt(rSquared + radii * fade);
            const double byF = -scale * 2 * params[a.atom].charge * params[b.atom].charge / (f * f);
            const double byRadii = byF * fade * (1 + rSquared / (damping * radii)) / (2 * f);
            a.slope += byRadii * b.bornRadius;
            b.slope += byRadii * a.bornRadius;
            const Vec3 pull = byF * (1 - fade / damping) / f * apart;
            gradient[a.atom] += pull;
            gradient[b.atom] -= pull;
        }
    }
    // The radius is the inverse of the integral.
    for (std::size_t k = 0; k < ions.size(); ++k)
        integrator.addSlopes(ions[k].atom, xyz, coulombRadii, shellsOfIons[k],
                             -ions[k].slope * square(ions[k].bornRadius), gradient);
}

} // namespace zq
