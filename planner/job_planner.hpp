// The package job planner: decides what a molecule's job has to compute and writes the step script for it.
#pragma once

#include "planner/plan_state.hpp"

#include <string>

namespace zq {

enum class JobState {
    Error = -1,
    Completed = 0,
    Retry = 1,
    Rerun = 2,
    Pending = 3,
    PendingWithArchive = 4,
    PropertyPending = 5,
    GraphicsPending = 6,
};

struct JobPlan {
    JobState state = JobState::Error;
    std::string script;
};

JobPlan planJob(const PlanRequest& request);

} // namespace zq
