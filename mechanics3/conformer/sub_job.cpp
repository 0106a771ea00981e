/*
 * Runs the back-end driver on a molecule directory and decides whether its answer can be used.
 * submitMol first marks the molecule's energy as failed, then runs the driver, and for the kinds
 * that bring back a geometry readResult loads the archive and replaces that mark. The keyword line
 * and the scratch path are built from the molecule's own settings.
 */
#include "mechanics3/conformer/sub_job.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"

#include <zqmin/archive.h>
#include <zqmin/sub_jobs.h>

#include <cmath>

namespace zq {
namespace {

bool readResult(MmMolecule& m, const std::string& directory)
{
    // The Hessian is requested only if the molecule already has room for it: three atoms need (3 *
    // 3)^2 = 81 numbers.
    double* const hessian = m.hessian.size() == square(3 * m.xyz.size()) ? m.hessian.data() : nullptr;
    double energy = failedEnergy;
    const int status = getArchCoords(pathIn(directory, "ARCHIVE").c_str(), m.natoms(), flat(m.xyz).data(),
                                     m.atomicNumbers.data(), 0, &energy, hessian);
    // The negated less-than also rejects a NaN energy, for which the comparison is false.
    if (status != 0 || !(std::abs(energy) < failedEnergy))
        return false;
    m.finalEnergy = square(energy) <= 1e-30 ? storedZeroEnergy : energy;
    return true;
}

} // namespace

std::string setSubKeys(const MmMolecule& m)
{
    std::string line = m.jobOpts.qmMethod.empty() ? m.ffDisplayName : m.jobOpts.qmMethod;
    line += m.runFlags.has(RunFlag::Optimize) ? "  OPT" : " SOPT";
    if (m.runFlags.has(RunFlag::Frozen))
        line += " PARTIAL";
    if (m.runFlags.has(RunFlag::Constrain))
        line += " CONSTRAIN";
    if (!m.subJobKeys.empty())
        line += ' ' + m.subJobKeys;
    return line;
}

std::string scratchDirectory(const MmMolecule& m, int workerNumber)
{
    std::string path = jobFileOf(m, "BASE") + "ko_conf_scratch";
    if (workerNumber > 0)
        appendf(path, ".%d", workerNumber);
    return path;
}

int submitMol(MmMolecule& m, const std::string& directory, SubJobKind kind)
{
    // Set before the driver runs, so Properties and Final, which read nothing back, leave the
    // failed energy even at status 0.
    m.finalEnergy = failedEnergy;
    const int status = ExecSubmit(directory.c_str(), static_cast<int>(kind), m.threadText.c_str());
    // After any other failure the archive is still the one that the sub-job was started with.
    const bool hasResult = status == 0 || status == SUB_JOB_NOT_CONVERGED;
    const bool wantsResult = kind == SubJobKind::Candidate || kind == SubJobKind::PostJob;
    // An unconverged sub-job whose archive can be read still answers SUB_JOB_NOT_CONVERGED, but
    // with the energy filled in.
    return hasResult && wantsResult && !readResult(m, directory) ? SUB_JOB_LEFT_NO_RESULT : status;
}

void dumpSubOutput(const std::string& directory, int status)
{
    ZQ_printf("    Begin sub-job output\n");
    ZQ_printf("    --------------------------- (%d)\n\n", status);
    if (const auto output = readWholeFile(pathIn(directory, "OUT")))
        printText(*output);
    else
        ZQ_printf("  ...No error text returned\n\n");
    ZQ_printf("    --------------------------- (%x)\n\n", static_cast<unsigned>(status));
}

} // namespace zq
