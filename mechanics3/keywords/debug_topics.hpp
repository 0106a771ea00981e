// The PRINT_ keywords, which turn on extra output about one topic each.
#pragma once

#include <zqmin/records/run_flags.hpp>
#include <zqmin/records/status.hpp>

#include <string_view>

namespace zq {

constexpr Status tooManyTopics{2}, secondTopicArgument{3}, badTopicArgument{5};

/// Applies "NAME" or "NAME=n", where 0 turns the topic off. Failed for an unknown name, and after HELP.
Status readDebugTopic(PrintSlots& slots, std::string_view text);

inline void printGeometry(PrintSlots& slots, bool on)
{
    ignoreStatus(readDebugTopic(slots, on ? "GEOM=1" : "GEOM=0"), "a fixed topic it knows");
}

} // namespace zq
