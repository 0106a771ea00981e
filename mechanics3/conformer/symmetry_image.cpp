// Two geometries are symmetry images if, laid on each other through three atoms, together they form a figure
// whose symmetry exchanges them.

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

bool symmetryExchangesTwins(const Overlay& overlay)
{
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
