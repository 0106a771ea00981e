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

    /// The occluders are seen through the contact blend, as the pairwise overlaps are. A sphere inside the
    /// centre's is left as it is: the neighbours are those with a pairwise overlap, which for such a sphere
    /// ends just where it touches from inside, so a blend there would open a step.
    std::vector<SeenOccluder> seenAt;

    double exactArea(int atom, std::span<const SolvationNeighbour> around,
                     std::span<const SolvationParams> params)
    {
        occluders.clear();
        seenAt.clear();
        double radius = params[atom].radius;
        for (const SolvationNeighbour& other : around) {
            occluders.emplace_back(-other.toCentre.vector, other.toCentre.r, params[other.atom].radius);
            seenAt.push_back(seeTangency(occluders.back(), radius, contactBand, false));
        }
        return area.solidAngle(occluders, radius) / fullSolidAngle * neighbours.sphereArea();
    }

    /// Of the last exact area, by the positions of the neighbours.
    std::span<const Vec3> exactAreaSlopes(int atom, std::span<const SolvationParams> params)
    {
        slopes.resize(occluders.size());
        areaSlopes.compute(occluders, params[atom].radius, slopes);
        const double scale = neighbours.sphereArea() / fullSolidAngle;
        for (std::size_t k = 0; k < slopes.size(); ++k)
            slopes[k] = scale * seenAt[k].trueSlope(occluders[k].direction, slopes[k]);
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

void visitBornRadii(_MMFFprops& ff, const std::function<void(int atom, double radius)>& visit)
{
    ff.solvationWork.get().born.visitBornRadii(visit);
}

} // namespace zq
