// The line search of the superposition (More and Thuente, ACM Trans. Math. Softw. 20, 286). Its settings are
// constants, so any number of fits may run at once.
#pragma once

#include "mechanics3/pharmacophore/superpose.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>

#include <array>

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
/// the first trial and then the step taken; `evaluations` counts the misfits evaluated. Answers, when a step
/// was accepted, the case of its last interpolation (1 to 4; 5 or 6 for 3 or 4 without a bracket), or 7 (8
/// if the slope rose to 0 or above) when the first trial was accepted, each with 10 added when the
/// direction had to be replaced by the negative gradient; `info` is then 1. Otherwise it answers minus
/// `info`, less 10 if the step is 0: 2 a bracket too narrow, 3 too many evaluations, 4 at the smallest step,
/// 5 at the largest, 6 rounding errors, 7 no way down (nothing evaluated). A step that is not positive
/// answers 0 with `info` 0.
int mlinesal_(PoseSearch& search, Pose& direction, double& step, int& info, int& evaluations);

/// Where `divwrkal_` last put the parts of its work arrays, numbered from 1: seven real parts and five
/// integer ones.
struct AlignWorkOffsets {
    std::array<int, 7> reals{};
    std::array<int, 5> integers{};
};
AlignWorkOffsets& alignWorkOffsets();

// For callers that keep option lists and work arrays in the manner of the truncated-Newton packages.
// The search above reads none of them.

/// Fills 18 integer and 8 real options with their defaults.
using ::setlisal_;
/// Repairs options that are out of range.
using ::chklisal_;
/// Answers 3n + 2 and stores the offsets of the parts when work arrays of these lengths suffice; else sets
/// `info` to -1 and answers what is short.
using ::divwrkal_;
/// The safeguarded next trial of the line search; answers the case it took, 1 to 4 (0 when it could not).
using ::newstpal_;
/// 1: the machine epsilon; 2: a safely tiny number; 3: its reciprocal.
using ::tnmach_;

} // namespace zq
