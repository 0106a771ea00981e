// The line search of the superposition (More and Thuente, ACM Trans. Math. Softw. 20, 286). Its settings are
// constants, so any number of fits may run at once.
#pragma once

#include "mechanics3/pharmacophore/superpose.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

double dot(const Pose& a, const Pose& b);

/// A superposition under way: where it stands, and the misfit there.
struct PoseSearch {
    std::span<CentrePair> pairs;
    MisfitForm form;
    Pose pose{};
    Misfit misfit;

    void evaluate(int order) { misfit = calcFGH_R(order, pose, pairs, form); }
};

/// Moves along `direction`, repaired if it leads uphill, until the strong Wolfe conditions hold. `step` is
/// the first trial and then the step taken. Answers the number of evaluations: 0 when there is no way down.
int mlinesal_(PoseSearch& search, Pose direction, double& step);

// For callers that keep option lists and work arrays in the manner of the truncated-Newton packages.
// The search above reads none of them.

/// Fills 18 integer and 8 real options with their defaults.
using ::setlisal_;
/// Repairs options that are out of range.
using ::chklisal_;
/// Answers 3n + 2 when work arrays of these lengths suffice; else sets `info` to -1 and answers what is
/// short.
using ::divwrkal_;
/// 1: the machine epsilon; 2: a safely tiny number; 3: its reciprocal.
using ::tnmach_;

} // namespace zq
