#include "mechanics3/energy/sketch_penalties.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/energy/bonded_terms.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zq {
namespace {

constexpr double negligible = 1e-12;

struct Defects {
    int crossings = 0, nearPairs = 0, offPlane = 0, cis = 0;

    double penalty() const { return 100.0 * crossings + 10.0 * nearPairs + 1000.0 * offPlane + cis; }
};

/// The drawing as the host made it: the run may have centred and turned it into the frame of its point
/// group. Its plane is the host's x-y plane, the third coordinate the height above it.
std::vector<Vec3> asDrawn(std::span<const Vec3> xyz, const HostTransform& host)
{
    std::vector<Vec3> drawn;
    drawn.reserve(xyz.size());
    for (Vec3 r : xyz)
        drawn.push_back(host.rotation * r);
    return drawn;
}

} // namespace

DrawingPlane drawingPlane(std::span<const Vec3> xyz, const HostTransform& host)
{
    // Frame changes leave rounding errors.
    constexpr double rounding = 1e-9;
    DrawingPlane plane;
    if (xyz.empty())
        return plane;
    std::vector<double> heights;
    for (Vec3 r : xyz)
        heights.push_back(host(r).z);
    std::vector<double> sorted = heights;
    const auto middle = sorted.begin() + std::ssize(sorted) / 2;
    std::ranges::nth_element(sorted, middle);
    plane.height = *middle;
    for (int atom = 0; atom < std::ssize(heights); ++atom)
        if (std::abs(heights[atom] - plane.height) < rounding)
            plane.atoms.push_back(atom);
    return plane;
}

namespace {

/// A bond in the drawing's own coordinates, x and y.
struct Segment {
    Vec3 from, to;

    /// The unit vector (a, b, c) of its line a x + b y + c = 0.
    Vec3 line() const
    {
        const Vec3 d = to - from;
        if (square(d.x) > negligible)
            return normalized({d.y / d.x, -1, from.y - from.x * d.y / d.x});
        if (square(d.y) >= negligible)
            return normalized({-1, d.x / d.y, from.x - from.y * d.x / d.y});
        if (square(from.x) < negligible)
            return normalized({0, 1, -from.y});
        return normalized(from.y * to.y < negligible ? Vec3{1, 0, -from.x} : Vec3{1, 1, 0});
    }

    /// The slack is for bonds along an axis, whose range in the other coordinate is a single number.
    bool spans(Vec3 point) const
    {
        constexpr double slack = 1e-9;
        const auto between = [](double value, double a, double b) {
            return value >= std::min(a, b) - slack && value <= std::max(a, b) + slack;
        };
        return between(point.x, from.x, to.x) && between(point.y, from.y, to.y);
    }
};

/// Parallel bonds never cross.
bool crosses(const Segment& a, const Segment& b)
{
    const Vec3 meeting = cross(a.line(), b.line());
    return square(meeting.z) >= negligible && a.spans(meeting / meeting.z) && b.spans(meeting / meeting.z);
}

int countCrossings(std::span<const Stretch> bonds, std::span<const Vec3> xyz)
{
    const auto drawn = [&](int atom) { return Vec3{xyz[atom].x, xyz[atom].y, 0}; };
    int count = 0;
    for (std::size_t later = 0; later < bonds.size(); ++later) {
        const auto [i, j] = bonds[later].atoms;
        for (const Stretch& earlier : bonds.first(later))
            if (const auto [k, l] = earlier.atoms; k != i && k != j && l != i && l != j)
                count += crosses({drawn(i), drawn(j)}, {drawn(k), drawn(l)});
    }
    return count;
}

/// The r^-6 half of the van der Waals energy. Atoms that nearly coincide are counted instead of felt in full.
double sumAttraction(const _MMFFprops& ff, std::span<const Vec3> xyz, int& nearPairs)
{
    constexpr double nearSquared = 0.25, standInSquared = 0.5;
    double sum = 0;
    for (int i = 0; i < ff.nAtoms; ++i)
        for (int j = i + 1; j < ff.nAtoms; ++j) {
            if (ff.topology.shortRangePairs.contains(i, j))
                continue;
            const double squared = normSquared(xyz[i] - xyz[j]);
            const bool isNear = squared < nearSquared;
            const VdwPair& pair = ff.vdw.ofAtoms(i, j);
            const double ratio = square(pair.rStar) / (isNear ? standInSquared : squared);
            nearPairs += isNear;
            sum -= 2 * pair.eps * ratio * square(ratio);
        }
    return sum;
}

int countCisLinks(std::span<const Vec3> xyz, _MMFFprops& ff)
{
    // The lengths that the last evaluation left need not be those of `xyz`.
    std::vector<Torsion> terms = ff.cisTransTerms;
    for (Torsion& term : terms)
        term.stretches.fill(noStretch);
    const double sum = EGtor3(terms, xyz, TorsionOffsets::None, Derivatives::None, {}, ff);
    return std::isfinite(sum) ? static_cast<int>(sum + 0.5) : 0;
}

void report(const Defects& defects, double attraction, EnergyUnit unit)
{
    ZQ_printf(" \n Subtracting off attractive VDW term of %f\n", attraction);
    if (defects.penalty() == 0)
        return;
    ZQ_printf("\n Found %d overlaping bonds and %d near atom pairs.\n", defects.crossings, defects.nearPairs);
    if (defects.offPlane > 0)
        ZQ_printf(".. %d bad z coordinates\n", defects.offPlane);
    ZQ_printf(" Found %d cis terms\n", defects.cis);
    ZQ_printf(" Modifying energy by %.2f\n\n", defects.penalty() * unitFactors(unit).energy);
}

} // namespace

double modSP2dEnergy(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff)
{
    // Takes the attraction out, and puts it back a thousandfold as a repulsion: spread drawings score best.
    constexpr double attractionWeight = -1001;
    const std::vector<Vec3> drawn = asDrawn(xyz, m.hostTransform);
    Defects defects{.crossings = countCrossings(ff.terms.stretches, drawn),
                    .offPlane =
                        static_cast<int>(xyz.size() - drawingPlane(xyz, m.hostTransform).atoms.size()),
                    .cis = countCisLinks(xyz, ff)};
    const double attraction = sumAttraction(ff, xyz, defects.nearPairs);
    if (m.messageLevel() > 0)
        report(defects, attraction, m.runFlags2.energyUnit());

    const double added = attractionWeight * attraction + defects.penalty();
    ff.eval.energy[EnergySlot::Total] += added;
    ff.eval.energy[EnergySlot::Solvation] += added;
    m.finalEnergy += added;
    return added;
}

} // namespace zq
