/*
 * Lays the driven coordinates out on the axes of a grid and converts between step numbers and grid
 * points. planProfile copies the constraints, lets layOut choose axes and delays by method, and
 * then has countSteps multiply the axis lengths. Afterwards goalsAt turns a step into a grid point
 * and that into a target value for each coordinate. Failures go through stopProfile, and the
 * returned status must be passed up because the exit may return.
 */
#include "mechanics3/conformer/profile_grid.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"

#include <zqmin/runtime/exit.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace zq {
namespace {

// Held in 64 bits so that the comparisons with step counts and products cannot overflow.
constexpr std::int64_t mostSteps = std::numeric_limits<int>::max();

/// A counter as seen from the end at which its axis is entered. Applied twice, it gives the counter back.
int alongSweep(int counter, int points, int laterCounters, GridOrder order)
{
    return order == GridOrder::Serpentine && laterCounters % 2 != 0 ? points - 1 - counter : counter;
}

Status refuseSteps()
{
    return stopProfile(" Invalid step value for constraints");
}

Status refuseSize()
{
    return stopProfile(" Out of memory in coordinate driving");
}

Status layOutInSequence(ProfileGrid& grid)
{
    int steps = 0;
    for (DrivenCoordinate& coordinate : grid.coordinates) {
        if (coordinate.steps >= mostSteps - steps)
            return refuseSize();
        // Coordinates of 3 and 2 steps get delays 0 and 3 on one axis of 6 points. At step 4 the
        // first rests at its end, 3, and the second has reached 1. The test above also leaves room
        // for the extra point.
        coordinate.delay = steps;
        steps += coordinate.steps;
    }
    grid.points = {steps + 1};
    return Status::Ok;
}

Status layOutTogether(ProfileGrid& grid)
{
    const int steps = grid.coordinates.front().steps;
    for (const DrivenCoordinate& coordinate : grid.coordinates) {
        if (coordinate.steps == steps)
            continue;
        ZQ_printf("  dynamic constraints must have same number of steps, %d != %d\n", steps,
                  coordinate.steps);
        ZQ_printf("  for DYNCONMETHOD=TOGETHER.  Try 'GRID' or 'SEQUENTIAL' or fix\n");
        ZQ_printf("  dynamic constraints.\n");
        return refuseSteps();
    }
    grid.points = {steps + 1};
    return Status::Ok;
}

Status layOutOnOwnAxes(ProfileGrid& grid)
{
    for (DrivenCoordinate& coordinate : grid.coordinates) {
        coordinate.axis = static_cast<int>(grid.points.size());
        grid.points.push_back(coordinate.steps + 1);
    }
    // A single coordinate never gets here from layOut, so this catches three or more.
    if (grid.points.size() != 2)
        grid.method = ProfileMethod::Xxx;
    return Status::Ok;
}

/// Coordinates with the same number of steps share an axis.
Status layOutInGroups(ProfileGrid& grid, bool storesProperties)
{
    if (!storesProperties)
        return stopProfile(" Only 2-D surfaces can (currently) be generated (c)");
    for (DrivenCoordinate& coordinate : grid.coordinates) {
        // A position equal to the number of axes means that no axis has this length yet. Steps of
        // 4, 4 and 6 give axes 0, 0 and 1 with lengths 5 and 7.
        coordinate.axis =
            static_cast<int>(std::ranges::find(grid.points, coordinate.steps + 1) - grid.points.begin());
        if (coordinate.axis == std::ssize(grid.points))
            grid.points.push_back(coordinate.steps + 1);
    }
    if (grid.points.size() > 2)
        return stopProfile(" Only 2-D surfaces can (currently) be generated (a)");
    if (grid.points.size() < 2)
        return stopProfile(" Only 2-D surfaces can (currently) be generated. (b)");
    grid.method = ProfileMethod::Grid;
    return Status::Ok;
}

Status layOut(ProfileGrid& grid, bool storesProperties)
{
    if (grid.coordinates.empty())
        return stopProfile(" No Dynamic Constraints Found");
    // Zero steps would make stepSize divide by zero, and the largest int would overflow in `steps
    // + 1`.
    if (std::ranges::any_of(grid.coordinates, [](auto& c) { return c.steps < 1 || c.steps == mostSteps; }))
        return refuseSteps();
    if (grid.coordinates.size() == 1)
        grid.method = ProfileMethod::Sequential;

    switch (grid.method) {
    case ProfileMethod::Sequential:
        return layOutInSequence(grid);
    case ProfileMethod::Together:
        return layOutTogether(grid);
    case ProfileMethod::Grid:
    case ProfileMethod::Xxx:
        return layOutOnOwnAxes(grid);
    case ProfileMethod::Group:
        // With two coordinates no axis is laid out: `points` stays empty, stepCount stays 1 and
        // goalsAt gives each coordinate its limit1.
        return grid.coordinates.size() > 2 ? layOutInGroups(grid, storesProperties) : Status::Ok;
    default:
        return Status::Ok;
    }
}

Status countSteps(ProfileGrid& grid)
{
    for (const int points : grid.points) {
        if (std::int64_t{grid.stepCount} * points > mostSteps)
            return refuseSize();
        grid.stepCount *= points;
    }
    return Status::Ok;
}

} // namespace

int getDynGridIndex(std::span<const int> points, std::span<const int> counters, GridOrder order)
{
    int index = 0, laterCounters = 0;
    for (auto axis = std::ssize(points) - 1; axis >= 0; --axis) {
        // Builds the index from the slowest axis down. With lengths 3 and 2, point (2, 0) is step
        // 2 and (2, 1) is 1 * 3 + (3 - 1 - 2) = 3, so the first axis stays put while the second
        // advances.
        index = index * points[axis] + alongSweep(counters[axis], points[axis], laterCounters, order);
        laterCounters += counters[axis];
    }
    return index;
}

GridPoint gridPointAt(std::span<const int> points, int index, GridOrder order)
{
    GridPoint counters;
    for (const int length : points) {
        counters.push_back(index % length);
        index /= length;
    }
    // The digits found above are positions along the sweep. They are turned back into counters
    // from the last axis down, because each reversal depends on the true counters after it.
    int laterCounters = 0;
    for (auto axis = std::ssize(points) - 1; axis >= 0; --axis) {
        counters[axis] = alongSweep(counters[axis], points[axis], laterCounters, order);
        laterCounters += counters[axis];
    }
    return counters;
}

void DrivenCoordinate::moveRigid(Structure& structure, double change) const
{
    if (!isInRing())
        ignoreStatus(moveRigidCons(change, structure, towardsSide, kind, movingSide),
                     "a kind without a rigid move leaves the structure as it was");
}

std::vector<double> ProfileGrid::goalsAt(int step) const
{
    const GridPoint point = gridPointAt(points, step, GridOrder::Serpentine);
    std::vector<double> goals;
    // canAdvance() guards the lookup as well, since `point` is empty when there are no axes.
    for (const DrivenCoordinate& c : coordinates)
        goals.push_back(c.valueAt(canAdvance() ? std::clamp(point[c.axis] - c.delay, 0, c.steps) : 0));
    return goals;
}

std::optional<ProfileGrid> planProfile(const MmMolecule& m)
{
    ProfileGrid grid;
    grid.method = m.search.dynconMethod;
    // Only the constraint is copied. Until movingSide is filled in, isInRing() is true and
    // moveRigid does nothing.
    for (const MmConstraint& given : m.dyncons)
        grid.coordinates.emplace_back(given);
    if (failed(layOut(grid, m.runFlags.has(RunFlag::Properties))) || failed(countSteps(grid)))
        return std::nullopt;
    return grid;
}

Status stopProfile(const char* message)
{
    exitZQc(EXIT_FAILURE, message);
    return Status::Failed;
}

} // namespace zq
