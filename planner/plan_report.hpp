// The comment lines of a step script, which say how the planner read the request.
#pragma once

#include "planner/job_planner.hpp"
#include "planner/plan_state.hpp"

#include <string>

namespace zq {

/// The lines that open a script.
std::string planReport(const PlanRequest& request, const PlanState& plan);

/// The line that closes it.
std::string jobStateLine(JobState state);

} // namespace zq
