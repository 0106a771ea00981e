/*
 * Sums, over the atoms, surface tension times exposed area, with gradient and Hessian on request.
 * For each centre the neighbour list is visited, the area and then the tension are found, and the
 * derivatives of their product are added piece by piece. The neighbour list, the occluders and the
 * slopes live in one work record held by the force field record; they describe the centre visited
 * last, so the steps for one centre must finish before the next visit. The full form of the second
 * model ends with a Born energy, which adds its own derivatives.
 */
#include "mechanics3/energy/solvation.hpp"

#include "mechanics3/energy/born_radii.hpp"
#include "mechanics3/energy/exposed_area.hpp"
#include "mechanics3/energy/sm5_tensions.hpp"
#include "mechanics3/energy/solvation_neighbours.hpp"
#include "mechanics3/energy/term_sum.hpp"
#include "mechanics3/hessian/block_hessian.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <vector>

namespace zq {

// Scratch space reused from centre to centre and from call to call. Much of it passes from one
// method to the next: `exactArea` leaves the occluders for `exactAreaSlopes`, and the tension's
// `pairSlopes` are read by `tensionSlopesOf` and `addPairSlopes`.
struct SolvationWork {
    SolvationNeighbours neighbours;
    std::vector<Occluder> occluders;
    ExposedArea area{};
    ExposedAreaSlopes areaSlopes;
    std::vector<Vec3> slopes;
    std::vector<NeighbourPairSlope> pairSlopes;
    std::vector<Vec3> tensionSlopes;
    std::vector<SolvationNeighbour> shifted;
    std::vector<NeighbourPairSlope> shiftedPairSlopes;
    std::vector<Vec3> shiftedXyz, slopesUp, slopesDown;
    std::vector<Mat3> environmentBlocks;
    std::vector<double> environmentByDistance;
    std::vector<Mat3> areaBlocks;
    BornModel born;

    /// The occluders are seen through the contact blend, as the pairwise overlaps are. A sphere inside the
    /// centre's is left as it is: the neighbours are those with a pairwise overlap, which for such a sphere
    /// ends just where it touches from inside, so a blend there would open a step.
    std::vector<SeenOccluder> seenAt;
    // One entry per neighbour: whether the exact area changes as that neighbour moves. Those
    // without a slope are left out of the curvature.
    std::vector<char> active;
    std::vector<Vec3> seenSlopes, slopesByRadius;
    std::vector<Mat3> seenCurvature, jacobians;

    /// The neighbours' spheres as the centre's sees them, into `occluders` and `seenAt`.
    void seeNeighbours(std::span<const SolvationNeighbour> around, double radius,
                       std::span<const SolvationParams> params)
    {
        // `occluders` and `seenAt` are filled in step, in the order of the neighbour list, so one
        // index k serves for all three.
        occluders.clear();
        seenAt.clear();
        for (const SolvationNeighbour& other : around)
            seeNeighbour(other.toCentre, params[other.atom].radius, radius);
    }

    void seeNeighbour(const Arm& toCentre, double otherRadius, double radius)
    {
        // `toCentre` points from the neighbour to the centre, and the occluder wants the opposite
        // direction.
        occluders.emplace_back(-toCentre.vector, toCentre.r, otherRadius);
        seenAt.push_back(seeTangency(occluders.back(), radius, contactBand, false));
    }

    // `sphereArea` is that of the centre visited last, so `visit(atom)` must come first. The solid
    // angle left open is taken as a share of the full one: with a quarter open, the area is a
    // quarter of the sphere's.
    double exactArea(int atom, std::span<const SolvationNeighbour> around,
                     std::span<const SolvationParams> params)
    {
        double radius = params[atom].radius;
        seeNeighbours(around, radius, params);
        return area.solidAngle(occluders, radius) / fullSolidAngle * neighbours.sphereArea();
    }

    /// Of the last exact area, by the positions of the neighbours; with `only`, of those marked alone.
    std::span<const Vec3> exactAreaSlopes(int atom, std::span<const SolvationParams> params,
                                          std::span<const char> only = {})
    {
        // The slopes come out for the spheres as seen through the blend; `trueSlope` turns each
        // into one by the neighbour's real position. The answer is a view of `slopes`, overwritten
        // by the next call.
        slopes.resize(occluders.size());
        areaSlopes.compute(occluders, params[atom].radius, slopes, only);
        const double scale = neighbours.sphereArea() / fullSolidAngle;
        for (std::size_t k = 0; k < slopes.size(); ++k)
            slopes[k] = scale * seenAt[k].trueSlope(occluders[k].direction, slopes[k]);
        return slopes;
    }

    /// Adds `tension` times the curvature of the exact area; the centre's rows and columns follow, since
    /// moving every atom alike changes nothing. The pairwise area's form, even scaled to the exact slopes,
    /// was off by half where caps overlap.
    void addExactAreaCurvature(int atom, std::span<const SolvationNeighbour> around,
                               std::span<const SolvationParams> params, double tension, BlockHessian& hessian)
    {
        if (tension == 0 || around.empty())
            return;
        const std::size_t count = around.size() + 1, n = around.size();
        const double radius = params[atom].radius;
        seeNeighbours(around, radius, params);
        seenSlopes.resize(n);
        slopesByRadius.resize(n);
        // An n by n table of blocks, row k and column m for neighbours k and m; the centre has no
        // place in it yet.
        seenCurvature.assign(n * n, Mat3{});
        double byRadiusTwice = 0;
        areaSlopes.computeWithCurvature(occluders, radius, seenSlopes, seenCurvature, slopesByRadius,
                                        byRadiusTwice);
        const double scale = neighbours.sphereArea() / fullSolidAngle;
        active.resize(n);
        jacobians.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            active[k] = seenSlopes[k] != Vec3{};
            jacobians[k] = seenAt[k].jacobian(occluders[k].direction);
        }
        // Here the centre is local index 0 and neighbour k is k + 1, so the table has one more row
        // and column than `seenCurvature`.
        areaBlocks.assign(count * count, Mat3{});
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k])
                continue;
            for (std::size_t m = 0; m < n; ++m) {
                const Mat3& seen = seenCurvature[k * n + m];
                // An empty block can be skipped only off the diagonal: on it, the blend's own
                // curvature may still add something.
                if (m != k && seen == Mat3{})
                    continue;
                // The chain rule from seen to real positions: a Jacobian on either side, and on
                // the diagonal also the second derivative of the blend, weighted by the seen
                // slope.
                Mat3 block = jacobians[k] * seen * jacobians[m];
                if (m == k)
                    block +=
                        seenAt[k].ownCurvature(occluders[k].direction, around[k].toCentre.r, seenSlopes[k]);
                block = scale * block;
                areaBlocks[(k + 1) * count + m + 1] = block;
                // Builds the centre's row as minus the sum of the neighbours' rows. The loop below
                // does the same for the centre's column, and needs this row complete to get the
                // centre's own block.
                areaBlocks[m + 1] -= block;
            }
        }
        for (std::size_t row = 0; row < count; ++row) {
            Mat3& toCentre = areaBlocks[row * count];
            for (std::size_t column = 1; column < count; ++column)
                toCentre -= areaBlocks[row * count + column];
        }
        const auto atomOf = [&](std::size_t local) { return local == 0 ? atom : around[local - 1].atom; };
        const auto moves = [&](std::size_t local) { return local == 0 || active[local - 1]; };
        for (std::size_t row = 0; row < count; ++row) {
            if (!moves(row))
                continue;
            const Mat3& own = areaBlocks[row * count + row];
            // Averaging a block with its transpose makes the result exactly symmetric. The factor
            // 0.5 belongs to that average, not to the energy.
            hessian.diagonal[atomOf(row)] += (0.5 * tension) * (own + transposed(own));
            for (std::size_t column = row + 1; column < count; ++column) {
                if (!moves(column))
                    continue;
                const Mat3 block = (0.5 * tension) * (areaBlocks[row * count + column] +
                                                      transposed(areaBlocks[column * count + row]));
                const int a = atomOf(row), b = atomOf(column);
                // Off-diagonal blocks are stored once per pair, with the lower atom number as the
                // row. For centre 7 and neighbour 3 the block computed is (7, 3), so it is
                // transposed before it is added.
                hessian.offDiagonal[findBlock(hessian.map, a, b)] += a < b ? block : transposed(block);
            }
        }
    }

    /// The derivatives of the centre's surface tension by the positions of its neighbours.
    std::span<const Vec3> tensionSlopesOf(std::span<const SolvationNeighbour> around,
                                          std::span<const Vec3> xyz)
    {
        tensionSlopes.resize(around.size());
        // The minus sign is there because the unit vector points towards the centre: a neighbour
        // that moves along it shortens the distance. The centre's own slope is not listed; it is
        // minus the sum of these, as the pulls between neighbours cancel.
        for (std::size_t k = 0; k < around.size(); ++k)
            tensionSlopes[k] = -around[k].tension.d1 * around[k].toCentre.unit();
        for (const auto [first, second, slope] : pairSlopes) {
            const Vec3 pull = slope * normalized(xyz[around[first].atom] - xyz[around[second].atom]);
            tensionSlopes[first] += pull;
            tensionSlopes[second] -= pull;
        }
        return tensionSlopes;
    }

    /// The slopes of the tension's environment terms, centre first, with the centre and its neighbours
    /// where `shiftedXyz` has them.
    void environmentSlopes(int atom, std::span<const SolvationNeighbour> around, const Solute& solute,
                           std::vector<Vec3>& out)
    {
        // Works on a copy, because `environmentTension` clears the neighbours' `tension`, and the
        // originals still hold the slopes of the whole tension.
        shifted.assign(around.begin(), around.end());
        for (SolvationNeighbour& neighbour : shifted)
            neighbour.toCentre = Arm(shiftedXyz[atom] - shiftedXyz[neighbour.atom]);
        // The moved coordinates go in as well as the new arms, since the switches between two
        // neighbours are taken from the coordinates.
        const Solute moved{shiftedXyz, solute.elements, solute.params};
        environmentTension(atom, shifted, moved, shiftedPairSlopes);
        out.assign(around.size() + 1, Vec3{});
        for (std::size_t k = 0; k < shifted.size(); ++k) {
            const Vec3 slope = -shifted[k].tension.d1 * shifted[k].toCentre.unit();
            out[k + 1] += slope;
            out[0] -= slope;
        }
        // A distance between two neighbours does not change when the centre moves, so `out[0]`
        // gets no share here.
        for (const auto [first, second, slope] : shiftedPairSlopes) {
            const Vec3 pull =
                slope * normalized(shiftedXyz[shifted[first].atom] - shiftedXyz[shifted[second].atom]);
            out[first + 1] += pull;
            out[second + 1] -= pull;
        }
    }

    /// The curvature of the environment terms, times the centre's area, by central differences of their
    /// slopes: they are sums over carbons of products of switches of several distances each, whose second
    /// derivatives would take a page. The centre and its neighbours are counted from 0, centre first.
    void addEnvironmentCurvature(int atom, std::span<const SolvationNeighbour> around, double centreArea,
                                 const Solute& solute, BlockHessian& hessian)
    {
        if (centreArea <= 0 || around.empty() || !hasEnvironmentTerms(solute.elements[atom]))
            return;
        // Each of the 3 * count coordinates takes two evaluations of the slopes, so a centre with
        // 12 neighbours needs 78 besides the first. The neighbour list stays the same throughout.
        constexpr double step = 1e-5; // A
        const std::size_t count = around.size() + 1;
        const auto atomOf = [&](std::size_t local) { return local == 0 ? atom : around[local - 1].atom; };
        shiftedXyz.assign(solute.xyz.begin(), solute.xyz.end());
        // This first pass, with nothing moved, serves twice: it ends the work early if there are
        // no slopes, and it leaves in `shifted` the slopes by distance that are needed at the end.
        environmentSlopes(atom, around, solute, slopesUp);
        if (std::ranges::all_of(slopesUp, [](Vec3 v) { return v == Vec3{}; }))
            return;
        environmentByDistance.resize(around.size());
        // Must be copied before the differences begin, as each call of `environmentSlopes`
        // overwrites `shifted`.
        for (std::size_t k = 0; k < around.size(); ++k)
            environmentByDistance[k] = shifted[k].tension.d1;
        environmentBlocks.assign(count * count, Mat3{});
        for (std::size_t column = 0; column < count; ++column) {
            for (int axis = 0; axis < 3; ++axis) {
                double& moved = shiftedXyz[atomOf(column)][axis];
                const double kept = moved;
                moved = kept + step;
                environmentSlopes(atom, around, solute, slopesUp);
                moved = kept - step;
                environmentSlopes(atom, around, solute, slopesDown);
                // Restored from the kept value rather than by adding the step back, so that no
                // rounding error builds up in the coordinates.
                moved = kept;
                for (std::size_t row = 0; row < count; ++row) {
                    // Slopes that differ by 4e-5 between the two sides give 4e-5 / 2e-5 = 2, times
                    // the area. `row` is the atom whose slope is read and `column` the atom moved,
                    // so one move fills one column of each block.
                    const Vec3 change = (centreArea / (2 * step)) * (slopesUp[row] - slopesDown[row]);
                    Mat3& block = environmentBlocks[row * count + column];
                    block[0][axis] = change.x, block[1][axis] = change.y, block[2][axis] = change.z;
                }
            }
        }
        for (std::size_t row = 0; row < count; ++row) {
            const Mat3& own = environmentBlocks[row * count + row];
            // The two halves of the table come from separate differences and agree only to
            // rounding, hence the average with the transpose.
            hessian.diagonal[atomOf(row)] += 0.5 * (own + transposed(own));
            for (std::size_t column = row + 1; column < count; ++column) {
                const Mat3 block = 0.5 * (environmentBlocks[row * count + column] +
                                          transposed(environmentBlocks[column * count + row]));
                const int a = atomOf(row), b = atomOf(column);
                hessian.offDiagonal[findBlock(hessian.map, a, b)] += a < b ? block : transposed(block);
            }
        }
        // The pairwise blocks have already turned each slope by a neighbour's distance with the pair.
        for (std::size_t k = 0; k < around.size(); ++k) {
            // With the second derivative set to zero, only the part due to the pair's change of
            // direction is left. The differences above contain it too, so it is taken out once:
            // subtracted from both diagonal blocks and, as the pair's off-diagonal block has the
            // opposite sign, added there. The block is symmetric and needs no transposing.
            const Mat3 turning =
                chainRule(centreArea * Radial{0, environmentByDistance[k], 0}, around[k].toCentre).front();
            hessian.diagonal[atom] -= turning;
            hessian.diagonal[around[k].atom] -= turning;
            hessian.offDiagonal[findBlock(hessian.map, atom, around[k].atom)] += turning;
        }
    }

    /// The part of the centre's energy that comes from the distances between its neighbours.
    void addPairSlopes(std::span<const SolvationNeighbour> around, double centreArea,
                       std::span<const Vec3> xyz, std::span<Vec3> gradient) const
    {
        // The energy is area times tension, so each slope of the tension is weighted by the area.
        // The centre gets nothing, as these distances do not involve it.
        for (const auto [first, second, slope] : pairSlopes) {
            const int a = around[first].atom, b = around[second].atom;
            const Vec3 pull = centreArea * slope * normalized(xyz[a] - xyz[b]);
            gradient[a] += pull;
            gradient[b] -= pull;
        }
    }
};

double EGsolvFG(std::span<const Vec3> xyz, std::span<const SolvationParams> params, Derivatives level,
                std::span<Vec3> gradient, _MMFFprops& ff)
{
    constexpr double waterRadius = 1.4; // A
    if (params.empty())
        return 0;
    // The same work record serves both models, so a call of either replaces the other's neighbour
    // list.
    SolvationNeighbours& neighbours = ff.solvationWork.get().neighbours;
    neighbours.prepare(xyz, params, ff.bondTable, waterRadius);
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        // This tension is constant, so the area alone gives the derivatives. A centre without
        // tension or without a radius has no term of its own and is passed over.
        const double tension = params[atom].sigma;
        if (tension == 0 || params[atom].radius <= 0)
            continue;
        neighbours.visit(atom);
        const double area = neighbours.pairwiseArea();
        energy += tension * area;
        neighbours.addDerivatives(tension, area, level, gradient, ff.hessian);
    }
    return energy;
}

double EGsolvCT(std::span<const Vec3> xyz, std::span<const SolvationParams> params, bool cheap,
                Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff)
{
    if (params.empty())
        return 0;
    SolvationWork& work = ff.solvationWork.get();
    // No solvent radius is added here, unlike the 1.4 A of the other model.
    work.neighbours.prepare(xyz, params, ff.bondTable, 0);
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        if (params[atom].radius <= 0)
            continue;
        const std::span<SolvationNeighbour> around = work.neighbours.visit(atom);
        const double area = cheap ? work.neighbours.pairwiseArea() : work.exactArea(atom, around, params);
        // Writes the slopes into the neighbours that `around` views and into `pairSlopes`. It must
        // run for this centre before any of the derivative calls below, which read them.
        const double tension =
            surfaceTension(atom, around, {xyz, ff.mol->atomicNumbers, params}, work.pairSlopes);
        energy += tension * area;
        if (level == Derivatives::None)
            continue;
        // Left empty for the cheap form and for a buried atom, which also keeps the exact area's
        // curvature from being added below.
        const std::span<const Vec3> areaSlopes =
            cheap || area == 0 ? std::span<const Vec3>{} : work.exactAreaSlopes(atom, params);
        work.neighbours.addDerivatives(tension, area, level, gradient, ff.hessian, areaSlopes);
        work.addPairSlopes(around, area, xyz, gradient);
        if (level == Derivatives::Hessian) {
            // The second derivative of tension times area has mixed products of the two slopes,
            // added here, and each factor times the curvature of the other. The calls after this
            // one add the area times the environment terms' curvature, and the tension times the
            // exact area's.
            work.neighbours.addTensionAreaProducts(area, work.tensionSlopesOf(around, xyz), ff.hessian,
                                                   areaSlopes);
            work.addEnvironmentCurvature(atom, around, area, {xyz, ff.mol->atomicNumbers, params},
                                         ff.hessian);
            if (!areaSlopes.empty())
                work.addExactAreaCurvature(atom, around, params, tension, ff.hessian);
        }
    }
    // The cheap form returns without touching `born`, so the Born radii stay those of the last
    // full evaluation.
    return cheap ? energy : energy + work.born.energy(xyz, params, ff, level, gradient, &ff.hessian);
}

void visitBornRadii(_MMFFprops& ff, const std::function<void(int atom, double radius)>& visit)
{
    ff.solvationWork.get().born.visitBornRadii(visit);
}

} // namespace zq
