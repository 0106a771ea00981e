#include "mechanics3/molecule/plausibility.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace zq {
namespace {

using Cell = std::array<std::int64_t, 3>;

Cell cellOf(Vec3 point)
{
    // Far beyond any molecule every point shares the outermost cells, and the index stays an integer.
    static constexpr double outermost = 1e15;
    const auto index = [](double x) {
        return static_cast<std::int64_t>(
            std::clamp(std::floor(x / coincidenceDistance), -outermost, outermost));
    };
    return {index(point.x), index(point.y), index(point.z)};
}

struct CellHash {
    std::size_t operator()(const Cell& cell) const
    {
        const auto at = [&](int axis) { return static_cast<std::uint64_t>(cell[axis]); };
        return static_cast<std::size_t>(at(0) * 73856093 ^ at(1) * 19349663 ^ at(2) * 83492791);
    }
};

bool takesPart(std::span<const Vec3> xyz, std::span<const int> elements, std::size_t atom)
{
    const Vec3 point = xyz[atom];
    return elements[atom] > 0 && std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

/// Where a cell lies from another, as the search through the cells meets it.
Cell offsetOf(const Cell& cell, const Cell& home)
{
    return {cell[0] - home[0], cell[1] - home[1], cell[2] - home[2]};
}

/// Up to this many atoms every pair is tried; this answers the same pair as the search through the cells,
/// and allocates nothing.
constexpr std::size_t fewAtoms = 64;

/// Whether two points lie closer than the coincidence distance. A pair apart by that much along one axis is
/// turned away without the square root: the distance is never below the larger axis difference, even rounded.
bool liesOn(Vec3 a, Vec3 b)
{
    const Vec3 d = a - b;
    if (!(std::abs(d.x) < coincidenceDistance && std::abs(d.y) < coincidenceDistance &&
          std::abs(d.z) < coincidenceDistance))
        return false;
    return distance(a, b) < coincidenceDistance;
}

/// The pair that a walk through the atoms meets first: the one of the lowest later atom, and for that atom
/// the one of the nearest cell in the search's order, then of the lowest earlier atom.
class FirstCoincidence {
public:
    void offer(std::span<const Vec3> xyz, int other, int atom)
    {
        const std::pair candidate(offsetOf(cellOf(xyz[other]), cellOf(xyz[atom])), other);
        if (!found || atom < atom_ || (atom == atom_ && candidate < best)) {
            found = true;
            atom_ = atom;
            best = candidate;
        }
    }

    std::optional<std::pair<int, int>> pair() const
    {
        return found ? std::optional(std::pair(best.second, atom_)) : std::nullopt;
    }

private:
    bool found = false;
    int atom_ = 0;
    std::pair<Cell, int> best;
};

/// The atoms that take part, in order along x; only those closer than the distance along x are compared.
/// A difference along x grows with the distance in that order, rounded or not.
std::optional<std::pair<int, int>> coincidentAmongFew(std::span<const Vec3> xyz,
                                                      std::span<const int> elements, std::size_t count)
{
    std::array<int, fewAtoms> byX;
    std::size_t taking = 0;
    for (std::size_t atom = 0; atom < count; ++atom)
        if (takesPart(xyz, elements, atom))
            byX[taking++] = static_cast<int>(atom);
    const std::span<int> order(byX.data(), taking);
    std::ranges::sort(order,
                      [&](int a, int b) { return xyz[a].x < xyz[b].x || (xyz[a].x == xyz[b].x && a < b); });

    FirstCoincidence first;
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t next = k + 1;
             next < order.size() && xyz[order[next]].x - xyz[order[k]].x < coincidenceDistance; ++next) {
            const auto [other, atom] = std::minmax(order[k], order[next]);
            if (liesOn(xyz[other], xyz[atom]))
                first.offer(xyz, other, atom);
        }
    return first.pair();
}

} // namespace

std::optional<std::pair<int, int>> coincidentAtoms(std::span<const Vec3> xyz, std::span<const int> elements)
{
    const std::size_t count = std::min(xyz.size(), elements.size());
    if (count <= fewAtoms)
        return coincidentAmongFew(xyz, elements, count);
    // Cells as wide as the distance, so that a close pair lies in one cell or in two that touch.
    std::unordered_map<Cell, std::vector<int>, CellHash> cells;
    for (std::size_t atom = 0; atom < count; ++atom) {
        if (!takesPart(xyz, elements, atom))
            continue;
        const Vec3 point = xyz[atom];
        const Cell home = cellOf(point);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = cells.find({home[0] + dx, home[1] + dy, home[2] + dz});
                    if (found == cells.end())
                        continue;
                    for (int other : found->second)
                        if (distance(xyz[other], point) < coincidenceDistance)
                            return std::pair(other, static_cast<int>(atom));
                }
        cells[home].push_back(static_cast<int>(atom));
    }
    return std::nullopt;
}

bool isPlausibleEnergy(const MmMolecule& m, double energy)
{
    const double kcal = energy / unitFactors(m.runFlags2.energyUnit()).energy;
    return std::isfinite(kcal) && std::abs(kcal) <= mostPlausibleKcalPerAtom * std::max(1, m.natoms());
}

Status refuseNonFiniteResult(const MmMolecule& m, double energy, Status status)
{
    if (status != Status::Ok && status != Status::NotConverged)
        return status;
    if (!std::ranges::all_of(m.xyz, [](Vec3 point) { return isFinite(point); })) {
        ZQ_printf("\nERROR: the run left coordinates that are no numbers\n");
        return Status::Failed;
    }
    if (!std::isfinite(energy)) {
        ZQ_printf("\nERROR: the run left an energy that is no number\n");
        return Status::Failed;
    }
    return status;
}

Status refuseImplausibleResult(const MmMolecule& m, double energy, Status status)
{
    status = refuseNonFiniteResult(m, energy, status);
    if ((status != Status::Ok && status != Status::NotConverged) || isPlausibleEnergy(m, energy))
        return status;
    ZQ_printf("\nERROR: the final energy (%g %s) is no plausible result; the structure or the settings are "
              "unphysical\n",
              energy, unitFactors(m.runFlags2.energyUnit()).label);
    return Status::Failed;
}

} // namespace zq
