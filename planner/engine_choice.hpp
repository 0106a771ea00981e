// Which engine runs a job: decided by its task, by words that name a back end, and by its method.
#pragma once

#include "planner/engines.hpp"
#include "planner/job_text.hpp"

namespace zq {

struct EngineChoice {
    Engine engine = Engine::None;
    BackEnd backEnd = BackEnd::Own; ///< the default one, unless the job selects another
    bool allowsSubJobs = true;
    bool allowsGuess = true;
};

EngineChoice chooseEngine(const JobText& job, BackEnd defaultBackEnd);

} // namespace zq
