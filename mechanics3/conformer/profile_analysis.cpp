/*
 * Finds the low and high points of a finished profile, prints them and returns the point that the
 * caller goes on with. One pass over the grid tracks the lowest and highest energies and compares
 * each usable point with its nearest usable neighbours along every axis. A force-field fit then
 * works from the same extrema, and if it fails no point is returned.
 */
#include "mechanics3/conformer/profile_analysis.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/profile_fit.hpp"

#include <algorithm>
#include <string>

namespace zq {
namespace {

// Reads the table by grid position instead of step number. It holds references only, so the grid
// and the table must outlive it.
struct Surface {
    const ProfileGrid& grid;
    const ProfileTable& table;

    double energyAt(const GridPoint& point) const { return table.energies[grid.stepOf(point)]; }

    /// The next energy along an axis; nothing at the edge.
    std::optional<double> energyBeside(GridPoint point, std::size_t axis, int direction) const
    {
        // The point is a copy and may be altered by the walk. Failed points are stepped over: with
        // energies 1, failed, 3 the upper neighbour of the first is 3.
        for (int& counter = point[axis] += direction; counter >= 0 && counter < grid.points[axis];
             counter += direction)
            if (energyAt(point) < failedEnergy)
                return energyAt(point);
        return std::nullopt;
    }

    std::optional<ProfileExtrema::Local> extremumAt(const GridPoint& point) const
    {
        std::size_t higher = 0;
        for (std::size_t axis = 0; axis < point.size(); ++axis) {
            for (const int direction : {-1, 1}) {
                const std::optional<double> neighbour = energyBeside(point, axis, direction);
                if (!neighbour)
                    return std::nullopt;
                // Only a strictly higher neighbour counts, so a tie rules out a minimum but not a
                // maximum.
                higher += *neighbour > energyAt(point);
            }
        }
        // On a two-dimensional grid 4 higher neighbours make a minimum and 0 a maximum; 1 to 3
        // mean a slope or a saddle. Diagonal neighbours are not compared.
        if (higher != 0 && higher != 2 * point.size())
            return std::nullopt;
        return ProfileExtrema::Local{point, higher != 0};
    }
};

/// Every position counts from 1, as the steps do; local extrema keep their aligned columns.
std::string positionText(const GridPoint& point, bool isLocal)
{
    if (point.size() == 1)
        return strprintf("  Step %d", point.front() + 1);
    // The counters 2 and 0 give "[  3  1 ]" for a local extremum and "[ 3 1 ]" otherwise.
    std::string text = "  [";
    for (const int counter : point)
        text += strprintf(isLocal ? " %2d" : " %d", counter + 1);
    return text + " ]";
}

void printExtrema(const ProfileExtrema& extrema, const Surface& surface, double unitFactor)
{
    const auto print = [&](const char* title, const GridPoint& point, bool isLocal = false) {
        ZQ_printf("%s %16.8f %s\n", title, surface.energyAt(point) * unitFactor,
                  positionText(point, isLocal).c_str());
    };
    for (const auto& [point, isMinimum] : extrema.interior)
        print(isMinimum ? " Found a local minima E  =" : " Found a local maxima E  =", point, true);
    // The lowest point is taken over the edges too, so it need not be one of the local minima
    // listed above.
    if (extrema.minimumCount() > 1)
        print(" Found global minima at  =", extrema.lowest);
    if (extrema.maximumCount() > 1)
        print(" Found global maxima at  =", extrema.highest);
    if (extrema.interior.empty()) {
        ZQ_printf(" No extrema found in range\n");
        print(" Lowest energy found at  =", extrema.lowest);
        print(" Highest energy found at =", extrema.highest);
    }
}

} // namespace

int ProfileExtrema::minimumCount() const
{
    return static_cast<int>(std::ranges::count_if(interior, &Local::isMinimum));
}

ProfileExtrema findExtrema(const ProfileGrid& grid, const ProfileTable& table)
{
    const Surface surface{grid, table};
    ProfileExtrema extrema;
    // Both start at the grid's origin, which therefore needs a usable energy: a failed one there
    // would stay the highest. On equal energies the point met first is kept.
    extrema.lowest = extrema.highest = GridPoint(grid.points.size());
    for (int index = 0; index < grid.stepCount; ++index) {
        const GridPoint point = gridPointAt(grid.points, index, GridOrder::Plain);
        const double energy = surface.energyAt(point);
        // Written as a negation so that an energy that is not a number is skipped as well.
        if (!(energy < failedEnergy))
            continue;
        if (energy < surface.energyAt(extrema.lowest))
            extrema.lowest = point;
        if (energy > surface.energyAt(extrema.highest))
            extrema.highest = point;
        if (const auto extremum = surface.extremumAt(point))
            extrema.interior.push_back(*extremum);
    }
    return extrema;
}

std::optional<GridPoint> analyzeDynGrid(MmMolecule& m, const ProfileGrid& grid, const ProfileTable& table)
{
    const ProfileExtrema extrema = findExtrema(grid, table);
    // The unit factor applies to the printout alone; the table keeps its own units for the fit and
    // the caller.
    if (m.printLevel > 0)
        printExtrema(extrema, {grid, table}, unitFactors(m.runFlags2.energyUnit()).energy);
    if (m.jobKind == JobKind::ForceFieldFit && failed(fitForceField(m, grid, table, extrema)))
        return std::nullopt;
    return extrema.chosen();
}

} // namespace zq
