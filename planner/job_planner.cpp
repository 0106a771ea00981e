/*
 * Carries one PlanState through a fixed chain of steps that ends in a script and a job state. The
 * keyword line loses its control words, is sorted into parts and is compared with the previous
 * job, which settles what has to run again. The report is written from these decisions before the
 * line is edited further for the step script. The state is worked out last, from the plan as it
 * stands after the script.
 */
#include "planner/job_planner.hpp"

#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/graphics_status.hpp"
#include "planner/job_changes.hpp"
#include "planner/line_editing.hpp"
#include "planner/plan_report.hpp"
#include "planner/step_script.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace zq {
namespace {

// Not zero, so decideRerun asks for a new calculation once REGENERATE has put it in.
constexpr int failedRun = 1;

/// BE:KEY=a~b becomes KEY=a=b.
void unwrapBackEndWords(std::string& line)
{
    // The four characters are overwritten, not removed, so the line keeps its length. Only a "~"
    // after the word's first "=" changes; a word without "=" loses just its mark.
    for (std::size_t at = line.find(" BE:"); at != notFound; at = line.find(" BE:", at + 1)) {
        const auto word = line.replace(at, 4, 4, ' ').begin() + at + 4;
        const auto end = std::find_if(word, line.end(), isSpace);
        std::replace(std::find(word, end, '='), end, '~', '=');
    }
}

bool takeSkipWord(std::string& line)
{
    if (blankFirstOf(line, {" SKIP ", " SKIPCALC ", " SKIPCALCU"}))
        return true;
    // EXECUTE=SKIPPROP skips the properties only, and is for the task list to read.
    std::size_t at = line.find(" EXECUTE=SKIP");
    // Steps over each EXECUTE=SKIPPROP, so that another EXECUTE=SKIP further on still counts. If
    // none is left, whiteOutWord gets notFound and answers false.
    while (at != notFound && std::string_view(line).substr(at).starts_with(" EXECUTE=SKIPPROP"))
        at = line.find(" EXECUTE=SKIP", at + 1);
    return whiteOutWord(line, at);
}

void takeControlWords(PlanState& plan, std::string& line)
{
    plan.skipCalc = takeSkipWord(line);
    if (const std::size_t at = findFirstOf(line, {" EXECUTE=PRO", " EXECUTE=GRAPH"}); at != notFound) {
        plan.propRerun = line.find("=PROP", at) != notFound;
        plan.graphRerun = line.find("GRAPH", at) != notFound;
        whiteOutWord(line, at);
    }
    plan.hessCurrent = blankFirstOf(line, {" HESS=CURR"});
    // Has to follow takeSkipWord, because it cancels a skip. The two statuses that could let old
    // results stand become failedRun; other statuses are kept.
    if (blankFirstOf(line, {" REGENERATE_AR", " REGENERATE "})) {
        if (plan.prevStatus == 0 || plan.prevStatus == storedResults)
            plan.prevStatus = failedRun;
        plan.skipCalc = false;
    }
    plan.useCurrentArchive = blankFirstOf(line, {" USECURRENTARCHIVE"});
}

constexpr std::string_view binaryDirKey = "BINARYDIR=";

/// The first BINARYDIR= token as it stands in `line`, with a quoted value whole.
std::string_view binaryDirWord(std::string_view line)
{
    std::string_view rest = line;
    // `rest` begins right behind the token, so the start is counted from the end: of 30 characters
    // with 10 left, a token of 15 starts at 5.
    while (const auto token = takeKeyToken(rest))
        if (token->text.starts_with(binaryDirKey))
            return line.substr(line.size() - rest.size() - token->text.size(), token->text.size());
    return {};
}

/// The path comes from the line as typed, since the canonical line is in capitals.
void takeBinaryDirectory(PlanState& plan, std::string_view typedLine)
{
    if (const std::string_view typed = binaryDirWord(typedLine); !typed.empty())
        plan.binaryDir = typed.substr(binaryDirKey.size());
    // The view points into workLine, so the pointer difference is the word's offset there.
    if (const std::string_view word = binaryDirWord(plan.workLine); !word.empty())
        plan.workLine.replace(word.data() - plan.workLine.data(), word.size(), word.size(), ' ');
}

void readKeywordLine(PlanState& plan, const PlanRequest& request)
{
    // The outer blanks let patterns such as " SKIP " match the first and the last word too.
    std::string line = ' ' + request.job.keywords + ' ';
    unwrapBackEndWords(line);
    takeControlWords(plan, line);
    plan.words = cleanupKeywords(line);
    plan.workLine = plan.words.line;

    // Reads prevStatus after REGENERATE may have changed it, so a regenerated job is not compared
    // as one with stored results.
    const KeywordChange change =
        compareKeywords(plan.workLine, request.previous.keywords, plan.prevStatus == storedResults);
    plan.sameBaseKeys = change.same;
    plan.propOnlyDiff = change.onlyAdds;
    takeBinaryDirectory(plan, line);
}

void decideRerun(PlanState& plan, const PlanRequest& request)
{
    const JobDescription& job = request.job;
    const JobDescription& previous = request.previous;
    // With an old multiplicity of 0 the state is unknown: a different charge then forces no rerun,
    // but the wave function is not used either.
    const bool stateKnown = previous.multiplicity > 0;
    const bool sameState = job.charge == previous.charge && job.multiplicity == previous.multiplicity;
    const bool sameCalculation = plan.sameBaseKeys || plan.propOnlyDiff.any();
    plan.rerun = plan.prevStatus != 0 || !sameCalculation || (stateKnown && !sameState);
    plan.hessAvail = !request.hessian.empty();
    plan.wfnUsable = !request.waveFunction.empty() && stateKnown && sameState;
    plan.keepArchive = plan.rerun && (plan.hessAvail || plan.wfnUsable);
    plan.propChanged = plan.propRerun || propertiesChanged(job.properties, previous.properties);
}

// Acts only on a job that would otherwise have nothing to redo. A resumeStep of 3 gives a
// skipCount of 2; 0 or less gives 0. The new prevStatus lets jobStateOf answer Retry.
void applyRestart(PlanState& plan, const RestartRequest& restart)
{
    if (restart.count < 1 || !plan.sameBaseKeys || plan.rerun || plan.propChanged)
        return;
    plan.rerun = true;
    plan.skipCount = std::max(restart.resumeStep, 1) - 1;
    plan.prevStatus = failedRun;
}

bool prunesArchive(std::string_view properties)
{
    // PRUNEVIRTUAL is looked for first, so it decides when both words are there: "PRUNEARCHIVE=NO
    // PRUNEVIRTUAL=YES" prunes. Without either word the answer is also yes.
    const std::size_t at = findFirstOf(properties, {"PRUNEVIRTUAL", "PRUNEARCHIVE"});
    if (at == notFound || (at > 0 && !isSpace(properties[at - 1])))
        return true;
    const std::string_view word = properties.substr(at);
    return !startsWithIgnoreCase(word, "PRUNEARCHIVE=NO") && !startsWithIgnoreCase(word, "PRUNEVIRTUAL=NO");
}

void decide(PlanState& plan, const PlanRequest& request)
{
    decideRerun(plan, request);
    applyRestart(plan, request.restart);
    plan.propStep = plan.rerun || plan.propChanged;
    // Overrides the verdicts above. propStep was derived before rerun is cleared, so a rerun that
    // is dropped here still leaves its property step.
    if (plan.useCurrentArchive) {
        plan.sameBaseKeys = plan.hessAvail = plan.wfnUsable = true;
        plan.rerun = false;
        plan.propStep = plan.propStep || request.previous.keywords.empty();
    }
    plan.pruneArchive = prunesArchive(request.job.properties.value_or(""));
}

void takeQmMmWords(PlanState& plan)
{
    // Each pass blanks the word it takes, which is what ends the loop.
    for (std::string word; !(word = extractWord(plan.workLine, "QMMM:")).empty();)
        plan.qmmmWords += ' ' + word;
}

void relyOnStoredResults(PlanState& plan, const GraphicsRequest& graphics)
{
    if (plan.prevStatus == storedResults && plan.sameBaseKeys && !plan.propChanged)
        plan.skipCalc = !(graphics.requested && pendingGraphicsNeedCalculation(graphics.status.value_or("")));
}

/// A single point after an optimization at its own level is that optimization.
void mergePrestepIntoJob(PlanState& plan)
{
    const KeywordParts& words = plan.words;
    const bool sameLevel = (words.method == "PM3" && words.prestep1 == "PREOPT=PM3") ||
                           (words.method == "HF" && words.prestep1 == "PREOPT=" + words.basis);
    if (words.task != "SOPT" || !sameLevel)
        return;
    // HF 6-31G* PREOPT=6-31G* without a task has words.task SOPT but no such word in the line, so
    // "OPT " is inserted. A typed SOPT stands first and only loses its S.
    plan.initLine = plan.workLine;
    extractWord(plan.workLine, "PREOPT=");
    if (plan.workLine.starts_with("SOPT "))
        plan.workLine.front() = ' ';
    else
        plan.workLine.insert(0, "OPT ");
}

// The first test that holds wins: stored results give Rerun even where the Retry test would hold
// as well. Entries that no test accounts for end as Error.
JobState jobStateOf(const PlanState& plan)
{
    if (plan.entryCount == 0)
        return JobState::Completed;
    if (plan.forcedRerun)
        return JobState::Pending;
    if (plan.prevStatus == storedResults)
        return JobState::Rerun;
    if (plan.rerun && plan.prevStatus != 0 && plan.sameBaseKeys)
        return JobState::Retry;
    if (plan.rerun)
        return plan.hessAvail || plan.wfnUsable ? JobState::PendingWithArchive : JobState::Pending;
    if (plan.propOnlyDiff.any() || plan.propStepWritten)
        return JobState::PropertyPending;
    return plan.graphicsWritten ? JobState::GraphicsPending : JobState::Error;
}

} // namespace

JobPlan planJob(const PlanRequest& request)
{
    PlanState plan;
    plan.prevStatus = request.previousStatus;
    readKeywordLine(plan, request);
    decide(plan, request);
    // Written while workLine still has its QMMM: words and PREOPT=, which the next steps take out.
    std::string script = planReport(request, plan);

    takeQmMmWords(plan);
    relyOnStoredResults(plan, request.graphics);
    mergePrestepIntoJob(plan);
    script += stepScript(request, plan);

    const JobState state = jobStateOf(plan);
    return {state, script + jobStateLine(state)};
}

} // namespace zq
