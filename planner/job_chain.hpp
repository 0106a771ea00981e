// A job together with the sub-jobs that lead up to it.
#pragma once

#include "planner/engines.hpp"
#include "planner/sub_jobs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zq {

struct JobStep {
    Engine engine = Engine::None;
    std::string line; ///< empty stands for the job's keyword lines as they were given
};

/// The job of `text` first, then its sub-jobs in the reverse of the order they run in.
std::vector<JobStep> get_joblist(std::string_view text, JobSetting setting);

} // namespace zq
