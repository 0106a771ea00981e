/*
 * Puts into '#' lines of text how the planner understood a request. planReport starts one string
 * and passes it by reference through a fixed row of helpers, which append their blocks on the
 * words, the previous job, the graphics, the sizes and the buttons. The helpers share nothing but
 * that string, and they read the request and the plan without changing either. jobStateLine stands
 * apart and needs only the final state.
 */
#include "planner/plan_report.hpp"

#include "ZQUtils/utils/text.hpp"
#include "planner/basis_words.hpp"
#include "planner/graphics_status.hpp"
#include "planner/line_editing.hpp"
#include "planner/method_words.hpp"
#include "planner/task_words.hpp"

#include <zqmin/runtime/system.h>

#include <algorithm>
#include <string_view>

namespace zq {
namespace {

// The method is taken apart here for its class name, spin and suffix, and the '...' line appears
// only if a spin or a suffix was split off. Graphics and property words found in the keyword line
// are reported only when there are some. The std::string copies matter because %s needs a
// terminated text, which a string_view does not promise.
void reportWords(std::string& report, const KeywordParts& words)
{
    const MethodWord method = analyzeMethod(words.method);
    appendf(report, "# rootKeys: '%s' '%s' '%s' '%s' '%s'\n", words.task.c_str(), words.method.c_str(),
            words.basis.c_str(), words.prestep2.c_str(), words.prestep1.c_str());
    appendf(report, "# Task    : %5s '%s'\n", words.task.c_str(),
            std::string(analyzeTask(words.task).name).c_str());
    appendf(report, "# Method  : %5s '%s'\n", words.method.c_str(), std::string(method.className).c_str());
    if (!method.spin.empty() || !method.suffix.empty())
        appendf(report, "#          ... [%s] '%s' (%s)\n", std::string(method.spin).c_str(),
                std::string(method.base).c_str(), std::string(method.suffix).c_str());
    appendf(report, "# Basis   : %s\n", words.basis.c_str());
    appendf(report, "# PreStep : %s  (2)\n", words.prestep2.c_str());
    appendf(report, "# PreStep : %s  (1)\n", words.prestep1.c_str());
    if (!words.graphWords.empty())
        appendf(report, "# Unexpected graphics keyword '%s'\n", words.graphWords.c_str());
    if (!words.propWords.empty())
        appendf(report, "# Unexpected property keyword '%s'\n", words.propWords.c_str());
}

// Differences in property steps are told apart only when the base keywords differ; equal base
// keywords settle the answer first.
const char* comparisonText(const PlanState& plan)
{
    if (plan.sameBaseKeys)
        return "Same Base Keywords";
    return plan.propOnlyDiff.any() ? "Base Keywords Differ in Prop Steps" : "Base Keywords Differ";
}

// Mixes what was asked with what was decided: texts, charges and restart numbers come from the
// request, the status and the two availability flags from the plan. A flag can thus be 0 beside a
// text that is not empty. Absent properties print as '', just like empty ones.
void reportPreviousJob(std::string& report, const PlanRequest& request, const PlanState& plan)
{
    appendf(report, "# new Keys: '%s'\n", request.job.keywords.c_str());
    appendf(report, "# old Keys: '%s'\n", request.previous.keywords.c_str());
    appendf(report, "#         : '%s'\n", comparisonText(plan));
    appendf(report, "# new Prop: '%s'\n", request.job.properties.value_or("").c_str());
    appendf(report, "# old Prop: '%s'\n", request.previous.properties.value_or("").c_str());
    appendf(report, "# hessian : '%s' (%d)\n", request.hessian.c_str(), plan.hessAvail);
    appendf(report, "# wavefn  : '%s' (%d)\n", request.waveFunction.c_str(), plan.wfnUsable);
    appendf(report, "# charge/m:  (%d %d) (%d %d)\n", request.job.charge, request.job.multiplicity,
            request.previous.charge, request.previous.multiplicity);
    appendf(report, "# IRS     :  %3d  [%x %d n=%d]\n", plan.prevStatus, request.restart.code,
            request.restart.count, request.restart.resumeStep);
}

std::string graphicsExcerpt(std::string_view status)
{
    // The status holds one item to a line, and a line break would end the '#' line, so separators
    // in the excerpt become ':'. A status of 120 characters comes out as 103, the first 100 and
    // three dots; one of exactly 100 comes out whole.
    constexpr std::size_t shown = 100;
    std::string excerpt(status.substr(0, shown));
    std::ranges::replace_if(
        excerpt, [](char c) { return graphicsSeparators.find(c) != notFound; }, ':');
    return status.size() > shown ? excerpt + "..." : excerpt;
}

void reportGraphics(std::string& report, const GraphicsRequest& graphics)
{
    appendf(report, "# Graphic :  %d\n", graphics.requested);
    if (graphics.status)
        appendf(report, "# graphinf:  '%s'\n", graphicsExcerpt(*graphics.status).c_str());
    if (graphics.options)
        appendf(report, "# graphopt:  '%s'\n", graphics.options->c_str());
}

void reportSizes(std::string& report, const Composition& molecule)
{
    // The memory is counted in words of 8 bytes, so 1048576 words print as 8.00 Mb.
    constexpr double megabytesPerWord = 8.0 / 1048576;
    const AtomRowCounts& rows = molecule.rows;
    appendf(report, "# Atoms   :  %d (%d,%d,%d,%d) %6.1f\n", molecule.atoms, rows.row1, rows.row2, rows.row3,
            rows.laterRows, molecule.weight);
    appendf(report, "# Avail RAM: %5.2f Mb\n", readmaxmemory_(nullptr) * megabytesPerWord);
}

// NoExtraStep has no text of its own and ends up as '?'.
const char* densityButton(Density density)
{
    if (density == Density::Possible)
        return "# Density  Button : 'POSSIBLE'\n";
    return density == Density::NotAvailable ? "# Density  Button : 'NOT AVAILBLE'\n"
                                            : "# Density  Button : '?'\n";
}

// The lines with two numbers show the answer without and then with an optimization. The Localize
// and Density buttons use only the one that fits this job's task.
void reportButtons(std::string& report, const KeywordParts& words)
{
    const std::string& method = words.method;
    const bool optimizing = isOptimization(taskOf(words.task));
    appendf(report, "# Method  :  %s (%d)\n", method.c_str(), static_cast<int>(methodClassOf(method)));
    appendf(report, "# ..Local?:  %d %d\n", isLocalizable(method, false), isLocalizable(method, true));
    appendf(report, "# ..Dense?:  %d %d\n", static_cast<int>(densityOffered(method, false)),
            static_cast<int>(densityOffered(method, true)));
    report +=
        isLocalizable(method, optimizing) ? "# Localize Button : 'YES'\n" : "# Localize Button : 'NO'\n";
    report += densityButton(densityOffered(method, optimizing));
    report += offersUv(method) ? "# UV  Button : 'POSSIBLE'\n" : "# UV  Button : 'NOT POSSIBLE'\n";
    report += offersNmr(method) ? "# NMR Button : 'POSSIBLE'\n" : "# NMR Button : 'NOT POSSIBLE'\n";
    // Without a basis there is nothing to judge, so the line is left out instead of saying no.
    if (!words.basis.empty())
        report += acceptsCorePotential(words.basis) ? "# ECP Button : 'POSSIBLE'\n"
                                                    : "# ECP Button : 'NOT POSSIBLE'\n";
    report += offersRaman(method) ? "# RAMAN      : 'POSSIBLE'\n" : "# RAMAN      : 'NOT POSSIBLE'\n";
    report += offersQsar2(method) ? "# QSAR2      : 'POSSIBLE'\n" : "# QSAR2      : 'NOT POSSIBLE'\n";
}

} // namespace

std::string planReport(const PlanRequest& request, const PlanState& plan)
{
    std::string report = "# Verbose Mode: 1 \n";
    reportWords(report, plan.words);
    reportPreviousJob(report, request, plan);
    reportGraphics(report, request.graphics);
    reportSizes(report, request.molecule);
    reportButtons(report, plan.words);
    return report;
}

std::string jobStateLine(JobState state)
{
    // The index is the distance from JobState::Error, so the names must follow the states in
    // rising order without a gap. A state one above Error reads 'Completed', and 7 is the largest
    // distance that has a name. The number in brackets is the raw value, not the distance.
    constexpr const char* names[] = {"Error",
                                     "Completed",
                                     "Retry",
                                     "Rerun",
                                     "Pending",
                                     "Pending With Archive",
                                     "Property Pending",
                                     "Graphics Pending"};
    const int number = static_cast<int>(state);
    return strprintf("# Molecule Mode: '%s' [%d]\n", names[number - static_cast<int>(JobState::Error)],
                     number);
}

} // namespace zq
