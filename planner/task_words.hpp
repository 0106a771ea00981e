// The words of a package keyword line that say what to compute: the task, a cheaper prestep to run first,
// and the property and graphics keywords. Pure functions that allocate nothing.
#pragma once

#include <span>
#include <string_view>

namespace zq {

enum class Task {
    None = 0,
    SinglePoint = 1,
    Optimization = 2,
    TransitionState = 3,
    BestConformer = 4, ///< and the conformer library
    ConformerDistribution = 5,
    EnergyProfile = 6,
    Extremum = 7,
    Alignment = 8,
    Dynamics = 9,
};

struct TaskWord {
    Task task = Task::None;
    std::string_view name; ///< for display
};

TaskWord analyzeTask(std::string_view text);

inline Task taskOf(std::string_view text)
{
    return analyzeTask(text).task;
}

constexpr bool isOptimization(Task task)
{
    return task == Task::Optimization || task == Task::TransitionState;
}

enum class Prestep { None = 0, PreOpt = 1, FindBest = 2, FindTs = 3 };

struct PrestepWord {
    Prestep kind = Prestep::None;
    std::string_view value; ///< for display: the text after "=", or the name that stands for it
};

PrestepWord analyzePrestep(std::string_view text);

bool isPropertyWord(std::string_view text);
bool isGraphicsWord(std::string_view text);

/// The patterns of the property keywords, each a terminated text.
std::span<const std::string_view> propertyKeywords();

} // namespace zq
