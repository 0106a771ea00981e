// What the grid's last evaluation has counted and saved, for the reports.
#pragma once

#include "mechanics3/nonbonded/pair_kernels.hpp"

#include <zqmin/records/force_field.hpp>

namespace zq {

struct GridClassStatistics {
    long long pairCount = 0;
    /// Of the class's extrapolation from its saved expansion; 0 when it was evaluated.
    double largestUncertainty = 0, meanUncertainty = 0;   ///< of the gradient, kcal/mol/A
    double largestDisplacement = 0, meanDisplacement = 0; ///< A
};

GridClassStatistics gridStatistics(const _MMFFprops& ff, NbClass pairClass);

/// The sum of the frozen atoms' shares in the class's saved energy; zeros when none was saved.
PairEnergy savedShareOfFrozenAtoms(const _MMFFprops& ff, NbClass pairClass);

} // namespace zq
