// The ordered engine steps of a job: its sub-jobs, the main calculation, the calculations that follow it,
// and the property and graphics steps.
#pragma once

#include "planner/job_chain.hpp"

#include <zqmin/records/flags.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// Spectra that can be added to a finished calculation without repeating it.
enum class Spectrum { Nmr = 0, UvVis = 1 };

struct TaskRequest {
    std::span<const std::string_view> lines;
    std::string_view method;
    std::string_view newProperties;
    std::string_view oldProperties;
    bool rerun = false;    ///< the calculation is to be done
    bool propStep = false; ///< property work is needed
    bool graphicsStep = false;
    Flags<Spectrum> propOnlyDiff; ///< all that the line adds to the previous one
    double molecularWeight = 0;   ///< g/mol
    bool unusualElements = false;
    JobSetting setting;
};

struct TaskList {
    std::vector<JobStep> steps; ///< in the order they run in
    int chainCount = 0;         ///< the main calculation and its sub-jobs, which come first
    int archiveCount = 0;       ///< those and the further steps that write an archive
    bool saveFiles = false;
    std::string listing; ///< a summary of one line
};

TaskList planTasks(const TaskRequest& request);

/// One line for each step: its label, as "<  mech>", and its keywords.
std::string jobListText(const TaskList& tasks, std::span<const std::string_view> lines);

} // namespace zq
