/*
 * Lets C callers reach the planner through three functions that turn raw pointers and integers
 * into the planner's own types and copy the answers back into the caller's buffers. CmdList7 plans
 * a whole job and delivers its script, getTasksU lists the steps for given keyword lines, and
 * get_subp analyses those lines for a single sub-job. Each does its planning inside a guard. No
 * state is kept between calls.
 */
#include <zqmin/planner.h>

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "planner/job_planner.hpp"
#include "planner/line_editing.hpp"
#include "planner/step_script.hpp"
#include "planner/sub_jobs.hpp"
#include "planner/task_list.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace zq;

namespace {

// A job's texts must hold no line breaks, because the script they end up in is read line by line.
std::string lineOf(const char* text)
{
    return onOneLine(textOf(text));
}

// Keeps a null pointer apart from an empty text: null means that nothing was given, "" that the
// text is there but blank.
std::optional<std::string> optionalLineOf(const char* text)
{
    return text ? std::optional(lineOf(text)) : std::nullopt;
}

// The views point into the caller's strings, which must outlive every use of the result. A null
// array or a count of 0 or less gives an empty list.
std::vector<std::string_view> linesOf(const char* const* lines, int count)
{
    std::vector<std::string_view> views;
    for (int i = 0; lines && i < count; ++i)
        views.push_back(textOf(lines[i]));
    return views;
}

// The sign is tested before the cast, since a negative size would turn into a huge unsigned one. A
// null buffer or a size of 0 or less becomes an empty span.
std::span<char> bufferOf(char* buffer, int size)
{
    return {buffer, buffer && size > 0 ? static_cast<std::size_t>(size) : 0};
}

/// The host packs a restart request as the code in the high byte and the count below it.
RestartRequest restartOf(int request, int resumeStep)
{
    // A request of 0xAC000003 gives code 0xAC and count 3. The cast to unsigned comes first
    // because a code of 0x80 or more makes the int negative, and shifting that to the right would
    // drag the sign into the code.
    constexpr int countBits = 24;
    constexpr unsigned countMask = (1u << countBits) - 1;
    const auto bits = static_cast<unsigned>(request);
    return {.code = static_cast<int>(bits >> countBits),
            .count = static_cast<int>(bits & countMask),
            .resumeStep = resumeStep};
}

// Without row counts the molecule is taken to have no heavy atoms. The goal keeps its default
// here; get_subp sets it afterwards.
JobSetting settingOf(int hessianAvailable, int waveFunctionUsable, const AtomRowCounts* rows, BackEnd backEnd)
{
    return {.hessAvail = hessianAvailable != 0,
            .wfnUsable = waveFunctionUsable != 0,
            .heavyAtoms = rows && rows->heavy > 0,
            .backEnd = backEnd};
}

// The size of the buffer is not passed in, so a caller that gives one must provide
// ZQ_TASK_LIST_SIZE bytes.
void storeList(char* buffer, std::string_view text)
{
    if (buffer)
        copyText(buffer, ZQ_TASK_LIST_SIZE, text);
}

// A blank follows every name, the last one included.
std::string stepNamesOf(const TaskList& tasks)
{
    std::string names;
    for (const JobStep& step : tasks.steps)
        names.append(engineInfo(step.engine).shortName).push_back(' ');
    return names;
}

} // namespace

int CmdList7(const char* newKeywords, const char* oldKeywords, const char* newProperties,
             const char* oldProperties, int graphicsRequested, const char* graphicsStatus,
             const char* graphicsOptions, const char* hessian, const char* waveFunction,
             const int* elementCounts, int newCharge, int newMultiplicity, int previousStatus,
             int restartRequest, int resumeStep, int oldCharge, int oldMultiplicity, int graphicsMode,
             int /*reserved*/, int* accepted, char* message, int messageLength, char* script,
             int scriptCapacity)
{
    // The outputs get defined values before any planning, so a caller finds an empty message and
    // script even if the planning fails. The last byte of the message is cleared as well as the
    // first, which keeps the buffer terminated if it is filled up to there.
    setIfGiven(accepted, true);
    if (const std::span<char> buffer = bufferOf(message, messageLength); !buffer.empty())
        buffer.front() = buffer.back() = '\0';
    if (script && scriptCapacity > 0)
        script[0] = '\0';

    // JobState::Error is the fallback if the planning fails. The graphics status is the one text
    // that is not put on one line, because its line breaks separate its items. The state comes
    // from the plan alone, so a script too long for the buffer shows only by the overflow mark
    // that deliverScript leaves.
    return static_cast<int>(guardedOr(JobState::Error, [&] {
        const JobPlan plan = planJob({
            .job = {lineOf(newKeywords), optionalLineOf(newProperties), newCharge, newMultiplicity},
            .previous = {lineOf(oldKeywords), optionalLineOf(oldProperties), oldCharge, oldMultiplicity},
            .previousStatus = previousStatus,
            .hessian = lineOf(hessian),
            .waveFunction = lineOf(waveFunction),
            .restart = restartOf(restartRequest, resumeStep),
            .graphics = {graphicsRequested,
                         graphicsStatus ? std::optional<std::string>(graphicsStatus) : std::nullopt,
                         optionalLineOf(graphicsOptions), static_cast<GraphicsMode>(graphicsMode)},
            .molecule = elementCounts ? compositionOf({elementCounts, elementCountLength}) : Composition{},
        });
        deliverScript(plan.script, bufferOf(script, scriptCapacity));
        return plan.state;
    }));
}

int getTasksU(const char* const* lines, int lineCount, const char* method, const char* newProperties,
              const char* oldProperties, int rerun, double molecularWeight, int propertyStep,
              int propertyOnlyDifference, int hessianAvailable, int waveFunctionUsable, int graphicsStep,
              const AtomRowCounts* rowCounts, int unusualElements, int /*openShell*/, int backEnd,
              char* listing, char* jobList, char* stepNames, int* stepCount, int* chainCount,
              int* archiveCount, int* saveFiles)
{
    return guarded([&] {
        // These views serve both planTasks and jobListText, so they are kept in a variable that
        // outlives both calls.
        const std::vector<std::string_view> jobLines = linesOf(lines, lineCount);
        Flags<Spectrum> addedSpectra;
        // The host passes the spectra as a ready set of flag bits, which is taken over as it is.
        addedSpectra.word = propertyOnlyDifference;
        const TaskList tasks = planTasks({
            .lines = jobLines,
            .method = textOf(method),
            .newProperties = textOf(newProperties),
            .oldProperties = textOf(oldProperties),
            .rerun = rerun != 0,
            .propStep = propertyStep != 0,
            .graphicsStep = graphicsStep != 0,
            .propOnlyDiff = addedSpectra,
            .molecularWeight = molecularWeight,
            .unusualElements = unusualElements != 0,
            .setting = settingOf(hessianAvailable, waveFunctionUsable, rowCounts,
                                 backEnd < 1 ? BackEnd::DefaultChoice : static_cast<BackEnd>(backEnd)),
        });
        // Results are stored only once planning is done; if it fails, the caller's buffers and
        // counters keep what they held.
        storeList(listing, tasks.listing);
        storeList(jobList, jobListText(tasks, jobLines));
        storeList(stepNames, stepNamesOf(tasks));
        setIfGiven(stepCount, tasks.steps.size());
        setIfGiven(chainCount, tasks.chainCount);
        setIfGiven(archiveCount, tasks.archiveCount);
        setIfGiven(saveFiles, tasks.saveFiles);
    });
}

int get_subp(const char* const* lines, int lineCount, int* printLevel, int* taskKind, int mode,
             int hessianAvailable, int waveFunctionUsable, const AtomRowCounts* rowCounts, int /*openShell*/,
             int* backEnd, char* subJobLine, int* engineId)
{
    return static_cast<int>(guardedOr(SubJobPurpose::None, [&] {
        // The print level, task kind and back end are both input and output: they are read to
        // build the setting, then overwritten with what the analysis found. A null pointer means
        // the default on the way in.
        JobSetting setting = settingOf(hessianAvailable, waveFunctionUsable, rowCounts,
                                       backEnd ? static_cast<BackEnd>(*backEnd) : BackEnd::DefaultChoice);
        setting.goal = taskKind ? static_cast<GeometryGoal>(*taskKind) : GeometryGoal::None;
        // Without a buffer for the line no sub-job is looked for, whatever the mode says.
        const JobAnalysis job =
            analyzeJob(linesOf(lines, lineCount),
                       subJobLine ? static_cast<SubJobScope>(mode) : SubJobScope::None, setting);
        // The level is only ever raised: 2 stays 2 if the job asks for 1.
        if (printLevel)
            *printLevel = std::max(*printLevel, job.printLevel);
        setIfGiven(taskKind, job.goal);
        setIfGiven(backEnd, job.backEnd);
        setIfGiven(engineId, job.engine);
        // If there is no sub-job the line buffer is left untouched, so the returned purpose has to
        // be checked before reading it.
        if (job.subJob != SubJobPurpose::None)
            copyText(subJobLine, ZQ_SUB_JOB_LINE_SIZE, job.subJobLine);
        return job.subJob;
    }));
}
