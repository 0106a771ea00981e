// The points of an energy profile, and the order in which they are visited: a serpentine, so that each step
// starts from the relaxed geometry of a neighbouring point.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <optional>
#include <span>
#include <vector>

namespace zq {

/// A place on a grid: one counter, from 0, for each axis.
using GridPoint = std::vector<int>;

enum class GridOrder {
    Plain,      ///< the first axis turns fastest, and always upwards
    Serpentine, ///< an axis runs backwards while the counters of those after it have an odd sum
};

/// The step, from 0, at which a point is reached. `points` holds the length of each axis.
int getDynGridIndex(std::span<const int> points, std::span<const int> counters, GridOrder order);

/// The inverse of getDynGridIndex.
GridPoint gridPointAt(std::span<const int> points, int index, GridOrder order);

/// A distance (Angstrom), an angle or a dihedral (degrees) that goes from `limit1` to `limit2` in `steps`.
struct DrivenCoordinate : MmConstraint {
    explicit DrivenCoordinate(const MmConstraint& given) : MmConstraint(given) {}

    int axis = 0;  ///< coordinates that share an axis move together, or one after the other
    int delay = 0; ///< how far its axis has got when it begins to move

    /// What moves when it is changed rigidly, and the order of its atoms that puts that side at the far end.
    std::vector<int> movingSide;
    MmConstraint towardsSide;

    /// Also true if frozen atoms hold both its sides.
    bool isInRing() const { return movingSide.empty(); }
    double stepSize() const { return (limit2 - limit1) / steps; }
    double valueAt(int counter) const { return limit1 + counter * stepSize(); }
    /// Adds `change` to the coordinate, unless it lies in a ring.
    void moveRigid(Structure& structure, double change) const;
};

/// How a profile's coordinates are laid out on the axes of its grid.
struct ProfileGrid {
    ProfileMethod method = ProfileMethod::Sequential;
    std::vector<DrivenCoordinate> coordinates;
    std::vector<int> points; ///< on each axis
    int stepCount = 1;

    /// False for a method that has no way to get beyond its first point.
    bool canAdvance() const { return !points.empty(); }
    int stepOf(std::span<const int> point) const
    {
        return getDynGridIndex(points, point, GridOrder::Serpentine);
    }
    /// The value of each coordinate at a step.
    std::vector<double> goalsAt(int step) const;
};

/// The grid of the molecule's driven coordinates. If they make none, the job is ended.
std::optional<ProfileGrid> planProfile(const MmMolecule& m);

/// Ends the job. A host may have asked for that to return, so the caller must pass the failure on.
[[nodiscard]] Status stopProfile(const char* message);

/// What a profile found, by step.
struct ProfileTable {
    std::vector<double> energies; ///< kcal/mol; `failedEnergy` for a step that failed
    std::vector<std::vector<Vec3>> geometries;
};

} // namespace zq
