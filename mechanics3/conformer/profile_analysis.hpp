// The extrema of an energy profile, and the point that stands for it.
#pragma once

#include "mechanics3/conformer/profile_grid.hpp"

#include <optional>
#include <vector>

namespace zq {

/// Steps that failed take no part: a point's neighbour is the nearest one that has an energy.
struct ProfileExtrema {
    struct Local {
        GridPoint point;
        bool isMinimum = false;
    };

    std::vector<Local> interior; ///< in plain grid order; points on an edge do not count
    GridPoint lowest, highest;   ///< of all points

    int minimumCount() const;
    int maximumCount() const { return static_cast<int>(interior.size()) - minimumCount(); }
    /// A profile that crosses no valley is taken for the search of a transition state.
    const GridPoint& chosen() const { return minimumCount() > 0 ? lowest : highest; }
};

/// The first step must have an energy.
ProfileExtrema findExtrema(const ProfileGrid& grid, const ProfileTable& table);

/// Reports the extrema, fits the force field if that is the job, and answers the point to extract. Nothing if
/// the fit has ended the job.
std::optional<GridPoint> analyzeDynGrid(MmMolecule& m, const ProfileGrid& grid, const ProfileTable& table);

} // namespace zq
