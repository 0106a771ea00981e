// Which extra calculations the property text of a job calls for.
#pragma once

#include "planner/engines.hpp"
#include "planner/task_list.hpp"

#include <string>
#include <string_view>

namespace zq {

struct PropertyPlan {
    bool semiEmpirical = false;
    bool mechanics = false;
    std::string quantumSolvent; ///< the POSTSOLVENT= word, when its model needs a quantum step
    bool qsar = false;
    bool t1 = false;
};

/// `keywords` is the job's keyword text and `properties` its property text, both in capitals.
PropertyPlan planProperties(const TaskRequest& request, Engine mainEngine, std::string_view keywords,
                            std::string_view properties);

} // namespace zq
