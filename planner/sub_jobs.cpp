/*
 * Decides from a job's keyword lines which sub-job has to run before it, and writes that sub-job's
 * keyword line. analyzeJob wraps the lines in a JobText, chooses the engine and lets needsOf
 * gather a prestep, a Hessian and guess keywords; a guess outranks the other two. The line
 * builders combine those needs with words carried over from the job itself. No state is kept
 * between calls: the result is a keyword line again, so a deeper sub-job is found by analyzing
 * that line in turn.
 */
#include "planner/sub_jobs.hpp"

#include "planner/engine_choice.hpp"
#include "planner/line_editing.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace zq {
namespace {

enum class Theory { Mechanics, Zuz, SemiEmpirical, Quantum };

/// A method for which a sub-job has keywords of its own.
struct NamedMethod {
    std::string_view name;
    Theory theory;
    std::string_view keywords;
    std::string_view heavyAtomKeywords = {};
};

constexpr std::string_view mmffKeywords = " MMFF94 EXTEND #NO_PROPARC NO_NEG_HESS POSTSOLVENT=NONE";

// The keywords start with a blank because they are appended to other words as they stand. A row
// may borrow another method's keywords: RM1 runs as AM1. A method without a row is passed on under
// its own name.
constexpr NamedMethod namedMethods[] = {
    {"MERCK", Theory::Mechanics, mmffKeywords},
    {"MMFF", Theory::Mechanics, mmffKeywords},
    {"SYBYL", Theory::Mechanics, " SYBYL NO_PROPARC"},
    {"MM2", Theory::Zuz, " SYBYL MM2"},
    {"MM3", Theory::Zuz, " SYBYL MM3"},
    {"MNDO", Theory::SemiEmpirical, " MNDO DFUNCTION"},
    {"AM1", Theory::SemiEmpirical, " AM1"},
    {"RM1", Theory::SemiEmpirical, " AM1"},
    {"PM3", Theory::SemiEmpirical, " PM3 DFUNCTION", " PM3 DFUNCTION LN2GD=15 IGNORE_WARN"},
};

const NamedMethod* namedMethod(std::string_view name)
{
    const auto* row = std::ranges::find(namedMethods, name, &NamedMethod::name);
    return row == std::end(namedMethods) ? nullptr : row;
}

struct PrestepJob {
    std::string method;
    std::string extraKeywords;
    bool findsBest = false;

    Theory theory() const
    {
        // The table is asked first, as it is the only source of Theory::Zuz.
        if (const NamedMethod* named = namedMethod(method))
            return named->theory;
        if (methodClassOf(method) == MethodClass::SemiEmpirical)
            return Theory::SemiEmpirical;
        return methodClassOf(method) == MethodClass::Mechanics ? Theory::Mechanics : Theory::Quantum;
    }
};

struct HessianJob {
    std::string keywords; ///< the method first

    const NamedMethod* named() const { return namedMethod(leadingWord(keywords)); }
    Theory theory() const { return named() ? named()->theory : Theory::Quantum; }
};

struct Needs {
    std::optional<PrestepJob> prestep;
    std::optional<HessianJob> hessian;
    std::string guessKeywords; ///< empty when no guess job is needed
};

// Without an "=" the whole word comes back, because npos + 1 wraps to 0.
std::string_view valueOf(std::string_view word)
{
    return word.substr(word.find('=') + 1);
}

std::string commasAsBlanks(std::string_view list)
{
    std::string words(list);
    std::ranges::replace(words, ',', ' ');
    return words;
}

/// Cuts at the commas outside parentheses. Parentheses that open a later part only group it, and the first
/// "~" of a part stands for "=": HF,(PREOPT~AM1,PARTIAL) gives HF and PREOPT=AM1,PARTIAL.
std::vector<std::string> prestepParts(std::string_view value)
{
    // Starts with one empty part, so prestepOf may read parts[0] even when the value is empty.
    std::vector<std::string> parts(1);
    int depth = 0;
    bool grouping = false;
    bool assigned = false;
    for (const char c : value) {
        if (c == ',' && depth == 0) {
            parts.emplace_back();
            assigned = false;
        } else if (c == '(' && ++depth == 1 && parts.size() > 1 && parts.back().empty()) {
            // The parenthesis is dropped, and the depth raised in the condition keeps the commas
            // inside from cutting. In the first part, or behind other text, a parenthesis is
            // copied.
            grouping = true;
        } else if (c == ')' && depth > 0 && --depth == 0 && grouping) {
            grouping = false;
        } else if (c == '~' && depth < 2 && !std::exchange(assigned, true)) {
            // A later or deeper "~" is copied, so that a nested prestep can be split when its own
            // line is analyzed: HF,(PREOPT~AM1,(PREOPT~PM3)) gives HF and PREOPT=AM1,(PREOPT~PM3).
            parts.back() += '=';
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::optional<PrestepJob> prestepOf(const JobText& job)
{
    const std::string_view preOpt = wordBeginning(job.text(), "PREOPT=");
    // PREOPT= wins over FINDBEST=; prestepOrHessianLine then hands the FINDBEST word down to the
    // prestep's line.
    const std::string_view word = preOpt.empty() ? wordBeginning(job.text(), "FINDBEST=") : preOpt;
    if (word.empty())
        return std::nullopt;
    const std::vector<std::string> parts = prestepParts(valueOf(word));
    PrestepJob prestep{parts[0] == "*" ? std::string(job.method()) : parts[0], "", preOpt.empty()};
    for (std::size_t i = 1; i < parts.size(); ++i)
        prestep.extraKeywords += (i > 1 ? " " : "") + parts[i];
    return prestep;
}

// A recipe aims at a minimum unless GX= says otherwise, and GX= is looked at before OPT and TSOPT:
// G3 with GX=FIXED and OPT has no goal.
GeometryGoal goalOf(const JobText& job)
{
    const bool recipe = job.hasAny({"G2", "G3", "G3(MP2*", "T1"});
    if (recipe && job.has("GX=TRANS"))
        return GeometryGoal::TransitionState;
    if (recipe && job.has("GX=FIXED"))
        return GeometryGoal::None;
    if (job.has("OPT"))
        return GeometryGoal::Minimum;
    if (job.has("TSOPT"))
        return GeometryGoal::TransitionState;
    return recipe ? GeometryGoal::Minimum : GeometryGoal::None;
}

int printLevelOf(const JobText& job)
{
    if (job.hasAny({"PRINTLEV=1", "PRINTLEV=NORMAL"}))
        return 1;
    if (job.hasAny({"PRINTLEV=2", "PRINTLEV=VERBOSE"}))
        return 2;
    if (job.hasAny({"PRINTLEV=3", "PRINTLEV=DEBUG"}))
        return 3;
    return job.has("PRINTLEV=") && !job.has("PRINTLEV=0") ? 4 : 0;
}

// An explicit HESS= is followed even when needsNone is set; that flag stops only the defaults, PM3
// for a transition state and MMFF for a minimum. HESS=CURR falls through to these defaults, and a
// job whose own engine is already of the default's kind gets none.
std::optional<HessianJob> hessianOf(const JobText& job, Engine engine, bool needsNone)
{
    if (const std::string_view word = job.find("HESS="); !word.empty() && !word.starts_with("HESS=CURR")) {
        constexpr std::string_view withoutJob[] = {"UNIT", "READ", "ARCH", "REST"};
        if (isListed(valueOf(word).substr(0, 4), withoutJob))
            return std::nullopt;
        return HessianJob{commasAsBlanks(valueOf(word))};
    }
    const GeometryGoal goal = needsNone ? GeometryGoal::None : goalOf(job);
    if (goal == GeometryGoal::TransitionState && engine != Engine::SemiEmpirical)
        return HessianJob{"PM3"};
    if (goal == GeometryGoal::Minimum && engine != Engine::Mechanics)
        return HessianJob{"MMFF"};
    return std::nullopt;
}

/// The keywords of the job that GUESS=`value` asks for; empty for a guess that the engine makes itself.
std::string guessKeywordsOf(std::string_view value)
{
    constexpr std::string_view builtIn[] = {"CORE", "HUCKEL", "READ", "SAD", "GWH"};
    const std::string_view guess = takeUntil(value, ',');
    const std::string further = value.empty() ? "" : ' ' + commasAsBlanks(value);
    if (isListed(guess, builtIn))
        return "";
    if (guess == "SE" || guess == "PM3")
        return " PM3 DFUNCTION GUESSONLY" + further;
    if (guess == "AM1" || guess == "RM1")
        return " AM1" + further;
    if (guess == "MNDO")
        return " MNDO" + further;
    // Any other method becomes a full job that itself starts from PM3: GUESS=HF gives " HF
    // GUESS=PM3". Analyzing that line can yield the PM3 guess, whose keywords name no further
    // guess.
    return ' ' + std::string(guess) + " GUESS=PM3" + further;
}

bool leavesWaveFunction(const auto& subJob)
{
    return subJob && (subJob->theory() == Theory::SemiEmpirical || subJob->theory() == Theory::Quantum);
}

Needs needsOf(const JobText& job, Engine engine, bool guessAllowed, const JobSetting& setting)
{
    Needs needs;
    needs.prestep = prestepOf(job);
    needs.hessian = hessianOf(job, engine, needs.prestep || setting.hessAvail);
    if (guessAllowed) {
        const bool readsWaveFunction =
            setting.wfnUsable || leavesWaveFunction(needs.prestep) || leavesWaveFunction(needs.hessian);
        // An explicit GUESS= is followed even if a wave function is there to read; the default
        // guess is only for an ab initio job that has none coming.
        if (job.has("GUESS="))
            needs.guessKeywords = guessKeywordsOf(valueOf(job.find("GUESS=")));
        else if (engine == Engine::AbInitio && !readsWaveFunction)
            needs.guessKeywords = guessKeywordsOf("SE");
    }
    // The Hessian serves a geometry search or a path, so a job with neither drops it even when
    // HESS= names one.
    if (goalOf(job) == GeometryGoal::None && !job.has("IRC"))
        needs.hessian.reset();
    return needs;
}

/// The job's own `word`, handed on behind a blank.
std::string carried(const JobText& job, std::string_view word)
{
    return job.has(word) ? ' ' + std::string(job.find(word)) : "";
}

std::string geometryKeywords(const JobText& job)
{
    return carried(job, "NOSYMTRY") + carried(job, "CONSTRAIN") + carried(job, "PARTIAL");
}

std::string outputKeywords(const JobText& job)
{
    const std::string saveFiles = contains(job.text(), "SAVEFILES") ? " SAVEFILES" : "";
    // A sub-job prints at level 1 at most, however high the job's own level is.
    return saveFiles + (printLevelOf(job) < 1 ? " PRINTLEV=0" : " PRINTLEV=1" + carried(job, "PRINTCOORDS"));
}

std::string guessLine(const JobText& job, const std::string& guessKeywords)
{
    return "  SOPT" + guessKeywords + geometryKeywords(job) + carried(job, "MAXCYCLE=") + outputKeywords(job);
}

/// The Hessian's method comes first when there are both; the prestep then follows as its sub-job.
std::string methodKeywords(const Needs& needs, bool heavyAtoms)
{
    // At least one of prestep and hessian must be set: without a Hessian the prestep is read
    // unchecked.
    const auto& [prestep, hessian, guess] = needs;
    const std::string search = prestep && prestep->findsBest ? " SCONFANAL" : "";
    if (const NamedMethod* named = hessian ? hessian->named() : namedMethod(prestep->method)) {
        const bool heavy = heavyAtoms && !named->heavyAtomKeywords.empty();
        return search + std::string(heavy ? named->heavyAtomKeywords : named->keywords);
    }
    if (hessian)
        return hessian->keywords + search;
    const bool frequencies = prestep->theory() == Theory::Mechanics &&
                             (prestep->extraKeywords.empty() || contains(prestep->extraKeywords, "FREQ"));
    return prestep->method + (frequencies ? " FREQ " : "") + search;
}

std::string taskKeywords(const Needs& needs, GeometryGoal goal)
{
    const auto& [prestep, hessian, guess] = needs;
    if (!prestep)
        return hessian->theory() == Theory::Mechanics ? " FREQ SECOND" : " FREQ";
    // Two methods need two jobs: PREOPT=MMFF with HESS=PM3 makes a PM3 frequency job that carries
    // PREOPT=MMFF, and the prestep comes out when that line is analyzed. With equal methods one
    // job does both: PREOPT=PM3 with HESS=PM3 gives " FREQ OPT" for a minimum.
    if (hessian && hessian->keywords != prestep->method)
        return " FREQ PREOPT=" + prestep->method;

    std::string words = hessian ? " FREQ" : "";
    if (goal == GeometryGoal::TransitionState)
        words += " TSOPT";
    else if (!prestep->extraKeywords.starts_with("SOPT"))
        words += " OPT";
    if (!hessian && prestep->theory() == Theory::Mechanics)
        words += " FREQ";
    return words;
}

std::string prestepOrHessianLine(const JobText& job, const Needs& needs, GeometryGoal goal, bool heavyAtoms)
{
    const auto& [prestep, hessian, guess] = needs;
    std::string line = ' ' + methodKeywords(needs, heavyAtoms) + geometryKeywords(job);
    if (prestep)
        line += carried(job, job.has("OPTCYCL*") ? "OPTCYCL*" : "GEOMETRYCYCL*");
    if ((hessian ? hessian->theory() : prestep->theory()) != Theory::Mechanics)
        line += carried(job, "MAXCYCLE=");
    line += taskKeywords(needs, goal);
    // A prestep that is itself the conformer search must not get this word, or its line would ask
    // for the same search again.
    if (prestep && !prestep->findsBest)
        line += carried(job, "FINDBEST*");
    line += outputKeywords(job);
    if (prestep && !hessian)
        line += ' ' + prestep->extraKeywords;
    return line;
}

} // namespace

JobAnalysis analyzeJob(std::span<const std::string_view> lines, SubJobScope mode, const JobSetting& setting)
{
    const JobText job(lines);
    const EngineChoice choice = chooseEngine(job, setting.backEnd);
    const GeometryGoal ownGoal = goalOf(job);

    JobAnalysis analysis;
    analysis.engine = choice.engine;
    analysis.backEnd = choice.backEnd;
    // A Hessian job's line names no optimization, so a prestep below it needs the goal of the job
    // it serves to choose between TSOPT and OPT.
    analysis.goal = ownGoal == GeometryGoal::None ? setting.goal : ownGoal;
    analysis.printLevel = printLevelOf(job);
    if (mode == SubJobScope::None || !choice.allowsSubJobs || job.has("RESTART"))
        return analysis;

    // NoGuess leaves the guess keywords empty, so a prestep or Hessian that a guess would outrank
    // is reported instead.
    const Needs needs =
        needsOf(job, choice.engine, choice.allowsGuess && mode != SubJobScope::NoGuess, setting);
    if (!needs.guessKeywords.empty()) {
        analysis.subJob = SubJobPurpose::Guess;
        analysis.subJobLine = guessLine(job, needs.guessKeywords);
    } else if (needs.prestep || needs.hessian) {
        analysis.subJob = SubJobPurpose::PrestepOrHessian;
        analysis.subJobLine = prestepOrHessianLine(job, needs, analysis.goal, setting.heavyAtoms);
    }
    return analysis;
}

} // namespace zq
