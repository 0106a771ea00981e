/*
 * Writes the script of commands that a driver carries out for a planned job, and copies it into a
 * buffer of fixed size. ScriptWriter lists the tasks, decides whether the job must be initialised,
 * writes each step with its archive and packing commands, and ends with the graphics. It also
 * records in the shared PlanState what it wrote or changed, so the plan differs after stepScript
 * from what it was before. deliverScript works on the finished text alone.
 */
#include "planner/step_script.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/graphics_status.hpp"
#include "planner/line_editing.hpp"

#include <zqmin/runtime/system.h>

#include <iterator>
#include <utility>

namespace zq {
namespace {

constexpr std::string_view buffErrStr = "\n#$Overflow$\n";

/// With this restart code a Q-Chem step runs again although the job had got past it.
constexpr int repeatQChemCode = 0xAC;

// An engine without a command gets a placeholder line with its short name, padded to six
// characters. The line break at the end is needed because writeStep puts the keywords straight
// after the command.
std::string commandOf(Engine engine)
{
    const EngineInfo& info = engineInfo(engine);
    if (!info.command.empty())
        return std::string(info.command);
    return strprintf("Run???%s???\n", strprintf("<%6s>", info.shortName).c_str());
}

/// The value of the token at `position`; empty if there is no position.
std::string valueAt(std::string_view text, std::size_t position)
{
    // The caller must pass the position of a word or notFound, since the token is used without a
    // test that there is one.
    if (position == notFound)
        return "";
    text.remove_prefix(position);
    return takeKeyToken(text)->value;
}

/// A list of molecules takes the place of the one that was submitted, so nothing can follow it.
enum class AfterStep { GoOn, JobEnds };

// Serves for one script: the constructor keeps references to the request and the plan, which must
// outlive the writer, and write() can be called only on an object that is given up, because it
// moves the text out.
class ScriptWriter {
public:
    // The last step line starts with the QM/MM words, so the graphics test step has a line to
    // build on even when the calculation is skipped.
    ScriptWriter(const PlanRequest& request, PlanState& plan)
        : request_(request), plan_(plan), properties_(request.job.properties.value_or("")),
          lastStepLine_(plan.qmmmWords)
    {
    }

    std::string write() &&
    {
        if (!plan_.binaryDir.empty())
            appendf(script_, "SetBinaryDirectory %s\n", plan_.binaryDir.c_str());
        const AfterStep after = plan_.skipCalc ? AfterStep::GoOn : writeCalculation();
        if (after == AfterStep::GoOn && request_.graphics.requested)
            writeGraphics();
        return std::move(script_);
    }

private:
    /// A command that gives the driver work to do.
    void writeEntry(std::string_view command)
    {
        // entryCount rises only here. Lines put straight into the script, such as PackResults or
        // SaveDebugFiles, are not counted, while steps written as '##' lines behind a restart are.
        script_ += command;
        ++plan_.entryCount;
    }

    void writeStep(std::string_view command, std::string_view line)
    {
        writeEntry(command);
        script_.append(line).append("\nEndStep\n");
    }

    // The order matters: takeRerunWord needs the number of steps from listTasks,
    // writeInitialization needs the flags that takeRerunWord may change, and the steps need to
    // know whether the job was initialised.
    AfterStep writeCalculation()
    {
        listTasks();
        if (tasks_.saveFiles)
            script_ += "SaveDebugFiles\n";
        if (plan_.keepArchive) {
            writeEntry("MarkArchiveIncomplete (A)\n");
            writeEntry("CopyArchiveToPreviousArchive\n");
        }
        takeRerunWord();
        writeInitialization();
        for (int index = 0; index < std::ssize(tasks_.steps); ++index)
            if (writeTask(index) == AfterStep::JobEnds)
                return AfterStep::JobEnds;
        return AfterStep::GoOn;
    }

    void listTasks()
    {
        const std::string_view line = plan_.workLine;
        tasks_ = planTasks({.lines = {&line, 1},
                            .method = plan_.words.method,
                            .newProperties = properties_,
                            .oldProperties = request_.previous.properties.value_or(""),
                            .rerun = plan_.rerun,
                            .propStep = plan_.propStep,
                            .propOnlyDiff = plan_.propOnlyDiff,
                            .molecularWeight = request_.molecule.weight,
                            .unusualElements = request_.molecule.unusualAtoms != 0,
                            .setting = {.hessAvail = plan_.hessAvail,
                                        .wfnUsable = plan_.wfnUsable,
                                        .heavyAtoms = request_.molecule.rows.heavy > 0,
                                        .backEnd = BackEnd::QChem}});
        // A step without a line of its own runs with the whole work line.
        for (JobStep& step : tasks_.steps)
            if (step.line.empty())
                step.line = line;
    }

    void takeRerunWord()
    {
        // The words count only if there are at least two steps. Clearing sameBaseKeys and
        // hessAvail keeps writeInitialization from taking the job for one that resumes, so a
        // forced rerun does start with an initialization.
        if (tasks_.steps.size() >= 2 &&
            blankFirstOf(plan_.workLine, {" RERUN ", " RERUN=", " EXECUTE=FORCE", " EXECUTE=RERUN"})) {
            plan_.sameBaseKeys = plan_.hessAvail = false;
            plan_.rerun = plan_.forcedRerun = true;
        }
    }

    void writeInitialization()
    {
        // A job resumes only if the previous run did not end well, the base keywords are the same
        // and its hessian is usable. If one of these fails, a rerun starts afresh.
        const bool resumes = plan_.prevStatus != 0 && plan_.sameBaseKeys && plan_.hessAvail;
        initialized_ = plan_.rerun && !resumes;
        if (initialized_) {
            std::string line = "  " + plan_.initLine.value_or(plan_.workLine);
            if (!plan_.binaryDir.empty())
                appendf(line, " BINARYDIR=%s ", plan_.binaryDir.c_str());
            writeStep("RunInitializeJob\n", line);
            writeEntry("CopyArchiveToPreviousArchive\n");
        } else if (plan_.skipCount >= 2) {
            // The count is lowered before it is printed, and isBehindRestart uses the lowered
            // value: from 3 the line says 2, and then the tasks with index 0 and 1 are passed
            // over.
            appendf(script_, "## skipping %d steps\n", --plan_.skipCount);
        }
    }

    AfterStep writeTask(int index)
    {
        const auto& [engine, keywords] = tasks_.steps[index];
        const bool isProperty = engine == Engine::Properties;
        plan_.propStepWritten |= isProperty;
        // The engine's own keywords are left out of the stored line, because the prune step and
        // the graphics test step reuse it. RERUNPROP goes only to a property step among the first
        // two tasks.
        lastStepLine_ = ' ' + keywords + (isProperty && index <= 1 && plan_.propRerun ? " RERUNPROP" : "");

        const std::string line = lastStepLine_ + engineKeywords(index);
        // A step that is already done still appears, but as '##' lines and without archive or
        // packing commands.
        if (isBehindRestart(index)) {
            writeEntry("## " + commandOf(engine) + "## " + line + "\n## EndStep\n");
            return AfterStep::GoOn;
        }
        writeStep(commandOf(engine), line);
        // The full archive is copied aside before the prune step runs.
        if (isProperty && plan_.pruneArchive) {
            writeEntry("CopyArchiveToPreviousArchive\n");
            writeStep("RunPruneArchive\n", lastStepLine_);
        }
        if (index + 1 < tasks_.archiveCount)
            frameArchive(index);
        return packResults(engine);
    }

    bool isBehindRestart(int index) const
    {
        // With the repeat code and a previous run that did not end well, a Q-Chem step is written
        // in full even though its index lies below skipCount.
        const bool repeated = tasks_.steps[index].engine == Engine::QChem &&
                              request_.restart.code == repeatQChemCode && plan_.prevStatus != 0;
        return index < plan_.skipCount && !repeated;
    }

    std::string engineKeywords(int index) const
    {
        switch (tasks_.steps[index].engine) {
        case Engine::AbInitio:
            return strprintf(" AVAILRAM=%d ", readmaxmemory_(nullptr));
        case Engine::QmMm:
            return plan_.qmmmWords;
        case Engine::QChem:
            // Only the first step can start from the old hessian, and only if no initialization
            // came before it and the hessian is not already the current one.
            return index == 0 && !initialized_ && plan_.hessAvail && !plan_.hessCurrent ? " HESS=RESTART"
                                                                                        : "";
        default:
            return "";
        }
    }

    /// Keeps the archive of this step aside for the next; it is incomplete until the main job has run.
    void frameArchive(int index)
    {
        // With a chainCount of 3, an archiveCount of 4 and keepArchive off, step 0 marks (B) and
        // copies, step 1 merges, marks (C) and copies, and step 2 merges and copies without a
        // mark. With keepArchive on, an archive has been set aside before step 0, so that step
        // merges too.
        const bool firstArchive = index == 0 && !plan_.keepArchive;
        if (!firstArchive && index < tasks_.chainCount)
            writeEntry("MergePreviousArchiveIntoArchive\n");
        if (index + 1 < tasks_.chainCount)
            writeEntry(firstArchive ? "MarkArchiveIncomplete (B)\n" : "MarkArchiveIncomplete (C)\n");
        writeEntry("CopyArchiveToPreviousArchive\n");
    }

    AfterStep packResults(Engine engine)
    {
        // Dynamic constraints always end the job, a conformer list nearly always. The other
        // engines let the next step and the graphics follow.
        switch (engine) {
        case Engine::DynamicConstraints:
            script_ += "PackResults Profile\n";
            return AfterStep::JobEnds;
        case Engine::ConformerList:
            return packConformerList();
        case Engine::Irc:
            script_ += "PackResults IRC\n";
            break;
        case Engine::QmMm:
            packConfigurations();
            break;
        case Engine::ConformerProperties:
            packNamedConformers();
            break;
        default:
            break;
        }
        return AfterStep::GoOn;
    }

    AfterStep packConformerList()
    {
        // The blanks on both sides keep SDYNCON from passing for DYNCON. If both words are there,
        // nothing is packed and the job goes on.
        const bool profile = contains(lastStepLine_, " DYNCON ");
        if (profile && contains(lastStepLine_, " SDYNCON ")) {
            script_ += "# Ignoring list resultPackResults Profile\n";
            return AfterStep::GoOn;
        }
        script_ += profile ? "PackResults Profile\n" : "PackResults Conformer\n";
        return AfterStep::JobEnds;
    }

    void packConfigurations()
    {
        // Only the value NO stops the packing; without either word the value is empty and the
        // configurations are packed.
        const std::size_t choice = findFirstOf(plan_.qmmmWords, {"QMMM:SHOWCONFIG", "QMMM:SAVECONFIG"});
        script_ += valueAt(plan_.qmmmWords, choice) == "NO" ? "# Ignoring list results for Dynamics (2)\n"
                                                            : "PackResults DynamicConfigs\n";
    }

    void packNamedConformers()
    {
        constexpr std::size_t longestName = 127;
        const std::size_t at = strwrd(properties_, "PROP:CONF:NAMEPREF=", WordEnd::Any);
        // Without the word nothing is written at all, whereas an empty name or NO leaves a '#'
        // line. Longer names are cut to 127 characters.
        if (at == notFound)
            return;
        const std::string name = valueAt(properties_, at).substr(0, longestName);
        if (name.empty() || name == "NO")
            script_ += "# Ignoring list results for properties conformation run\n";
        else
            appendf(script_, "PackResults %s\n", name.c_str());
    }

    void writeGraphics()
    {
        const GraphicsRequest& graphics = request_.graphics;
        const std::string options = graphics.options.value_or("");
        // Completed graphics are outdated once the job is rerun, so this has to come after the
        // calculation, which may still set rerun. Graphics are due if there is no status, if some
        // are pending, if the options ask for them again, or if they are outdated and the previous
        // status is not storedResults.
        const bool outdated = plan_.rerun && hasCompletedGraphics(graphics.status.value_or(""));
        plan_.graphRerun |= containsAny(options, {" RERUNGRAPH", " GRAPHRERUN"});
        const bool due = !graphics.status || hasPendingGraphics(*graphics.status) || plan_.graphRerun ||
                         (outdated && plan_.prevStatus != storedResults);
        if (!due)
            return;

        if (graphics.mode == GraphicsMode::UpdateOnly)
            writeEntry("UpdateGraphics\n");
        else
            writeGraphicsStep(outdated);
        plan_.graphicsWritten = true;
        if (containsAny(options, {" TESTGRAPH", " GRAPH:TEST"}))
            writeStep("RunProperty\n", lastStepLine_ + " RERUNPROP TESTPROPS=1");
    }

    void writeGraphicsStep(bool outdated)
    {
        const bool packed = request_.graphics.mode == GraphicsMode::Packed;
        if (packed)
            writeEntry("UnPackGraphics\n");
        // The graphics step gets the keywords as submitted, not the work line, from which the
        // planner has already taken words.
        writeStep("RunGraphics\n", ' ' + request_.job.keywords + (outdated ? " GRAPHRERUN" : ""));
        if (packed)
            writeEntry("PackGraphics\n");
    }

    const PlanRequest& request_;
    PlanState& plan_;
    std::string properties_;
    std::string lastStepLine_;
    TaskList tasks_;
    bool initialized_ = false;
    std::string script_;
};

} // namespace

std::string stepScript(const PlanRequest& request, PlanState& plan)
{
    return ScriptWriter(request, plan).write();
}

void deliverScript(std::string_view script, std::span<char> buffer)
{
    constexpr std::size_t spareBytes = 4;
    if (buffer.empty())
        return;
    std::size_t used = 0;
    // A script fits if it is at least 5 bytes shorter than the buffer: 95 characters go into 100
    // bytes, 96 do not. It is then cut after the last line break within the first 86, so that no
    // command is left in half, and the 13 characters of the overflow mark and the final zero fill
    // at most the remaining 14. A buffer of 13 bytes or less gets an empty text.
    if (script.size() + spareBytes < buffer.size()) {
        used = script.copy(buffer.data(), script.size());
    } else if (buffErrStr.size() < buffer.size()) {
        const std::string_view room = script.substr(0, buffer.size() - buffErrStr.size() - 1);
        used = room.copy(buffer.data(), room.rfind('\n') + 1);
        used += buffErrStr.copy(buffer.data() + used, buffErrStr.size());
    }
    buffer[used] = '\0';
}

} // namespace zq
