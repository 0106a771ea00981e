#include "mechanics3/energy/solvation.hpp"

#include "mechanics3/energy/born_radii.hpp"
#include "mechanics3/energy/exposed_area.hpp"
#include "mechanics3/energy/sm5_tensions.hpp"
#include "mechanics3/energy/solvation_neighbours.hpp"

#include <zqmin/records/molecule.hpp>

#include <vector>

namespace zq {

struct SolvationWork {
    SolvationNeighbours neighbours;
    std::vector<Occluder> occluders;
    ExposedArea area{};
    ExposedAreaSlopes areaSlopes;
    std::vector<Vec3> slopes;
    std::vector<NeighbourPairSlope> pairSlopes;
    BornModel born;

    /// A sphere that just touches the centre's would cut a cap whose area grows linearly with the depth of
    /// the overlap, so the area would have a corner there. Within the contact band the occluder is seen at
    /// the distance where its depth d is (d + w)^2 / 4w, as the pairwise overlap is blended; `stretch` holds
    /// how that distance changes with the true one, and `scale` their ratio.
    struct SeenAt {
        double stretch = 1, scale = 1;
    };
    std::vector<SeenAt> seenAt;

    double exactArea(int atom, std::span<const SolvationNeighbour> around,
                     std::span<const SolvationParams> params)
    {
        occluders.clear();
        seenAt.clear();
        double radius = params[atom].radius;
        for (const SolvationNeighbour& other : around) {
            const double otherRadius = params[other.atom].radius, r = other.toCentre.r;
            const double depth = radius + otherRadius - r;
            SeenAt seen;
            double distance = r;
            if (depth > -contactBand && depth < contactBand && r > 0) {
                const double reach = depth + contactBand;
                distance = radius + otherRadius - reach * reach / (4 * contactBand);
                seen = {reach / (2 * contactBand), distance / r};
            }
            occluders.emplace_back(-other.toCentre.unit() * distance, distance, otherRadius);
            seenAt.push_back(seen);
        }
        return area.solidAngle(occluders, radius) / fullSolidAngle * neighbours.sphereArea();
    }

    /// Of the last exact area, by the positions of the neighbours.
    std::span<const Vec3> exactAreaSlopes(int atom, std::span<const SolvationParams> params)
    {
        slopes.resize(occluders.size());
        areaSlopes.compute(occluders, params[atom].radius, slopes);
        const double scale = neighbours.sphereArea() / fullSolidAngle;
        for (std::size_t k = 0; k < slopes.size(); ++k) {
            // Back from the seen offset to the true one: along it by the stretch, across by the ratio.
            const Vec3 along = occluders[k].direction, slope = slopes[k];
            const double radial = dot(along, slope);
            const SeenAt seen = seenAt[k];
            slopes[k] = scale * (seen.scale * (slope - radial * along) + seen.stretch * radial * along);
        }
        return slopes;
    }

    /// The part of the centre's energy that comes from the distances between its neighbours.
    void addPairSlopes(std::span<const SolvationNeighbour> around, double centreArea,
                       std::span<const Vec3> xyz, std::span<Vec3> gradient) const
    {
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
    SolvationNeighbours& neighbours = ff.solvationWork.get().neighbours;
    neighbours.prepare(xyz, params, ff.bondTable, waterRadius);
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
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
    work.neighbours.prepare(xyz, params, ff.bondTable, 0);
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        if (params[atom].radius <= 0)
            continue;
        const std::span<SolvationNeighbour> around = work.neighbours.visit(atom);
        const double area = cheap ? work.neighbours.pairwiseArea() : work.exactArea(atom, around, params);
        const double tension =
            surfaceTension(atom, around, {xyz, ff.mol->atomicNumbers, params}, work.pairSlopes);
        energy += tension * area;
        if (level == Derivatives::None)
            continue;
        work.neighbours.addDerivatives(tension, area, level, gradient, ff.hessian,
                                       cheap || area == 0 ? std::span<const Vec3>{}
                                                          : work.exactAreaSlopes(atom, params));
        work.addPairSlopes(around, area, xyz, gradient);
    }
    return cheap ? energy : energy + work.born.energy(xyz, params, ff, level, gradient);
}

} // namespace zq
