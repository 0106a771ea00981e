#include "mechanics3/molecule/variable_map.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/symmetry_sites.hpp"
#include "mechanics3/molecule/variable_map_report.hpp"
#include "property/auxil/group_code.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

class MapBuilder {
public:
    explicit MapBuilder(_MMFFprops& record) : ff(record), m(*record.mol), map(record.variables) {}

    void build(std::span<const Vec3> xyz)
    {
        renewKeepingRoom();
        map.cartWork.assign(xyz.begin(), xyz.end());
        map.entryOfAtom.resize(ff.nAtoms);
        map.crdMap.reserve(ff.nAtoms);
        if (ff.nAtoms <= std::ssize(fewKinds)) {
            kinds = std::span(fewKinds).first(ff.nAtoms);
        } else {
            manyKinds.resize(ff.nAtoms);
            kinds = manyKinds;
        }
        std::ranges::fill(kinds, CoordKind::Free);

        // A rigid body has no orbit of its own, so rigid groups and symmetry do not mix.
        const bool hasRigidGroups = std::ranges::any_of(std::span(m.movable).first(ff.nAtoms),
                                                        [](int mark) { return mark >= firstRigidGroup; });
        if (!ff.runFlags.has(RunFlag::NoSymmetry) && !m.symmetry.isTrivial() && !hasRigidGroups)
            markOrbits();
        for (int atom = 0; atom < ff.nAtoms; ++atom)
            kinds[atom] = classify(atom);

        enter([](CoordKind kind) { return kind == CoordKind::Terminal; });
        enter([](CoordKind kind) { return kind == CoordKind::Free || kind == CoordKind::SymmetryUnique; });
        enterRigidGroups();
        map.variableCount = static_cast<int>(map.crdMap.size());
        enter(
            [](CoordKind kind) { return kind > CoordKind::SymmetryUnique && kind != CoordKind::RigidGroup; });

        if (!map.symOps.empty())
            findSites();
    }

private:
    /// The map starts afresh, but in the room of its buffers by atom.
    void renewKeepingRoom()
    {
        VariableMap fresh;
        fresh.crdMap = std::move(map.crdMap);
        fresh.entryOfAtom = std::move(map.entryOfAtom);
        fresh.cartWork = std::move(map.cartWork);
        fresh.crdMap.clear();
        fresh.entryOfAtom.clear();
        fresh.cartWork.clear();
        map = std::move(fresh);
    }

    void markOrbits()
    {
        if (m.symmetry.pointGroup.code == GroupCode::Unknown)
            ZQ_printf("Unsupported Space Group '%s'\n", storedForm(GroupCode::Unknown).c_str());
        connectUniqueAtoms(m);
        for (const SymmetryOperation& operation : m.symmetry.symOps) {
            map.symOps.push_back(operation.matrix);
            for (int atom : m.symmetry.symUnique)
                if (m.hasAtom(operation.image[atom]))
                    kinds[operation.image[atom]] = CoordKind::SymmetryImage;
        }
        for (int atom : m.symmetry.symUnique)
            kinds[atom] = CoordKind::SymmetryUnique;
    }

    CoordKind classify(int atom) const
    {
        if (m.movable[atom] >= firstRigidGroup)
            return CoordKind::RigidGroup;
        if (ff.runFlags.has(RunFlag::Frozen) && m.movable[atom] == frozenAtom)
            return CoordKind::Frozen;
        if (kinds[atom] != CoordKind::Free)
            return kinds[atom];
        if (isPlacedLigandPoint(atom))
            return CoordKind::LigandPoint;
        return isTerminal(atom) && !ff.runFlags.has(RunFlag::NoTermZmat) ? CoordKind::Terminal
                                                                         : CoordKind::Free;
    }

    bool isPlacedLigandPoint(int atom) const
    {
        const auto point = std::ranges::find(ff.terms.ligandPoints, atom, &LigandPoint::atom);
        return point != ff.terms.ligandPoints.end() && point->k <= 0;
    }

    /// Of a diatomic only the first atom swings about the other.
    bool isTerminal(int atom) const
    {
        return m.bondTable.degree(atom) == 1 && kinds[partnerOf(atom)] != CoordKind::Terminal;
    }

    int partnerOf(int atom) const { return m.bondTable.neighbours(atom).front().atom; }

    template <class Wanted>
    void enter(Wanted wanted)
    {
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            if (!wanted(kinds[atom]))
                continue;
            map.entryOfAtom[atom] = static_cast<int>(map.crdMap.size());
            map.crdMap.push_back(
                {kinds[atom], atom, kinds[atom] == CoordKind::Terminal ? partnerOf(atom) : -1});
        }
    }

    /// The members of a group are variables, one after the other, that only move together.
    void enterRigidGroups()
    {
        std::vector<int> members;
        for (int atom = 0; atom < ff.nAtoms; ++atom)
            if (kinds[atom] == CoordKind::RigidGroup)
                members.push_back(atom);
        std::ranges::stable_sort(members, {}, [&](int atom) { return m.movable[atom]; });
        for (int atom : members) {
            map.entryOfAtom[atom] = static_cast<int>(map.crdMap.size());
            map.crdMap.push_back({CoordKind::RigidGroup, atom, m.movable[atom]});
        }
    }

    void findSites()
    {
        const double tolerance = 0.001 * m.jobOpts.tolSym;
        for (const CoordEntry& entry : std::span(map.crdMap).first(map.variableCount)) {
            SymmetrySite site = siteOf(m.symmetry, entry.atom, map.cartWork[entry.atom], tolerance);
            std::erase_if(site.images,
                          [&](auto image) { return kinds[image.atom] != CoordKind::SymmetryImage; });
            map.sites.push_back(std::move(site));
        }
    }

    _MMFFprops& ff;
    MmMolecule& m;
    VariableMap& map;
    // By atom: a small molecule's on the stack.
    std::array<CoordKind, 256> fewKinds;
    std::vector<CoordKind> manyKinds;
    std::span<CoordKind> kinds;
};

/// A rigid group moves as one body: five motions for two atoms, six for more.
int rigidGroupConstraints(const VariableMap& map)
{
    constexpr int bodyMotions = 6, lineMotions = 5;
    int constraints = 0;
    forEachRigidGroup(map, [&](int first, int end) {
        const int count = end - first;
        constraints += count == 1 ? 0 : 3 * count - (count == 2 ? lineMotions : bodyMotions);
    });
    return constraints;
}

int freeMotions(const VariableMap& map)
{
    if (!map.usesSymmetry())
        return map.nVar() - rigidGroupConstraints(map);
    int motions = 0;
    for (const SymmetrySite& site : map.sites)
        motions += degreesOfFreedom(site.type);
    return motions;
}

int debugLevel(const _MMFFprops& ff)
{
    return ff.printLevel >= 4 ? ff.printLevel - 3 : ff.printSlots.level(PrintTopic::Symmetry);
}

/// Rounding must not lift an image off the plane or axis on which its orbit lies.
Vec3 withExactZeros(Vec3 point)
{
    for (int axis = 0; axis < 3; ++axis)
        if (point[axis] * point[axis] < 1e-20)
            point[axis] = 0;
    return point;
}

int placeImages(const VariableMap& map, std::span<const Vec3> variables, std::span<Vec3> xyz)
{
    int placed = 0;
    for (std::size_t entry = 0; entry < map.sites.size(); ++entry) {
        const SymmetrySite& site = map.sites[entry];
        const bool special = site.onZero != decltype(site.onZero){};
        for (auto [atom, operation] : site.images) {
            const Vec3 image = map.symOps[operation] * variables[entry];
            xyz[atom] = special ? withExactZeros(image) : image;
            ++placed;
        }
    }
    return placed;
}

int placeLigandPoints(std::span<const LigandPoint> points, std::span<Vec3> xyz)
{
    int placed = 0;
    for (const LigandPoint& point : points) {
        if (point.k == 0) {
            xyz[point.atom] = centroid(xyz, point.members);
            ++placed;
        }
    }
    return placed;
}

/// The turn that `inertia`, of arms about a centroid, answers with `moment`. Atoms on a line cannot turn
/// about it: a little stiffness keeps that turn at 0.
Vec3 turnOf(Mat3 inertia, Vec3 moment)
{
    constexpr double lineStiffness = 1e-10;
    inertia += Mat3::diagonal(lineStiffness * trace(inertia));
    const double det = determinant(inertia);
    if (!(det > 0))
        return {};
    const Mat3 adjugate{
        {cross(inertia[1], inertia[2]), cross(inertia[2], inertia[0]), cross(inertia[0], inertia[1])}};
    return (1 / det) * (adjugate * moment);
}

template <class Point>
Vec3 centreOf(int count, Point point)
{
    Vec3 sum;
    for (int k = 0; k < count; ++k)
        sum += point(k);
    return sum / count;
}

/// The least-squares fit of a translation and a turn about the centroid to the displacements of points.
template <class Point>
BodyMotion motionOf(int count, Point point, std::span<const Vec3> field)
{
    const Vec3 centre = centreOf(count, point);
    BodyMotion motion;
    Mat3 inertia;
    Vec3 moment;
    for (int k = 0; k < count; ++k) {
        const Vec3 arm = point(k) - centre;
        motion.shift += field[k] / count;
        inertia += Mat3::diagonal(normSquared(arm)) - outer(arm, arm);
        moment += cross(arm, field[k]);
    }
    motion.spin = turnOf(inertia, moment);
    return motion;
}

bool holdsFrozenAtoms(const VariableMap& map)
{
    return std::ranges::any_of(map.crdMap,
                               [](const CoordEntry& entry) { return entry.kind == CoordKind::Frozen; });
}

/// The motions that leave the energy alone. In a periodic box turning the contents turns them against the
/// box, so only the shifts that the point group allows are left. Frozen atoms and walls hold the molecule in
/// place, so with them no motion is free: the count that dynamics takes for its heat.
int invariantMotions(const _MMFFprops& ff, const VariableMap& map)
{
    if (holdsFrozenAtoms(map) || ff.runFlags2.boundary() == Boundary::SoftWall)
        return 0;
    const GroupCode group = map.usesSymmetry() ? ff.mol->symmetry.pointGroup.code : GroupCode::C1;
    if (ff.runFlags2.boundary() != Boundary::Periodic)
        return rigidBodyMotions(group);
    switch (group) {
    case GroupCode::C1:
        return 3;
    case GroupCode::Cs:
        return 2;
    case GroupCode::Cn:
    case GroupCode::Cnv:
        return 1;
    default:
        return 0;
    }
}

} // namespace

int calcCoord(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    MapBuilder(ff).build(xyz);
    const VariableMap& map = ff.variables;

    const int motions = freeMotions(map);
    const int rigid = invariantMotions(ff, map);
    if (debugLevel(ff) >= 1) {
        if (map.usesSymmetry())
            ZQ_printf("Real DOFs %d - %d \n", motions, rigid);
        printVariableMap(ff);
    }
    return motions > rigid ? motions - rigid : motions;
}

void intcrd2catm(std::span<const Vec3> variables, std::span<Vec3> xyz, const _MMFFprops& ff)
{
    const VariableMap& map = ff.variables;
    for (int entry = 0; entry < map.variableCount; ++entry)
        xyz[map.crdMap[entry].atom] = variables[entry];
    int placed = map.variableCount + placeImages(map, variables, xyz);
    placed += placeLigandPoints(ff.terms.ligandPoints, xyz);

    static std::atomic_flag reported;
    if (ff.printLevel >= 3 && placed != ff.nAtoms && !reported.test_and_set())
        ZQ_printf("  Some atoms not updated.  Wanted %d, found %d\n", ff.nAtoms, placed);
}

void catm2intcrd(const _MMFFprops& ff, std::span<const Vec3> xyz, std::span<Vec3> variables)
{
    for (int entry = 0; entry < ff.variables.variableCount; ++entry)
        variables[entry] = xyz[ff.variables.crdMap[entry].atom];
}

BodyMotion bodyMotionOf(std::span<const Vec3> points, std::span<const Vec3> field)
{
    return motionOf(
        static_cast<int>(points.size()), [&](int k) { return points[k]; }, field);
}

void keepRigidGroupsRigid(const VariableMap& map, std::span<const Vec3> xyz, std::span<Vec3> field)
{
    forEachRigidGroup(map, [&](int first, int end) {
        if (end > std::ssize(field))
            return;
        const auto point = [&](int k) { return xyz[map.crdMap[first + k].atom]; };
        const std::span<Vec3> part = field.subspan(first, end - first);
        const auto [shift, spin] = motionOf(end - first, point, part);
        const Vec3 centre = centreOf(end - first, point);
        for (int k = 0; k < end - first; ++k)
            part[k] = shift + cross(spin, point(k) - centre);
    });
}

// Turning by w takes an arm r to r + w x r + w x (w x r) / 2, so the gradient g adds to the energy
// w . S w / 2 with S = sym(sum of g r^T) - (sum of g . r) 1. A field f_i = a x r_i meets every turn w' as
// w' . I a does, I the inertia of the arms, so a = I^-1 S w puts S into the product.
void addRigidGroupCurvature(const VariableMap& map, std::span<const Vec3> xyz,
                            std::span<const Vec3> atomGradient, std::span<const Vec3> d,
                            std::span<Vec3> product)
{
    forEachRigidGroup(map, [&](int first, int end) {
        if (end > std::ssize(d) || end > std::ssize(product))
            return;
        const auto point = [&](int k) { return xyz[map.crdMap[first + k].atom]; };
        const int count = end - first;
        const Vec3 centre = centreOf(count, point);
        const Vec3 spin = motionOf(count, point, d.subspan(first, count)).spin;
        Mat3 curvature, inertia;
        for (int k = 0; k < count; ++k) {
            const Vec3 arm = point(k) - centre, g = atomGradient[map.crdMap[first + k].atom];
            const Mat3 spread = outer(g, arm);
            curvature += 0.5 * (spread + transposed(spread)) - Mat3::diagonal(dot(g, arm));
            inertia += Mat3::diagonal(normSquared(arm)) - outer(arm, arm);
        }
        const Vec3 a = turnOf(inertia, curvature * spin);
        for (int k = 0; k < count; ++k)
            product[first + k] += cross(a, point(k) - centre);
    });
}

} // namespace zq

int fMatch3(double a, double b, double)
{
    return std::abs(a - b) < 1e-5;
}

namespace zq {

} // namespace zq
