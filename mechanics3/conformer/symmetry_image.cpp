// Two geometries are symmetry images if, laid on each other through three atoms, together they form a figure
// whose symmetry exchanges them.

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/pharmacophore/template.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "property/auxil/symmetry_operations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr double symmetryTolerance = 0.008; ///< Angstrom
constexpr std::size_t frameSize = 3;

/// Under a renumbering, atoms that it leaves in place are preferred.
std::vector<int> referenceAtoms(MmMolecule& m, AtomMap map)
{
    std::vector<int> atoms;
    const auto fillWith = [&](auto suits) {
        for (int atom = 0; atom < m.natoms() && atoms.size() < frameSize; ++atom)
            if (suits(atom))
                atoms.push_back(atom);
    };
    const auto isHeavy = [&](int atom) { return m.atomicNumbers[atom] > element::H; };
    const auto canMove = [&](int atom) { return !map.empty() && degenMappingsOf(m).isDegenerate(atom); };

    fillWith([&](int atom) { return isHeavy(atom) && !canMove(atom); });
    if (atoms.size() < frameSize && !map.empty()) {
        atoms.clear();
        fillWith([&](int atom) { return isHeavy(atom) && canMove(atom); });
    }
    fillWith([&](int atom) { return m.atomicNumbers[atom] == element::H; });
    return atoms;
}

/// The motion that lays the reference atoms of `b` on those of `a`.
std::optional<Transform> motionOnto(const MmMolecule& m, std::span<const int> references,
                                    std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map)
{
    std::array<CfdCentre, frameSize> sites, centres;
    for (std::size_t place = 0; place < frameSize; ++place) {
        const int atom = references[place];
        sites[place] = centres[place] = {.code = static_cast<CfdCode>(m.atomicNumbers[atom]),
                                         .group = static_cast<int>(place),
                                         .position = a[atom],
                                         .radius = 0.05,
                                         .second = 1.0,
                                         .priority = CfdPriority::MustFit,
                                         .atomGroup = {}};
        centres[place].position = b[imageOf(map, atom)];
    }
    pharmacaphore triangle;
    if (triangle.initPharm(sites, 0) || triangle.getMatches(centres, {}) || triangle.matchCount < 1)
        return std::nullopt;
    return triangle.alignments.front().transform;
}

/// The heavy atoms of both geometries. Only the two positions of one atom are of a kind.
struct Overlay {
    std::vector<int> kinds;
    std::vector<Vec3> points;
    std::vector<int> twins; ///< the points of the second geometry, each right after its partner

    void add(int atom, Vec3 point)
    {
        kinds.push_back(atom + 2);
        points.push_back(point);
    }
};

bool coincide(Vec3 a, Vec3 b)
{
    const Vec3 gap = a - b;
    return std::max({std::abs(gap.x), std::abs(gap.y), std::abs(gap.z)}) <= symmetryTolerance / 2;
}

/// The point-group search, which works about the centroid, may widen its tolerance up to this many times
/// the one asked for.
constexpr double widestToleranceFactor = 16;

/// How far an operation of the point-group search may carry a point at `from` Angstrom from the centre away
/// from the point at `to` that it takes for its image: the search matches each coordinate within a share
/// of its size plus one.
double imageReach(double from, double to)
{
    return 0.5 * widestToleranceFactor * symmetryTolerance * (from + to + std::sqrt(3.0));
}

/// An operation keeps distances and carries every point near one of its kind, so it can exchange a twin
/// with its partner only if the twin's distance to each point matches, within the reach of both images,
/// the partner's distance to a point of that kind. This rules out most pairs of distinct conformers at a
/// small share of the cost of the search, and never one that the search would find.
bool twinsMayBeExchanged(const Overlay& overlay)
{
    const Vec3 centre = centroid(overlay.points);
    std::vector<double> radius;
    for (Vec3 point : overlay.points)
        radius.push_back(norm(point - centre));

    const auto count = static_cast<int>(overlay.points.size());
    constexpr double rounding = 1e-6;
    const auto fits = [&](int twin, int partner, int q, int image) {
        const double gap = std::abs(distance(overlay.points[twin], overlay.points[q]) -
                                    distance(overlay.points[partner], overlay.points[image]));
        return gap <=
               imageReach(radius[twin], radius[partner]) + imageReach(radius[q], radius[image]) + rounding;
    };
    return std::ranges::all_of(overlay.twins, [&](int twin) {
        const int partner = twin - 1;
        for (int q = 0; q < count; ++q) {
            if (overlay.kinds[q] == overlay.kinds[twin])
                continue;
            bool matched = fits(twin, partner, q, q);
            // Only the two points of one atom are of a kind, and they lie next to each other.
            for (int other : {q - 1, q + 1})
                matched =
                    matched || (other >= 0 && other < count && overlay.kinds[other] == overlay.kinds[q] &&
                                fits(twin, partner, q, other));
            if (!matched)
                return false;
        }
        return true;
    });
}

bool symmetryExchangesTwins(const Overlay& overlay)
{
    if (!twinsMayBeExchanged(overlay))
        return false;
    const Symmetry symmetry =
        detectSymmetryQuietly(overlay.kinds, overlay.points, symmetryTolerance).symmetry;
    if (symmetry.nSymOps() == 1 && symmetry.pointGroup.code == GroupCode::C1)
        return false;
    return std::ranges::all_of(overlay.twins, [&](int twin) {
        return std::ranges::any_of(symmetry.symOps,
                                   [&](const SymmetryOperation& op) { return op.image[twin] == twin - 1; });
    });
}

} // namespace

bool getSymSimm(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map)
{
    const std::vector<int> references = referenceAtoms(m, map);
    if (references.size() < frameSize)
        return false;
    const auto motion = motionOnto(m, references, a, b, map);
    if (!motion)
        return false;
    const bool trace = similarityDebugLevel(m, 4) >= 4;
    if (trace)
        ZQ_printf("SIM_SYM:  Passed 3center similarity test\n");

    Overlay overlay;
    for (int atom = 0; atom < m.natoms(); ++atom) {
        if (m.atomicNumbers[atom] <= element::H)
            continue;
        const Vec3 first = a[atom], second = (*motion)(b[imageOf(map, atom)]);
        overlay.add(atom, first);
        if (coincide(first, second))
            continue;
        const int twin = static_cast<int>(overlay.points.size());
        if (trace)
            ZQ_printf(
                "SIM_SYM: trying to duplicate atom %s (%d@%d) <% .4f % .4f> <% .4f % .4f> <% .4f % .4f>\n",
                m.labels[atom].c_str(), atom, twin, first.x, second.x, first.y, second.y, first.z, second.z);
        overlay.twins.push_back(twin);
        overlay.add(atom, second);
    }
    return !overlay.points.empty() && symmetryExchangesTwins(overlay);
}

} // namespace zq
