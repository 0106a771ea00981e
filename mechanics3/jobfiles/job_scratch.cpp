#include "mechanics3/jobfiles/job_scratch.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/par_loop.h>
#include <zqmin/sub_jobs.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

namespace zq {
namespace {

std::string temporaryRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

/// A directory that this process may make entries in, as far as can be told before trying.
bool canMakeDirectoryIn(const std::string& root)
{
    return access(root.c_str(), W_OK | X_OK) == 0;
}

std::string unmadeDirectoryMessage()
{
    return strprintf("ERROR: Unable to make a scratch directory in '%s' \"%s\"\n", temporaryRoot().c_str(),
                     lastSystemError().c_str());
}

std::span<MmMolecule* const> workersOf(const MmMolecule& m)
{
    const ParLoopInfo* loop = m.parLoop;
    if (!loop || !loop->workers || loop->slotCount < 1)
        return {};
    return {loop->workers, static_cast<std::size_t>(loop->slotCount)};
}

} // namespace

bool isJobProgram()
{
    return ZQ_BE_win32ID >= 1;
}

bool hasJobDirectory(const MmMolecule& m)
{
    // The deferral is asked first: the directory of a deferred context is set under its lock.
    return m.fileNameContext &&
           (isDeferredJobDirectory(m.fileNameContext) || !textOf(m.fileNameContext->jobDirectory).empty());
}

std::string jobFileOf(const MmMolecule& m, std::string_view descriptor)
{
    return pathOf(descriptor, m.fileNameContext);
}

void showAnalysis(const MmMolecule& m, const std::string& text)
{
    updateInuseAnalysis(jobFileOf(m, "BASE").c_str(), text.c_str());
}

JobScratch::JobScratch(MmMolecule& m) : m_(m)
{
    if (isJobProgram() || hasJobDirectory(m))
        return;
    if (!canMakeDirectoryIn(temporaryRoot())) {
        ZQ_printf("%s", unmadeDirectoryMessage().c_str());
        ready_ = false;
        return;
    }
    if (m.fileNameContext)
        context_ = *m.fileNameContext;
    context_.jobDirectory = nullptr;
    deferJobDirectory(context_, [this] { return makeDirectory(); });

    given_.emplace_back(&m, m.fileNameContext);
    for (MmMolecule* worker : workersOf(m))
        if (worker && worker != &m)
            given_.emplace_back(worker, worker->fileNameContext);
    for (const auto& [molecule, given] : given_)
        molecule->fileNameContext = &context_;
}

/// The files of a job whose directory could not be made after all go to one that is not there, rather than
/// into the working directory.
std::string JobScratch::makeDirectory()
{
    std::string pattern = temporaryRoot() + "/zqmin-job-XXXXXX";
    const std::string unmade = pattern + "/";
    if (!mkdtemp(pattern.data())) {
        unmadeDirectory_ = unmade;
        context_.jobDirectory = unmadeDirectory_.c_str();
        return unmadeDirectoryMessage();
    }
    directory_ = pattern + "/";
    context_.jobDirectory = directory_.c_str();
    return {};
}

JobScratch::~JobScratch()
{
    if (given_.empty())
        return;
    endJobDirectoryDeferral(context_);
    for (const auto& [molecule, given] : given_)
        molecule->fileNameContext = given;
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

} // namespace zq
