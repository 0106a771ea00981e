// The job that must run before a job: a prestep optimization or conformer search, a Hessian, or an initial
// guess. A sub-job is a keyword line like any other, and may need a sub-job of its own.
#pragma once

#include "planner/engines.hpp"

#include <span>
#include <string>
#include <string_view>

namespace zq {

enum class SubJobScope { All = 0, NoGuess = 1, None = 2 };
enum class SubJobPurpose { None = 0, PrestepOrHessian = 1, Guess = 2 };
enum class GeometryGoal { None = 0, Minimum = 1, TransitionState = 2 };

/// What a job finds when it starts.
struct JobSetting {
    bool hessAvail = false;
    bool wfnUsable = false;
    bool heavyAtoms = false; ///< rubidium or beyond
    BackEnd backEnd = BackEnd::DefaultChoice;
    GeometryGoal goal = GeometryGoal::None; ///< of the job that this one serves
};

struct JobAnalysis {
    Engine engine = Engine::None;
    BackEnd backEnd = BackEnd::Own;
    GeometryGoal goal = GeometryGoal::None; ///< the job's own, else the one it serves
    int printLevel = 0;
    SubJobPurpose subJob = SubJobPurpose::None;
    std::string subJobLine;
};

JobAnalysis analyzeJob(std::span<const std::string_view> lines, SubJobScope mode, const JobSetting& setting);

} // namespace zq
