/*
 * Builds the chain of steps by analysing a job, appending the sub-job it asks for and repeating
 * until none is needed. current says which step is analysed next and mode which sub-jobs it may
 * still ask for; the goal carries over from each analysis, the back end from the main job alone.
 */
#include "planner/job_chain.hpp"

#include "planner/line_editing.hpp"

#include <optional>
#include <utility>

namespace zq {
namespace {

constexpr std::size_t longestChain = 16;

JobAnalysis analyzeLine(std::string_view line, SubJobScope mode, const JobSetting& setting)
{
    return analyzeJob({&line, 1}, mode, setting);
}

Engine guessEngine(std::string_view line, const JobSetting& setting)
{
    const Engine engine = analyzeLine(line, SubJobScope::None, setting).engine;
    return engine == Engine::SemiEmpirical ? Engine::SemiEmpiricalGuess : engine;
}

} // namespace

std::vector<JobStep> get_joblist(std::string_view text, JobSetting setting)
{
    // A prestep moves the atoms away from where the old wave function holds.
    if (!wordBeginning(text, "PREOPT=").empty() || !wordBeginning(text, "FINDBEST=").empty())
        setting.wfnUsable = false;

    std::vector<JobStep> chain{{Engine::None, std::string(text)}};
    std::size_t current = 0;
    std::optional<std::size_t> guessedFor; // set while the current job is a guess with needs of its own
    SubJobScope mode = SubJobScope::All;
    while (true) {
        JobAnalysis job = analyzeLine(chain[current].line, mode, setting);
        chain[current].engine = job.engine;
        setting.goal = job.goal;
        if (current == 0)
            setting.backEnd = job.backEnd;
        // The limit counts the main job, so at most 15 sub-jobs are kept.
        if (job.subJob == SubJobPurpose::None || chain.size() == longestChain)
            return chain;

        const bool isGuess = job.subJob == SubJobPurpose::Guess;
        const Engine engine = isGuess ? guessEngine(job.subJobLine, setting) : Engine::None;
        chain.push_back({engine, std::move(job.subJobLine)});
        if (isGuess && engine != Engine::AbInitio) {
            // The guess needs no analysis of its own, so the search returns to the job it serves.
            // If job 0 has an ab initio guess 1, which itself takes a semi-empirical guess 2,
            // guessedFor holds 0 and step 0 is analysed again, now without asking for a guess.
            current = std::exchange(guessedFor, std::nullopt).value_or(current);
            mode = SubJobScope::NoGuess;
        } else {
            guessedFor = isGuess ? std::optional(current) : std::nullopt;
            current = chain.size() - 1;
            mode = SubJobScope::All;
        }
    }
}

} // namespace zq
