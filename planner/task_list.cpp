/*
 * Plans the ordered engine steps for a request and prints them as a list. TaskPlanner joins the
 * request's lines into one capitalized keyword string, gets the main job and its sub-jobs from
 * get_joblist, and adds follow-up, property and graphics steps to suit the main job's engine. The
 * phases of plan share chain_, wanted_ and tasks_ and depend on their order: steps already added
 * can make later ones necessary, and words that get a step of their own are taken out of the main
 * line before the chain is put in front.
 */
#include "planner/task_list.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/line_editing.hpp"
#include "planner/property_plan.hpp"

#include <initializer_list>
#include <utility>

namespace zq {
namespace {

/// Appends each word behind one blank, in capitals except between quotes.
void appendWords(std::string& joined, std::string_view line)
{
    char openQuote = '\0';
    char previous = ' ';
    for (const char c : line) {
        if (openQuote) {
            joined += c;
        } else if (!isSpace(c)) {
            if (isSpace(previous))
                joined += ' ';
            joined += toUpper(c);
        }
        // A quote behind a backslash neither opens nor closes a quotation, and only the kind that
        // opened it can close it. So opt name="a b" becomes OPT NAME="a b", its inner text
        // untouched.
        if (isQuote(c) && previous != '\\' && (!openQuote || c == openQuote))
            openQuote = openQuote ? '\0' : c;
        previous = c;
    }
}

// The result begins with a blank if it has words, and it ends with one, so a search for " OPT "
// also finds the first and the last word.
std::string joinedText(std::span<const std::string_view> lines)
{
    std::string joined;
    for (std::string_view line : lines)
        appendWords(joined, withoutContinuationMark(line));
    return joined + ' ';
}

std::string firstTwoWords(std::string_view text)
{
    std::string words;
    for (int count = 0; count < 2; ++count)
        if (const std::string_view word = takeWord(text); !word.empty())
            words.append(word).push_back(' ');
    return words;
}

bool asksForRerun(std::string_view keywords)
{
    return containsAny(keywords, {" RERUN", " EXECUTE=FORCE", " EXECUTE=RERUN"});
}

/// PM3 as a method, not as the value of a keyword.
bool namesPm3(std::string_view line)
{
    // "AM1 GUESS=PM3" gives false, but "PM3 GUESS=PM3" gives true, as one occurrence without "="
    // in front is enough.
    for (std::size_t at = line.find("PM3"); at != notFound; at = line.find("PM3", at + 1))
        if (at == 0 || line[at - 1] != '=')
            return true;
    return false;
}

class TaskPlanner {
public:
    explicit TaskPlanner(const TaskRequest& request)
        : request_(request), keywords_(joinedText(request.lines)), properties_(toUpper(request.newProperties))
    {
        // This has to come before get_joblist: a forced rerun may not rely on the earlier Hessian
        // or wave function, so the chain is planned as if neither existed.
        if (asksForRerun(keywords_)) {
            request_.rerun = request_.propStep = true;
            request_.setting.hessAvail = request_.setting.wfnUsable = false;
        }
        chain_ = get_joblist(keywords_, request_.setting);
    }

    TaskList plan() &&
    {
        tasks_.saveFiles = containsAny(keywords_, {" SAVEFILES ", " SAVEFILES="});
        tasks_.listing = firstTwoWords(keywords_);
        if (request_.propStep)
            wanted_ = planProperties(request_, mainEngine(), keywords_, properties_);
        if (request_.rerun)
            letMainJobComputeProperties();
        addSolventAndPathSteps();
        addSpectrumSteps();
        if (allowsProperties()) {
            if ((hasSteps() || request_.propStep) && !makesList())
                addPropertySteps();
            if (request_.graphicsStep)
                addFinalStep(Engine::Graphics, " | GRAPH");
        }
        // Comes last because the phases above still edit the main line inside chain_, and the
        // chain is copied into the steps here.
        if (request_.rerun)
            putChainFirst();
        return std::move(tasks_);
    }

private:
    // Relies on chain_ holding at least the main job, which is its first entry.
    Engine mainEngine() const { return chain_.front().engine; }
    std::string& mainLine() { return chain_.front().line; }
    std::string_view firstLine() const { return request_.lines.empty() ? "" : request_.lines.front(); }
    bool hasSteps() const { return request_.rerun || !tasks_.steps.empty(); }
    bool hasQChem() const { return usesQChem(request_.setting.backEnd); }

    bool makesList() const
    {
        return mainEngine() == Engine::ConformerList || mainEngine() == Engine::DynamicConstraints;
    }

    bool allowsProperties() const
    {
        return mainEngine() != Engine::Align &&
               !containsAny(keywords_, {" SKIPPROP", " EXECUTE=SKIPPROP", " NO_PROPARC"}) &&
               !(request_.rerun && containsAny(keywords_, {" INPUTONLY", " INPUT_ONLY"}));
    }

    /// The keywords for a step at the final geometry: no optimization, and of the follow-up work only `kept`.
    std::string followUpLine(std::string_view kept = {}) const
    {
        std::string line = keywords_;
        blankFirstOf(line, {" TSOPT ", " OPT "});
        // A caller must spell kept as it stands here, with the blank: "NMR" would equal no entry,
        // and the word would be blanked after all.
        for (std::string_view word : {" FREQ", " NMR", " IRC", " QMMMSOLVENT="})
            if (word != kept)
                blankFirstOf(line, {word});
        if (kept != " UVVIS")
            blankEvery(line, " UVVIS");
        return line;
    }

    void addCalculation(Engine engine, std::string line)
    {
        tasks_.steps.push_back({engine, std::move(line)});
        ++tasks_.archiveCount;
    }

    // The empty line stands for the request's own lines, which jobListText prints in its place.
    // Such a step does not count towards archiveCount.
    void addFinalStep(Engine engine, std::string_view listed)
    {
        tasks_.steps.push_back({engine, ""});
        tasks_.listing += listed;
    }

    void letMainJobComputeProperties()
    {
        // A DFT job gets DOPROPIN in any case, a semi-empirical one only if such properties are
        // wanted. The exchange clears the flag, so that addPropertySteps does not add a separate
        // step for them.
        if (mainEngine() == Engine::Dft ||
            (mainEngine() == Engine::SemiEmpirical && std::exchange(wanted_.semiEmpirical, false)))
            mainLine() += " DOPROPIN";
    }

    void addSolventAndPathSteps()
    {
        if (!hasSteps() || !hasQChem())
            return;
        // followUpLine blanks QMMMSOLVENT=, so the word extracted from the main line is put back
        // at the end of the new step.
        if (mainEngine() == Engine::AbInitio || mainEngine() == Engine::QChem)
            if (const std::string solvent = extractWord(mainLine(), "QMMMSOLVENT="); !solvent.empty())
                addCalculation(Engine::QmMm, followUpLine() + solvent);
        // The path moves from the main line to a step of its own, which goes without HESS=.
        if (blankFirstOf(mainLine(), {" IRC"})) {
            std::string line = followUpLine(" IRC");
            blankFirstOf(line, {" HESS="});
            addCalculation(Engine::Irc, std::move(line));
        }
    }

    void addSpectrumSteps()
    {
        const bool addsNmr = request_.propOnlyDiff.has(Spectrum::Nmr);
        // An ab initio job needs an NMR step when anything runs or when NMR is the addition; a
        // QChem job only when NMR is the addition and nothing else runs.
        const bool needsNmrStep = mainEngine() == Engine::AbInitio
                                      ? hasSteps() || addsNmr
                                      : mainEngine() == Engine::QChem && !hasSteps() && addsNmr;
        if (needsNmrStep && contains(mainLine(), " NMR"))
            addCalculation(Engine::QChem, followUpLine(" NMR"));

        if ((hasSteps() || request_.propOnlyDiff.has(Spectrum::UvVis)) && hasQChem() &&
            contains(firstLine(), " UVVIS")) {
            // The main line loses the word, which leaves the spectrum to the step added below.
            blankFirstOf(mainLine(), {" UVVIS"});
            blankEvery(mainLine(), " UVVIS:");
            addCalculation(Engine::QChem, followUpLine(" UVVIS"));
        }
    }

    void addPropertySteps()
    {
        if (!wanted_.quantumSolvent.empty() && mainEngine() != Engine::Mechanics && hasQChem())
            addCalculation(Engine::QChem, followUpLine() + ' ' + wanted_.quantumSolvent);
        // On a rerun the DFT main line already carries DOPROPIN, so this step is for a calculation
        // that is not repeated.
        if (mainEngine() == Engine::Dft && !hasSteps() &&
            containsAny(properties_,
                        {"ELCHARGE", "PRINTMO", "CHELPGRID", "CHELPXTND", "BONDORDER", "DIPOLE", "MULPOP"}))
            tasks_.steps.push_back({Engine::DftProperties, ""});
        if (wanted_.mechanics && mainEngine() != Engine::Mechanics)
            addCalculation(Engine::MechanicsProperties, " SOPT MMFF94 ONLYPROPIN");
        if (wanted_.semiEmpirical) {
            const bool pm3 = mainEngine() == Engine::SemiEmpirical && namesPm3(firstLine());
            addCalculation(Engine::SemiEmpiricalProperties, pm3 ? " PM3 ONLYPROPIN" : " AM1 ONLYPROPIN");
        }
        addRepruningStep();
        if (wanted_.qsar)
            addCalculation(Engine::Qsar, keywords_);
        if (wanted_.t1)
            addCalculation(Engine::ExtraProperties, " SCONFANAL MMFF  DOPROP_T1");
        addFinalStep(Engine::Properties, " | PROP");
    }

    void addRepruningStep()
    {
        const std::size_t at = properties_.find("REPRUNECONFS");
        if (at == notFound)
            return;
        std::string_view rest = std::string_view(properties_).substr(at);
        const char* separator = mainLine().ends_with(' ') ? "" : " ";
        // Repeats the main line as the earlier phases left it, with just the REPRUNECONFS token of
        // the new properties behind it.
        addCalculation(Engine::ConformerProperties, mainLine() + separator + takeKeyToken(rest)->text);
    }

    void putChainFirst()
    {
        // The main job stands first in chain_, so the reversed order runs each sub-job ahead of
        // the job it serves.
        tasks_.steps.insert(tasks_.steps.begin(), chain_.rbegin(), chain_.rend());
        tasks_.chainCount = static_cast<int>(chain_.size());
        tasks_.archiveCount += tasks_.chainCount;
    }

    TaskRequest request_;
    std::string keywords_;
    std::string properties_;
    std::vector<JobStep> chain_; ///< also when it is not run: the main job decides what follows
    PropertyPlan wanted_;
    TaskList tasks_;
};

} // namespace

TaskList planTasks(const TaskRequest& request)
{
    return TaskPlanner(request).plan();
}

std::string jobListText(const TaskList& tasks, std::span<const std::string_view> lines)
{
    std::string text;
    for (const auto& [engine, line] : tasks.steps) {
        // With neither a line of its own nor request lines, a step shows its label and no
        // keywords.
        const bool asGiven = line.empty() && !lines.empty();
        appendf(text, "<%6s> %s\n", engineInfo(engine).shortName,
                onOneLine(asGiven ? lines.front() : line).c_str());
        if (asGiven)
            for (std::string_view further : lines.subspan(1))
                appendf(text, " %6s  %s\n", "......", onOneLine(further).c_str());
    }
    return text;
}

} // namespace zq
