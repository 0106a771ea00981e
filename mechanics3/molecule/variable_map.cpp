#include "mechanics3/molecule/variable_map.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/symmetry_sites.hpp"
#include "mechanics3/molecule/variable_map_report.hpp"
#include "property/auxil/group_code.hpp"

#include <atomic>
#include <cmath>
#include <vector>

namespace zq {
namespace {

class MapBuilder {
public:
    explicit MapBuilder(_MMFFprops& record) : ff(record), m(*record.mol), map(record.variables) {}

    void build(std::span<const Vec3> xyz)
    {
        map = {};
        map.cartWork.assign(xyz.begin(), xyz.end());
        map.entryOfAtom.resize(ff.nAtoms);
        map.crdMap.reserve(ff.nAtoms);
        kinds.assign(ff.nAtoms, CoordKind::Free);

        if (!ff.runFlags.has(RunFlag::NoSymmetry) && !m.symmetry.isTrivial())
            markOrbits();
        for (int atom = 0; atom < ff.nAtoms; ++atom)
            kinds[atom] = classify(atom);

        enter([](CoordKind kind) { return kind == CoordKind::Terminal; });
        enter([](CoordKind kind) { return kind == CoordKind::Free || kind == CoordKind::SymmetryUnique; });
        map.variableCount = static_cast<int>(map.crdMap.size());
        enter([](CoordKind kind) { return kind > CoordKind::SymmetryUnique; });

        if (!map.symOps.empty())
            findSites();
    }

private:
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
        if (ff.runFlags.has(RunFlag::Frozen) && m.movable[atom] >= firstRigidGroup)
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
    std::vector<CoordKind> kinds; ///< by atom
};

int freeMotions(const VariableMap& map)
{
    if (!map.usesSymmetry())
        return map.nVar();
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

} // namespace

int calcCoord(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    MapBuilder(ff).build(xyz);
    const VariableMap& map = ff.variables;
    warnOfRigidGroups(ff);

    const int motions = freeMotions(map);
    const int rigid = rigidBodyMotions(map.usesSymmetry() ? ff.mol->symmetry.pointGroup.code : GroupCode::C1);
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

int fMatch3(double a, double b, double)
{
    return std::abs(a - b) < 1e-5;
}

} // namespace zq
