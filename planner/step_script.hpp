// The step script, which the package's driver executes line by line. A step is a command, a keyword line and
// "EndStep"; archive, packing and some graphics commands stand alone; a line that begins with "#" is a
// comment.
#pragma once

#include "planner/plan_state.hpp"

#include <span>
#include <string>
#include <string_view>

namespace zq {

/// The commands that carry out `plan`, which is told what they turned out to be.
std::string stepScript(const PlanRequest& request, PlanState& plan);

/// Copies a script into the host's buffer and terminates it. If it is too long, the buffer gets the whole
/// lines that leave room for the overflow marker, and the marker.
void deliverScript(std::string_view script, std::span<char> buffer);

} // namespace zq
