/*
 * Computes the generalized Born polarisation energy of the charged atoms, with its gradient and
 * Hessian. BornModel::energy sets a Coulomb radius for every atom, has the integrator measure a
 * Born radius and a list of shells for each ion, then sums over pairs. The derivative passes reuse
 * those ions, radii and shells, so they must follow the energy of the same coordinates. The
 * integrator's methods pass work on through its members: gatherOthers sorts the neighbours and
 * resets two cursors, cutting moves them outwards as the shells grow, and seen and seenAt describe
 * just the present shell.
 */
#include "mechanics3/energy/born_radii.hpp"

#include "mechanics3/hessian/block_hessian.hpp"

#include "mechanics3/nonbonded/radial_forms.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {
namespace {

/// The shells lie outside the atom's own by distances that grow geometrically.
constexpr double firstShellGap = 0.001, shellGrowth = 1.01;

// Enters as 1 - 1 / 78.5 = 0.987, in the energy, the gradient and the pair curvature alike.
constexpr double waterDielectric = 78.5;

/// Within this distance (A) of touching a shell, a sphere is blended into it: see seeTangency.
constexpr double tangencyBand = 1e-4;

double coulombRadiusOf(int atom, const SolvationParams& params, const _MMFFprops& ff)
{
    // Hydrogen is settled first, so a coulombRadius given for it has no effect: it gets 2.25 when
    // charged and 1.28 when not.
    if (ff.mol->atomicNumbers[atom] == element::H)
        return params.charge != 0 ? 2.25 : 1.28;
    if (params.coulombRadius > 0)
        return params.coulombRadius;
    const TypeProps& type = ff.propsOf(atom);
    // Two square roots take the fourth root of alpha: vdwA 4 and alpha 16 give 0.5 * 4 * 2 + 0.7 =
    // 4.7.
    return 0.5 * type.vdwA * std::sqrt(std::sqrt(type.alpha)) + 0.7;
}

double nearSide(const Occluder& sphere)
{
    // Negative when the sphere covers the atom's centre, which puts it at the front of the sorted
    // neighbours.
    return sphere.distance - sphere.radius;
}

double farSide(const Occluder& sphere)
{
    // A shell of a larger radius than this encloses the whole sphere, which then cuts nothing from
    // it.
    return sphere.distance + sphere.radius;
}

/// The weight ln(high / low) / (high - low) of an interval's rise, and its derivatives by its ends.
struct LogRatio {
    double value, byLow, byHigh, byLowTwice, byHighTwice, byBoth;

    LogRatio(double low, double high)
    {
        // The ends must differ, or w is zero; radiusOf ensures it by storing strictly growing
        // radii. From 1 to 2, value is 0.693, byLow -0.307 and byHigh -0.193. Doubling both ends
        // halves value, so low * byLow + high * byHigh must equal -value, a quick check after an
        // edit.
        const double w = high - low, l = std::log(high / low);
        value = l / w;
        byLow = -1 / (low * w) + l / (w * w);
        byHigh = 1 / (high * w) - l / (w * w);
        byLowTwice = 1 / (low * low * w) - 2 / (low * w * w) + 2 * l / (w * w * w);
        byHighTwice = -1 / (high * high * w) - 2 / (high * w * w) + 2 * l / (w * w * w);
        byBoth = 1 / (high * w * w) + 1 / (low * w * w) - 2 * l / (w * w * w);
    }
};

/// Adds a v^T + v a^T, a being g at atom `plus`, -g at atom `minus` and zero elsewhere, and v one for each
/// atom.
void addSymmetricProduct(BlockHessian& hessian, int plus, int minus, Vec3 g, std::span<const Vec3> v)
{
    // One pass for each non-zero entry of a. When `atom` is the opposite end, the two passes meet
    // in the same pair's block and together give both products there.
    for (const auto& [end, sign] : {std::pair{plus, 1.0}, std::pair{minus, -1.0}}) {
        const Vec3 toEnd = sign * g;
        for (int atom = 0; atom < std::ssize(v); ++atom) {
            if (v[atom] == Vec3{})
                continue;
            // On the diagonal both products fall in one block, so both are written. Off it, the
            // mirrored product is the transpose of the same coupling and is not added again.
            if (atom == end)
                hessian.diagonal[end] += outer(toEnd, v[atom]) + outer(v[atom], toEnd);
            else
                addCoupling(hessian, findBlock(hessian.map, end, atom), end, atom, outer(toEnd, v[atom]));
        }
    }
}

} // namespace

// Those within the band of touching the shell are taken too, and seen through the blend, since each
// fraction has a corner where a sphere touches its shell.
std::span<const Occluder> BornIntegrator::cutting(double radius)
{
    // The neighbours are sorted by near side, so the first one that starts beyond the shell ends
    // the search. Neither cursor moves back, so between two calls of gatherOthers the radii must
    // not decrease.
    while (reached < others.size() && nearSide(others[reached]) < radius + tangencyBand)
        ++reached;
    // This stops at the first sphere that still reaches the shell, so a small one sorted behind a
    // large one stays in the range after the shell has left it. With sides 1 to 4 and 1.2 to 2, a
    // shell of radius 3 is still handed both.
    while (passed < reached && farSide(others[passed]) < radius - tangencyBand)
        ++passed;
    const std::span<const Occluder> near = std::span(others).subspan(passed, reached - passed);
    // The blend works on a copy, so that `others` keeps the true geometry for the next shell.
    seen.assign(near.begin(), near.end());
    seenAt.clear();
    // The last shell follows the sphere that reaches farthest, so that one never crosses it.
    for (Occluder& occluder : seen)
        seenAt.push_back(seeTangency(occluder, radius, tangencyBand, occluder.atom != farthest));
    // The caller gets a view of a member, which the next call overwrites; seenAt runs parallel to
    // it.
    return seen;
}

double BornIntegrator::exposedFraction(double& radius)
{
    // The radius goes on by reference and may come back larger, so callers must read it again
    // after the call.
    const std::span<const Occluder> near = cutting(radius);
    return area.solidAngle(near, radius) / fullSolidAngle;
}

double BornIntegrator::gatherOthers(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii)
{
    const double ownRadius = coulombRadii[atom];
    double depth = 0;
    // Stays -1 when no neighbour reaches beyond the atom's own surface; slopesOver then leaves out
    // the depth terms.
    farthest = -1;
    others.clear();
    for (int other = 0; other < std::ssize(xyz); ++other) {
        const Vec3 offset = xyz[other] - xyz[atom];
        const Occluder sphere(offset, norm(offset), coulombRadii[other], other);
        // A sphere with a coordinate or radius that is not finite is left out, since a NaN would
        // break the ordering that the sort relies on.
        if (other != atom && std::isfinite(farSide(sphere))) {
            others.push_back(sphere);
            // The comparison is strict, so among equal reaches the lowest index sets the depth.
            if (farSide(sphere) - ownRadius > depth) {
                depth = farSide(sphere) - ownRadius;
                farthest = other;
            }
        }
    }
    // Both cursors restart with the new list, so the next shell asked for must be the innermost.
    std::ranges::sort(others, {}, nearSide);
    passed = reached = 0;
    return depth;
}

// The inverse radius is the integral of f / r^2 from the atom's surface outwards, f being the exposed
// fraction. By parts, that is f / r at the surface plus the integral of f' / r, with f linear between shells.
double BornIntegrator::radiusOf(int atom, std::span<const Vec3> xyz, std::span<double> coulombRadii,
                                std::vector<Shell>& shells)
{
    // A reference, because exposedFraction may grow the radius. The shells are then laid out from
    // the grown value, which also stays in the array for later atoms and for the derivatives.
    double& ownRadius = coulombRadii[atom];
    const double depth = gatherOthers(atom, xyz, coulombRadii);

    // The order of the declarations matters: `radius` must read ownRadius after exposedFraction
    // has had its chance to move it. With a fraction of 1 and no further shells, the result is the
    // atom's own radius.
    double fraction = exposedFraction(ownRadius), radius = ownRadius, inverse = fraction / radius;
    shells.assign(1, {radius, fraction, 0});
    // Rounding up makes the innermost gap at most firstShellGap: a depth of 5 gives 856 steps and
    // a first gap of 5 / 1.01^856 = 0.0009997. A tiny depth is caught first, because the logarithm
    // of zero has no integer value.
    const int count = depth < firstShellGap
                          ? 0
                          : static_cast<int>(std::log(depth / firstShellGap) / std::log(shellGrowth) + 1);
    double gap = depth / std::pow(shellGrowth, count);
    for (int shell = 0; shell < count; ++shell, gap *= shellGrowth) {
        double nextRadius = ownRadius + gap;
        // An earlier shell may have been moved outwards past this one. Skipping it keeps the radii
        // strictly growing, which the division by their difference needs here and in the
        // derivatives.
        if (nextRadius <= radius)
            continue;
        const double nextFraction = exposedFraction(nextRadius);
        // With f linear, f' is constant and 1 / r integrates to a logarithm. A rise from 0.5 to
        // 0.6 between radii 2 and 2.02 adds ln(1.01) * 0.1 / 0.02 = 0.0498.
        inverse += std::log(nextRadius / radius) * (nextFraction - fraction) / (nextRadius - radius);
        radius = nextRadius;
        fraction = nextFraction;
        // A gap is a fixed share of the depth while the count of shells stands still, so that
        // share is the derivative of the radius by the depth. The atom's own shell has 0.
        shells.push_back({radius, fraction, gap / depth});
    }
    return 1 / inverse;
}

// Each fraction enters the sum through the interval below its shell and the one above; each shell's radius
// moves with the depth, and so with the atom that reaches farthest.
void BornIntegrator::addSlopes(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                               std::span<const Shell> shells, double weight, std::span<Vec3> gradient)
{
    // The null Hessian selects the cheaper path, on which the empty inverseSlopes is not touched.
    slopesOver(atom, xyz, coulombRadii, shells, weight, gradient, {}, nullptr);
}

void BornIntegrator::addSlopesAndCurvature(int atom, std::span<const Vec3> xyz,
                                           std::span<const double> coulombRadii,
                                           std::span<const Shell> shells, double weight,
                                           std::span<Vec3> gradient, std::span<Vec3> inverseSlopes,
                                           BlockHessian& hessian)
{
    // Cleared here because slopesOver accumulates into it; the gradient and the Hessian are added
    // to as they come.
    std::ranges::fill(inverseSlopes, Vec3{});
    slopesOver(atom, xyz, coulombRadii, shells, weight, gradient, inverseSlopes, &hessian);
}

void BornIntegrator::slopesOver(int atom, std::span<const Vec3> xyz, std::span<const double> coulombRadii,
                                std::span<const Shell> shells, double weight, std::span<Vec3> gradient,
                                std::span<Vec3> inverseSlopes, BlockHessian* hessian)
{
    // Called for its side effects: it rebuilds the neighbour list, finds the farthest atom and
    // rewinds the cursors, so that cutting can follow the stored shells outwards again.
    gatherOthers(atom, xyz, coulombRadii);
    struct Interval {
        double byFraction = 0, byLower = 0, byUpper = 0;
    };
    // The slopes of one interval's term, rise * ln(high / low) / width, by the rise and by its two
    // radii, for the interval that ends at shell `upper`.
    const auto interval = [&](std::size_t upper) {
        // Outside the list the slopes are zero, so the first and last shells can ask for an
        // interval they lack.
        if (upper == 0 || upper >= shells.size())
            return Interval{};
        const Shell &low = shells[upper - 1], &high = shells[upper];
        const double width = high.radius - low.radius, logWidth = std::log(high.radius / low.radius);
        const double rise = high.fraction - low.fraction, byFraction = logWidth / width;
        return Interval{byFraction, rise * (-1 / (low.radius * width) + byFraction / width),
                        rise * (1 / (high.radius * width) - byFraction / width)};
    };
    double byDepth = 0;
    if (hessian) {
        depthSlopes.assign(xyz.size(), Vec3{});
        // The zeros matter: a shell with nothing exposed is passed over below, and depthCurvature
        // still reads its entries.
        radialSlopes.assign(shells.size(), 0);
        radialCurvatures.assign(shells.size(), 0);
    }
    for (std::size_t s = 0; s < shells.size(); ++s) {
        const Interval below = interval(s), above = interval(s + 1);
        // A fraction raises the term below it and lowers the one above. The first shell has the
        // surface term f / r in place of the one below: with shells at 2 and 2.02 its weight is
        // 0.5 - 0.4975 = 0.0025.
        const double byFraction = (s == 0 ? 1 / shells[0].radius : below.byFraction) - above.byFraction;
        const std::span<const Occluder> near = cutting(shells[s].radius);
        double byRadius = 0;
        if (shells[s].fraction > 0) {
            slopes.resize(near.size());
            if (hessian) {
                curvature.assign(near.size() * near.size(), Mat3{});
                slopesByRadius.resize(near.size());
                byRadius = areaSlopes.computeWithCurvature(near, shells[s].radius, slopes, curvature,
                                                           slopesByRadius, byRadiusTwice);
                // Kept before the loop below turns `slopes` into slopes by the true offsets, since
                // the curvature terms need those by the seen ones.
                seenSlopes.assign(slopes.begin(), slopes.end());
            } else {
                byRadius = areaSlopes.compute(near, shells[s].radius, slopes);
            }
            for (std::size_t k = 0; k < near.size(); ++k) {
                // A blended sphere's seen distance moves with the shell's radius, which adds to
                // the radius's own effect. This must use the seen slope, so it precedes the line
                // that replaces it.
                byRadius += seenAt[k].byRadius * dot(near[k].direction, slopes[k]);
                slopes[k] = seenAt[k].trueSlope(near[k].direction, slopes[k]);
            }
            byRadius /= fullSolidAngle;
            for (std::size_t k = 0; k < near.size(); ++k) {
                // The centre takes the opposite of what each neighbour gets, so moving all atoms
                // together leaves the energy unchanged.
                const Vec3 pull = weight * byFraction / fullSolidAngle * slopes[k];
                gradient[near[k].atom] += pull;
                gradient[atom] -= pull;
            }
            if (hessian) {
                // Both calls read the curvature, the slopes and the blends of this shell, so they
                // must run before the next one overwrites them.
                addShellDepthTerms(atom, shells, s, near, byFraction, byRadius, slopes, inverseSlopes);
                addShellCurvature(atom, near, weight * byFraction / fullSolidAngle, *hessian);
            }
        }
        // A shell's radius acts in three ways: through the fraction exposed there, and as an end
        // of the interval on either side.
        if (s > 0)
            byDepth += (byFraction * byRadius + below.byUpper + above.byLower) * shells[s].byDepth;
    }
    if (farthest >= 0 && byDepth != 0) {
        const Vec3 pull = weight * byDepth * normalized(xyz[farthest] - xyz[atom]);
        gradient[farthest] += pull;
        gradient[atom] -= pull;
        if (hessian) {
            // The depth is the distance to the farthest atom and its radius, less the atom's own.
            const Vec3 apart = xyz[farthest] - xyz[atom];
            const Vec3 unit = normalized(apart);
            inverseSlopes[farthest] += byDepth * unit;
            inverseSlopes[atom] -= byDepth * unit;
            // The first part is the curvature of a distance, which acts across the line between
            // the atoms; the second is the curvature by the depth, which acts along it.
            const Mat3 turn = (weight * byDepth / norm(apart)) * (Mat3::identity() - outer(unit, unit)) +
                              (weight * depthCurvature(shells)) * outer(unit, unit);
            hessian->diagonal[farthest] += turn;
            hessian->diagonal[atom] += turn;
            addCoupling(*hessian, findBlock(hessian->map, atom, farthest), atom, farthest, -turn);
            // The depth slopes were gathered without the weight, so it is applied once, before
            // they are paired with the depth's own gradient.
            for (Vec3& slope : depthSlopes)
                slope *= weight;
            addSymmetricProduct(*hessian, farthest, atom, unit, depthSlopes);
        }
    }
}

// The shell's part of the inverse radius's slopes, and of how they and the shell's fraction move with the
// depth, which carries every shell's radius in proportion.
void BornIntegrator::addShellDepthTerms(int atom, std::span<const Shell> shells, std::size_t s,
                                        std::span<const Occluder> near, double byFraction, double byRadius,
                                        std::span<const Vec3> trueSlopes, std::span<Vec3> inverseSlopes)
{
    // How the weight of this shell's fraction and its slopes move with the depth.
    double weightByDepth = 0;
    // The first shell has no interval below, and its surface term does not move with the depth, so
    // nothing is lost by the test.
    if (s > 0) {
        const LogRatio low(shells[s - 1].radius, shells[s].radius);
        weightByDepth += low.byLow * shells[s - 1].byDepth + low.byHigh * shells[s].byDepth;
    }
    if (s + 1 < shells.size()) {
        const LogRatio high(shells[s].radius, shells[s + 1].radius);
        weightByDepth -= high.byLow * shells[s].byDepth + high.byHigh * shells[s + 1].byDepth;
    }
    // The blend near tangency moves with the shell's radius too.
    double blendCurvature = 0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        const Vec3 slope = byFraction / fullSolidAngle * trueSlopes[k];
        inverseSlopes[near[k].atom] += slope;
        inverseSlopes[atom] -= slope;
        const SeenOccluder& blend = seenAt[k];
        const Vec3 axis = near[k].direction;
        // The total change of this seen slope with the shell's radius: the direct part, plus the
        // part that comes through each blended neighbour's seen distance.
        Vec3 seenByRadius = slopesByRadius[k];
        for (std::size_t m = 0; m < near.size(); ++m)
            if (seenAt[m].byRadius != 0)
                seenByRadius += seenAt[m].byRadius * (curvature[k * near.size() + m] * near[m].direction);
        const double radial = dot(axis, seenSlopes[k]);
        // A product rule for the true slope: the seen slope's change carried over by the blend,
        // then the change of the blend's factor across the axis, then of its factor along the
        // axis.
        const Vec3 turned =
            blend.trueSlope(axis, seenByRadius) +
            (blend.byRadius * blend.scale / near[k].distance) * (seenSlopes[k] - radial * axis) -
            (blend.bend * radial) * axis;
        // Again a product rule: the change of the shell's weight times its slope, plus the weight
        // times the slope's change as the radius follows the depth.
        const Vec3 moved = (weightByDepth / fullSolidAngle) * trueSlopes[k] +
                           (byFraction / fullSolidAngle * shells[s].byDepth) * turned;
        depthSlopes[near[k].atom] += moved;
        depthSlopes[atom] -= moved;
        // Subtracting slopesByRadius leaves just the part that comes through the blends. The
        // direct mixed term counts twice, because the radius and the seen distance can change in
        // either order.
        if (blend.bend != 0)
            blendCurvature += blend.byRadius * (2 * dot(slopesByRadius[k], axis) +
                                                dot(seenByRadius - slopesByRadius[k], axis)) +
                              blend.bend * radial;
    }
    // Stored for depthCurvature, which runs after the last shell because an interval needs the
    // values at both its ends.
    radialSlopes[s] = byRadius;
    radialCurvatures[s] = (byRadiusTwice + blendCurvature) / fullSolidAngle;
}

// The second derivative of the integral by the depth, through the radii of the shells, which move with it in
// proportion, and the fractions there.
double BornIntegrator::depthCurvature(std::span<const Shell> shells) const
{
    double sum = 0;
    for (std::size_t s = 1; s < shells.size(); ++s) {
        // Each interval's term is g times the rise. A shell's fraction enters the rise with a plus
        // at the upper end and a minus at the lower, hence the signs of the slope terms below.
        const LogRatio g(shells[s - 1].radius, shells[s].radius);
        const double rise = shells[s].fraction - shells[s - 1].fraction;
        const double low = shells[s - 1].byDepth, high = shells[s].byDepth;
        const double fLow = radialSlopes[s - 1], fHigh = radialSlopes[s];
        const double byHighTwice =
            g.byHighTwice * rise + 2 * g.byHigh * fHigh + g.value * radialCurvatures[s];
        const double byLowTwice =
            g.byLowTwice * rise - 2 * g.byLow * fLow - g.value * radialCurvatures[s - 1];
        const double byBoth = g.byBoth * rise + g.byLow * fHigh - g.byHigh * fLow;
        // The radii are linear in the depth, so they have no second derivative of their own to
        // add.
        sum += byHighTwice * high * high + byLowTwice * low * low + 2 * byBoth * low * high;
    }
    return sum;
}

// The curvature comes by the seen offsets; the blend near tangency carries it to the true ones. Moving the
// atom and its neighbours alike changes nothing, which gives the atom's own rows and columns.
void BornIntegrator::addShellCurvature(int atom, std::span<const Occluder> near, double weight,
                                       BlockHessian& hessian)
{
    const std::size_t n = near.size();
    jacobians.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        jacobians[k] = seenAt[k].jacobian(near[k].direction);
    rowSums.assign(n, Mat3{});
    columnSums.assign(n, Mat3{});
    Mat3 total{};
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t m = 0; m < n; ++m) {
            const Mat3& bySeen = curvature[k * n + m];
            // A diagonal block goes on even when it is zero, since the blend's own curvature may
            // still add to it.
            if (k != m && bySeen == Mat3{})
                continue;
            Mat3 block = jacobians[k] * bySeen * jacobians[m];
            if (k == m) {
                // The seen offset is not linear in the true one, which adds the slope times the
                // blend's second derivative. It falls in the diagonal block alone, as a sphere's
                // blend depends on its own offset.
                block += seenAt[k].ownCurvature(near[k].direction, near[k].distance / seenAt[k].scale,
                                                seenSlopes[k]);
                if (block == Mat3{})
                    continue;
                hessian.diagonal[near[k].atom] += (0.5 * weight) * (block + transposed(block));
            } else {
                const int a = near[k].atom, b = near[m].atom;
                // Half, because the loops meet each pair twice, as (k, m) and as (m, k).
                addCoupling(hessian, findBlock(hessian.map, a, b), a, b, (0.5 * weight) * block);
            }
            rowSums[k] += block;
            columnSums[m] += block;
            total += block;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const int other = near[k].atom;
        if (rowSums[k] == Mat3{} && columnSums[k] == Mat3{})
            continue;
        // The row of a neighbour must sum to zero, so its coupling to the centre is minus its row
        // sum. The row and column sums describe the same coupling from its two sides, so each
        // gives half.
        const int block = findBlock(hessian.map, atom, other);
        addCoupling(hessian, block, other, atom, (-0.5 * weight) * rowSums[k]);
        addCoupling(hessian, block, atom, other, (-0.5 * weight) * columnSums[k]);
    }
    hessian.diagonal[atom] += (0.5 * weight) * (total + transposed(total));
}

double BornModel::energy(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                         const _MMFFprops& ff, Derivatives level, std::span<Vec3> gradient,
                         BlockHessian* hessian)
{
    // Cleared before the early return, so a molecule without charges leaves no radii from an
    // earlier call for visitBornRadii.
    ions.clear();
    if (std::ranges::none_of(params, [](const SolvationParams& row) { return row.charge != 0; }))
        return 0;
    // Neutral atoms need a radius too, since their spheres hide parts of the ions' shells.
    coulombRadii.resize(params.size());
    for (int atom = 0; atom < std::ssize(params); ++atom)
        coulombRadii[atom] = coulombRadiusOf(atom, params[atom], ff);
    for (int atom = 0; atom < std::ssize(params); ++atom) {
        if (params[atom].charge == 0)
            continue;
        // The outer list grows but does not shrink, so the shell storage is reused; its index is
        // the ion's place in `ions`, not the atom's.
        if (shellsOfIons.size() <= ions.size())
            shellsOfIons.resize(ions.size() + 1);
        ions.push_back({atom, integrator.radiusOf(atom, xyz, coulombRadii, shellsOfIons[ions.size()])});
    }

    constexpr double defaultDamping = 4;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    double sum = 0;
    for (std::size_t first = 0; first < ions.size(); ++first) {
        const auto [a, radiusA, slopeA] = ions[first];
        // Charges +1 and -1 with radii 2, 4 A apart at damping 4, give self terms 0.5 + 0.5 and a
        // pair term -2 / sqrt(16 + 4 / e) = -0.478, so the sum is 0.522.
        sum += square(params[a].charge) / radiusA;
        for (const auto [b, radiusB, slopeB] : std::span(ions).subspan(first + 1)) {
            // The lower-numbered atom supplies the damping, and just for two atoms of one element.
            // addGradient and addPairCurvature repeat this choice and must change with it, or the
            // derivatives stop matching the energy.
            const double damping =
                elements[a] == elements[b] && params[a].d > 0 ? params[a].d : defaultDamping;
            const double rSquared = normSquared(xyz[a] - xyz[b]), radii = radiusA * radiusB;
            sum += 2 * params[a].charge * params[b].charge /
                   std::sqrt(rSquared + radii * std::exp(-rSquared / (damping * radii)));
        }
    }
    if (level != Derivatives::None)
        addGradient(xyz, params, ff, gradient, level == Derivatives::Hessian ? hessian : nullptr);
    return -0.5 * (1 - 1 / waterDielectric) * coulombConstant * sum;
}

void BornModel::addGradient(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                            const _MMFFprops& ff, std::span<Vec3> gradient, BlockHessian* hessian)
{
    constexpr double defaultDamping = 4;
    const double scale = -0.5 * (1 - 1 / waterDielectric) * coulombConstant;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    // The self terms come first and overwrite the slopes; the pair loop then adds to them.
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
            // The derivative by the product of the two radii; multiplying by one radius gives the
            // slope by the other.
            const double byRadii = byF * fade * (1 + rSquared / (damping * radii)) / (2 * f);
            a.slope += byRadii * b.bornRadius;
            b.slope += byRadii * a.bornRadius;
            const Vec3 pull = byF * (1 - fade / damping) / f * apart;
            gradient[a.atom] += pull;
            gradient[b.atom] -= pull;
        }
    }
    // The radius is the inverse of the integral.
    if (hessian)
        inverseSlopesOfIons.resize(ions.size());
    for (std::size_t k = 0; k < ions.size(); ++k) {
        // Since R = 1 / I, dR/dI is -R^2: a slope of 3 at radius 2 gives a weight of -12. The
        // slopes must hold all pairs by now, so this cannot join the loop above.
        const double weight = -ions[k].slope * square(ions[k].bornRadius);
        if (!hessian) {
            integrator.addSlopes(ions[k].atom, xyz, coulombRadii, shellsOfIons[k], weight, gradient);
            continue;
        }
        inverseSlopesOfIons[k].resize(xyz.size());
        integrator.addSlopesAndCurvature(ions[k].atom, xyz, coulombRadii, shellsOfIons[k], weight, gradient,
                                         inverseSlopesOfIons[k], *hessian);
    }
    if (hessian)
        addPairCurvature(xyz, params, ff, *hessian);
}

// With u the squared distance of a pair and A the product of their radii, a pair's energy is K / sqrt(F) with
// F = u + A exp(-u / (D A)); A is 1 / (I_a I_b) in the inverse radii I.
void BornModel::addPairCurvature(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                                 const _MMFFprops& ff, BlockHessian& hessian)
{
    constexpr double defaultDamping = 4;
    const double scale = -0.5 * (1 - 1 / waterDielectric) * coulombConstant;
    const std::vector<int>& elements = ff.mol->atomicNumbers;
    const std::size_t count = ions.size(), n = xyz.size();
    // The self terms are linear in the inverse radii and add nothing here, so a lone ion leaves
    // the matrix zero and the method returns early.
    byInverses.assign(count * count, 0.0);
    for (std::size_t first = 0; first < count; ++first) {
        const Ion& a = ions[first];
        for (std::size_t second = first + 1; second < count; ++second) {
            const Ion& b = ions[second];
            const double damping = elements[a.atom] == elements[b.atom] && params[a.atom].d > 0
                                       ? params[a.atom].d
                                       : defaultDamping;
            const Vec3 apart = xyz[a.atom] - xyz[b.atom];
            const double u = normSquared(apart), radii = a.bornRadius * b.bornRadius;
            const double fade = std::exp(-u / (damping * radii)), f2 = u + radii * fade, f = std::sqrt(f2);
            const double K = scale * 2 * params[a.atom].charge * params[b.atom].charge;
            // First and second derivatives of K F^(-1/2) by F; the lines below chain them to u and
            // A.
            const double byF = -0.5 * K / (f2 * f), byFF = 0.75 * K / (f2 * f2 * f);
            const double dA = damping * radii;
            const double Fu = 1 - fade / damping, FA = fade * (1 + u / dA);
            const double Fuu = fade / (damping * dA), FuA = -fade * u / (dA * dA),
                         FAA = fade * u * u / (dA * dA * radii);
            const double Eu = byF * Fu, EA = byF * FA;
            const double Euu = byFF * Fu * Fu + byF * Fuu, EuA = byFF * Fu * FA + byF * FuA,
                         EAA = byFF * FA * FA + byF * FAA;
            // A = 1 / (I_a I_b) falls as either inverse grows: by I_a its slope is -A R_a, and its
            // second derivative is 2 A R_a^2.
            const double Aa = -radii * a.bornRadius, Ab = -radii * b.bornRadius;
            byInverses[first * count + first] += EAA * Aa * Aa + EA * 2 * radii * square(a.bornRadius);
            byInverses[second * count + second] += EAA * Ab * Ab + EA * 2 * radii * square(b.bornRadius);
            const double mixed = EAA * Aa * Ab + EA * radii * a.bornRadius * b.bornRadius;
            byInverses[first * count + second] += mixed;
            byInverses[second * count + first] += mixed;

            // At fixed radii.
            const Vec3 g = 2 * apart;
            const Mat3 fixed = (2 * Eu) * Mat3::identity() + Euu * outer(g, g);
            hessian.diagonal[a.atom] += fixed;
            hessian.diagonal[b.atom] += fixed;
            addCoupling(hessian, findBlock(hessian.map, a.atom, b.atom), a.atom, b.atom, -fixed);

            // The distance's slope with the radii's.
            along.assign(n, Vec3{});
            // These are full gradients over all atoms, filled by addSlopesAndCurvature for each
            // ion before this method runs.
            const std::vector<Vec3>&slopesA = inverseSlopesOfIons[first],
                  &slopesB = inverseSlopesOfIons[second];
            for (std::size_t atom = 0; atom < n; ++atom)
                along[atom] = (EuA * Aa) * slopesA[atom] + (EuA * Ab) * slopesB[atom];
            addSymmetricProduct(hessian, a.atom, b.atom, g, along);
        }
    }

    // The radii's slopes with each other's: sum over ions p, q of C_pq grad I_p grad I_q.
    if (std::ranges::all_of(byInverses, [](double c) { return c == 0; }))
        return;
    // Summing over q first means the blocks below need one product for each ion instead of one for
    // each pair of ions.
    weighted.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        weighted[p].assign(n, Vec3{});
        for (std::size_t q = 0; q < count; ++q)
            if (const double c = byInverses[p * count + q]; c != 0)
                for (std::size_t atom = 0; atom < n; ++atom)
                    weighted[p][atom] += c * inverseSlopesOfIons[q][atom];
    }
    for (std::size_t low = 0; low < n; ++low) {
        Mat3 own{};
        for (std::size_t p = 0; p < count; ++p)
            own += outer(inverseSlopesOfIons[p][low], weighted[p][low]);
        hessian.diagonal[low] += 0.5 * (own + transposed(own));
        if (!hessian.map.exists())
            continue;
        // The blocks of row `low` lie between two row starts. Since C is symmetric, the sum over p
        // already holds both orders of a pair of ions, so no factor of a half is needed.
        for (int block = hessian.map.hessRowStart[low]; block < hessian.map.hessRowStart[low + 1]; ++block) {
            const int high = hessian.map.hessNbrs[block];
            for (std::size_t p = 0; p < count; ++p)
                hessian.offDiagonal[block] += outer(inverseSlopesOfIons[p][low], weighted[p][high]);
        }
    }
}

} // namespace zq
