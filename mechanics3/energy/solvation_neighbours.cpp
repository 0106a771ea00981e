/*
 * Finds the spheres that overlap one atom's sphere, estimates the area they leave exposed, and
 * adds the derivatives of the resulting energy to a gradient and Hessian. prepare keeps views of
 * the input and fills the search grid; visit then chooses the centre and builds its neighbour
 * list. The area and derivative methods read that centre and list, so they answer for the latest
 * visit. Between visit and the derivatives a model may fill in each neighbour's own tension.
 * Slopes are held for the neighbours, and the centre takes minus their sum, because moving all the
 * atoms together changes nothing.
 */
#include "mechanics3/energy/solvation_neighbours.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>

namespace zq {
namespace {

/// Fitted weights, which allow for the overlaps being counted more than once.
constexpr EnumArray<Kinship, double, 3> overlapWeight{{0.8875, 0.3516, 1.0}};

} // namespace

// This is the cap 2 pi R h with its height h written through the depth. For R = R' = 2 and r = 3
// the depth is 1 and the skew 0, giving an area of 2 pi and a slope of -2 pi. If the other sphere
// lies wholly inside this one, 1 + skew is negative and so is the result; visit drops such pairs.
Radial overlapArea(BondLength separation, double radius, double otherRadius)
{
    const double depth = radius + otherRadius - separation.r;
    if (depth <= 0)
        return {};
    const double u = separation.inverse, skew = (otherRadius - radius) * u;
    return pi * radius *
           Radial{depth * (1 + skew), -(1 + skew + skew * depth * u), 2 * skew * u * (depth * u + 1)};
}

/// Over the band the depth d of the overlap is replaced by (d + w)^2 / 4w, which meets 0 and d with their
/// slopes at -w and w. The area is d (1 + skew) times pi R, with skew = (R' - R) / r.
Radial blendedOverlapArea(BondLength separation, double radius, double otherRadius)
{
    constexpr double w = contactBand;
    const double depth = radius + otherRadius - separation.r;
    if (depth >= w || depth <= -w)
        return overlapArea(separation, radius, otherRadius);
    const double u = separation.inverse, skew = (otherRadius - radius) * u;
    // At touching, depth 0, the blended depth is w / 4 = 2.5e-5, the slope 0.5 and the bend 5000.
    // Slope and bend are by depth, which falls as the distance grows, hence the minus sign in the
    // first derivative below.
    const double reach = depth + w, blended = reach * reach / (4 * w), slope = reach / (2 * w),
                 bend = 1 / (2 * w);
    return pi * radius *
           Radial{blended * (1 + skew), -(slope * (1 + skew) + blended * skew * u),
                  bend * (1 + skew) + 2 * skew * u * (slope + blended * u)};
}

void SolvationNeighbours::prepare(std::span<const Vec3> xyz, std::span<const SolvationParams> params,
                                  const BondTable& bonds, double probe)
{
    points = xyz;
    rows = params;
    bondTable = &bonds;
    probeRadius = probe;
    kinships.assign(xyz.size(), Kinship::Remote);
    double largest = 0;
    for (const SolvationParams& row : params)
        largest = std::max(largest, row.radius);
    // The cutoff must reach the farthest pair that visit can accept: two of the largest spheres,
    // plus the band. With a largest radius of 2.0 and a probe of 1.4 it is 6.8001; a shorter one
    // would lose neighbours silently.
    search.fill(xyz, 2 * (largest + probe) + contactBand);
}

// Atoms without a radius are passed over, so the second shell is not reached through them either.
template <class Visit>
void SolvationNeighbours::forEachBonded(int atom, Visit visit) const
{
    if (bondTable->holds(atom))
        for (auto [other, type] : bondTable->neighbours(atom))
            if (type != BondType::None && rows[other].radius > 0)
                visit(other);
}

/// The bonded atoms come last, since in a three-ring they are also in the second shell.
void SolvationNeighbours::markKin(Kinship bonded, Kinship secondShell)
{
    // Where the table lists a bond from both ends, this walk also marks the centre itself. The
    // clearing call takes the same walk, so that mark goes too.
    forEachBonded(centre,
                  [&](int atom) { forEachBonded(atom, [&](int next) { kinships[next] = secondShell; }); });
    forEachBonded(centre, [&](int atom) { kinships[atom] = bonded; });
}

// The span returned views a member that the next visit clears, so it must be used before then. It
// is writable so that a model can set each neighbour's tension.
std::span<SolvationNeighbour> SolvationNeighbours::visit(int atom)
{
    centre = atom;
    neighbours.clear();
    markKin(Kinship::Bonded, Kinship::SecondShell);
    // sphereArea reads `centre`, which must therefore be set first. Dividing by it turns a covered
    // area into a share of the sphere.
    const double radius = rows[centre].radius + probeRadius, scale = rows[centre].overlap / sphereArea();
    for (auto [other, distanceSquared] : search.around(centre)) {
        const double otherRadius = rows[other].radius + probeRadius;
        if (rows[other].radius <= 0 || distanceSquared >= square(radius + otherRadius + contactBand))
            continue;
        const Arm toCentre(points[centre] - points[other]);
        if (const Radial covered = blendedOverlapArea(toCentre, radius, otherRadius); covered.e > 0) {
            // The factor is the share left uncovered. A bonded neighbour covering a quarter of the
            // sphere, with an overlap parameter of 1, gives 1 - 0.8875 * 0.25 = 0.778. The
            // distance derivatives are scaled along with the value.
            const Radial factor = Radial{1} + -overlapWeight[kinships[other]] * scale * covered;
            neighbours.push_back({other, kinships[other], toCentre, factor});
        }
    }
    // Undoes the marks by walking the same bonds, which spares clearing the whole array at each
    // visit. It has to follow the loop, which reads the marks, and needs `centre` unchanged.
    markKin(Kinship::Remote, Kinship::Remote);
    return neighbours;
}

double SolvationNeighbours::sphereArea() const
{
    return 4 * pi * square(rows[centre].radius + probeRadius);
}

// With no neighbours this is the whole sphere. A sphere of 100 with factors 0.8 and 0.5 leaves 40.
double SolvationNeighbours::pairwiseArea() const
{
    double area = sphereArea();
    for (const SolvationNeighbour& neighbour : neighbours)
        area *= neighbour.factor.e;
    return area;
}

void SolvationNeighbours::addDerivatives(double tension, double area, Derivatives level,
                                         std::span<Vec3> gradient, BlockHessian& hessian,
                                         std::span<const Vec3> areaSlopes) const
{
    if (level == Derivatives::None)
        return;
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
        const auto& [atom, kinship, toCentre, factor, ownTension] = neighbours[k];
        // The area is a product, so replacing one factor by its derivative means dividing by its
        // value and multiplying by its slope. Tension 0.02, area 40, factor 0.8 and slope 0.1 give
        // 0.02 * 40 * 0.1 / 0.8 = 0.1. A zero factor is left out to avoid the division.
        const Radial f = area * ((factor.e != 0 ? tension / factor.e : 0) * factor + ownTension);
        // The unit vector points from the neighbour to the centre, so the centre gains the pull
        // and the neighbour loses it. Given areaSlopes, only the tension's own slope goes in here,
        // and the area's follows below; otherwise it would count twice.
        const Vec3 pull = (areaSlopes.empty() ? f.d1 : area * ownTension.d1) * toCentre.unit();
        gradient[centre] += pull;
        gradient[atom] -= pull;
        if (!areaSlopes.empty()) {
            gradient[atom] += tension * areaSlopes[k];
            gradient[centre] -= tension * areaSlopes[k];
        }
        if (level == Derivatives::Hessian) {
            // The block of a function of one distance is symmetric, so it can be stored for either
            // order of the two atoms without transposing.
            const Mat3 block = chainRule(areaSlopes.empty() ? f : area * ownTension, toCentre).front();
            hessian.diagonal[centre] += block;
            hessian.diagonal[atom] += block;
            // A pair found through the grid couples its atoms as a bonded one does. Without its block the
            // Hessian would stiffen each atom alone where only their distance is stiff, which the blended
            // contact makes very stiff. A pair that the layout gave no block falls to the scratch block.
            hessian.offDiagonal[findBlock(hessian.map, centre, atom)] -= block;
        }
    }
    if (level == Derivatives::Hessian && areaSlopes.empty())
        addNeighbourCoupling(tension, area, hessian, areaSlopes);
}

namespace {

/// Adds `block`, the second derivative by the positions of two atoms (rows `a`, columns `b`), to the
/// Hessian. A pair that the layout gave no block falls to the scratch block.
void addPairBlock(BlockHessian& hessian, int a, int b, const Mat3& block)
{
    // One block serves both orders of a pair, with the lower atom as its rows. For a = 7 and b = 3
    // the block is therefore transposed.
    hessian.offDiagonal[findBlock(hessian.map, a, b)] += a < b ? block : transposed(block);
}

} // namespace

Vec3 SolvationNeighbours::areaSlope(std::size_t k, double area, std::span<const Vec3> areaSlopes) const
{
    const auto& [atom, kinship, toCentre, factor, ownTension] = neighbours[k];
    if (!areaSlopes.empty())
        return areaSlopes[k];
    return factor.e != 0 ? -(area * factor.d1 / factor.e) * toCentre.unit() : Vec3{};
}

// Differentiating tension times area twice leaves the cross terms dA dT + dT dA, which are added
// here for all pairs among the centre and its neighbours.
void SolvationNeighbours::addTensionAreaProducts(double area, std::span<const Vec3> tensionSlopes,
                                                 BlockHessian& hessian,
                                                 std::span<const Vec3> areaSlopes) const
{
    if (area <= 0 || neighbours.empty())
        return;
    // The scratch vector is a member so that its storage is reused. This const method therefore
    // writes to the object, and two threads must not share one.
    couplingSlopes.resize(neighbours.size());
    Vec3 areaAtCentre{}, tensionAtCentre{};
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
        couplingSlopes[k] = areaSlope(k, area, areaSlopes);
        areaAtCentre -= couplingSlopes[k];
        tensionAtCentre -= tensionSlopes[k];
    }
    const auto product = [](Vec3 areaA, Vec3 tensionA, Vec3 areaB, Vec3 tensionB) {
        return outer(areaA, tensionB) + outer(tensionA, areaB);
    };
    hessian.diagonal[centre] += product(areaAtCentre, tensionAtCentre, areaAtCentre, tensionAtCentre);
    for (std::size_t j = 0; j < neighbours.size(); ++j) {
        const Vec3 aj = couplingSlopes[j], tj = tensionSlopes[j];
        hessian.diagonal[neighbours[j].atom] += product(aj, tj, aj, tj);
        addPairBlock(hessian, centre, neighbours[j].atom, product(areaAtCentre, tensionAtCentre, aj, tj));
        // Starting at j + 1 takes each pair once, since addPairBlock stores a single block for
        // both orders.
        for (std::size_t k = j + 1; k < neighbours.size(); ++k)
            addPairBlock(hessian, neighbours[j].atom, neighbours[k].atom,
                         product(aj, tj, couplingSlopes[k], tensionSlopes[k]));
    }
}

// For two different factors the second derivative of the product is the outer product of their
// area slopes divided by the area: slopes 2 and 3 at area 40 give 6 / 40 = 0.15, times the
// tension. One neighbour alone has no such partner, and a zero area would make the scale infinite.
void SolvationNeighbours::addNeighbourCoupling(double tension, double area, BlockHessian& hessian,
                                               std::span<const Vec3> areaSlopes) const
{
    if (area <= 0 || neighbours.size() < 2)
        return;
    couplingSlopes.resize(neighbours.size());
    Vec3 sum{};
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
        couplingSlopes[k] = areaSlope(k, area, areaSlopes);
        sum += couplingSlopes[k];
    }
    const double scale = tension / area;
    Mat3 atCentre = scale * outer(sum, sum);
    for (std::size_t j = 0; j < neighbours.size(); ++j) {
        const Vec3 sj = couplingSlopes[j];
        for (std::size_t k = j + 1; k < neighbours.size(); ++k)
            addPairBlock(hessian, neighbours[j].atom, neighbours[k].atom,
                         scale * outer(sj, couplingSlopes[k]));
        // The product of a slope with itself is taken out here and from the centre's block,
        // because the blocks of addDerivatives already hold each factor's own curvature.
        addPairBlock(hessian, centre, neighbours[j].atom, -scale * outer(sum - sj, sj));
        atCentre -= scale * outer(sj, sj);
    }
    hessian.diagonal[centre] += atCentre;
}

} // namespace zq
