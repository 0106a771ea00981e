/*
 * Computes one step of a profile as a minimization, either by calling the mechanics routine on the
 * molecule directly or by writing a job directory and submitting it. The recipe picks the route,
 * and do1Step treats the resulting status the same way for both. Worker threads enter through
 * doThread, which unpacks an order, runs do1Step on the molecule of its slot and hands the status
 * to the loop. Apart from the job's directories, a step works on the molecule it is given, so
 * steps that run side by side need a molecule each.
 */
#include "mechanics3/conformer/profile_step.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"

#include <zqmin/conformers.h>
#include <zqmin/job_files.h>
#include <zqmin/par_loop.h>
#include <zqmin/sub_jobs.h>

#include <span>

namespace zq {
namespace {

/// A step's minimum must not depend on the step that it started from, which with workers is whichever
/// had come in.
int runInProcess(MmMolecule& m)
{
    // The keyword goes to an optimizing job that does not carry the constraint flag yet.
    if (m.runFlags.has(RunFlag::Optimize) && !m.runFlags.has(RunFlag::Constrain))
        applyOwnKeywords(m, "CONSTRAIN");
    const SavedValue polished(m.jobOpts.polishMinimum, true);
    return doMech(&m, 0, nullptr);
}

std::string withoutPassingWords(const StepRecipe& recipe)
{
    std::string keywords = recipe.keywords;
    // Blanks of equal length overwrite the word, so the rest of the line keeps its columns: with
    // FOO to blank, "A FOO B" keeps its seven characters. The search includes the blank in front,
    // which stays.
    for (const std::string& word : recipe.wordsToBlank)
        if (const std::size_t blank = keywords.find(' ' + word); blank != std::string::npos)
            keywords.replace(blank + 1, word.size(), word.size(), ' ');
    return keywords;
}

/// An archive without a Hessian reads as a diagonal matrix, which must not pass for a result.
bool isPlaceholder(std::span<const double> hessian, std::size_t dimension)
{
    // Diagonal elements lie dimension + 1 apart, for a dimension of 6 at 0, 7, 14 and so on up to
    // 35. One nonzero element elsewhere proves a real Hessian; an empty one counts as a
    // placeholder.
    for (std::size_t i = 0; i < hessian.size(); ++i)
        if (i % (dimension + 1) != 0 && hessian[i] != 0)
            return false;
    return true;
}

int runAsSubJob(MmMolecule& m, const std::string& directory, const StepRecipe& recipe)
{
    const double* hessian = m.hessian.empty() ? nullptr : m.hessian.data();
    if (!writeMoleculeDirectory(m, directory, {.keywordLine = recipe.keywords, .hessian = hessian}))
        return SUB_JOB_FAILED;

    // The directory must be written first: the pointer taken above may dangle once the vector
    // grows to its full 3N by 3N size.
    m.hessian.resize(square(3 * m.xyz.size()));
    const int status = submitMol(m, directory, SubJobKind::Candidate);
    if (isPlaceholder(m.hessian, 3 * m.xyz.size()))
        m.hessian.clear();

    // Done after the job has run, since the job itself still needs the words.
    if (!recipe.wordsToBlank.empty())
        writeMolInputFile(&m, directory.c_str(), nullptr, withoutPassingWords(recipe).c_str(), 0);
    return status;
}

} // namespace

std::string profileBaseDirectory(const MmMolecule& m)
{
    const std::string base = jobFileOf(m, "BASE");
    return base.empty() || base == "./" ? workingDirectory() : base;
}

std::string stepDirectory(const MmMolecule& m, int step)
{
    return strprintf("%s/Profile.%d", profileBaseDirectory(m).c_str(), step + 1);
}

int do1Step(MmMolecule& m, int step, const StepRecipe& recipe)
{
    const SavedValue jobKind(m.jobKind, JobKind::Minimize);
    const std::vector<Vec3> start = m.xyz;
    const int status = recipe.inProcess ? runInProcess(m) : runAsSubJob(m, stepDirectory(m, step), recipe);
    // A step that ran out of cycles keeps the geometry and energy it reached; other nonzero codes
    // mark the point as failed.
    if (status != 0 && status != SUB_JOB_NOT_CONVERGED) {
        m.finalEnergy = failedEnergy;
        if (start.size() == m.xyz.size())
            m.xyz = start;
    }
    return status;
}

void* doThread(void* stepOrder)
{
    // The order is copied out whole, so the rest of the function no longer reads the caller's
    // object.
    const auto [loop, slot, step, recipe] = *static_cast<const StepOrder*>(stepOrder);
    MmMolecule& worker = *loop->workers[slot];
    if (worker.printLevel >= 2)
        ZQ_printf("\n\n-----------------\nDEBUG: inside doThread %d iter=%d print=%d\n", slot, step,
                  worker.printLevel);
    // The step runs while the arguments are evaluated, so the slot is not reported as finished
    // before its molecule is done with.
    finishParThread(loop, slot, guardedOr(code(Status::OutOfMemory), [&, step = step, recipe = recipe] {
                        return do1Step(worker, step, *recipe);
                    }));
    return nullptr;
}

} // namespace zq
