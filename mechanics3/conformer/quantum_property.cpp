// The quantum-chemistry property step of a mechanics job. Whatever becomes of it, the mechanics results
// stand.

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/conformer/dispatch.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "planner/keyword_line.hpp"

#include <zqmin/sub_jobs.h>

#include <string>
#include <vector>

namespace zq {
namespace {

/// Empty if the T1 recipe can treat the molecule.
std::string whyNotT1(const MmMolecule& m)
{
    using namespace element;
    if (m.charge != 0)
        return "Charge systems not parameterized for T1";
    if (m.multiplicity != 1)
        return "T1 only implemented for singlet systems";
    // The first element outside the parameterized set decides the message; the rest are not looked
    // at.
    for (const int atomicNumber : m.atomicNumbers)
        if (!isOneOf(atomicNumber, H, C, N, O, F, Si, S, Cl, Br))
            return strprintf("Atom '%s' not implemented in T1", elementSymbol(atomicNumber));
    return {};
}

// The default stands for a job that could not even be set up, so an early return of {} reads as a
// failure.
struct Outcome {
    int status = SUB_JOB_FAILED;
    double energy = 0;
};

// Runs the job on the molecule itself and lets the saved values put the mechanics energy,
// coordinates and Hessian back on return. What the job computed leaves through the Outcome and the
// files in its directory.
Outcome runPropertyJob(MmMolecule& m, const std::string& directory, const std::string& line, bool isT1)
{
    m.propInText.clear();
    if (!writeMoleculeDirectory(m, directory, {.keywordLine = line}))
        return {};
    copyFile(jobFileOf(m, "PREVARC").c_str(), pathIn(directory, "ARCHIVE").c_str());

    const SavedValue energy(m.finalEnergy);
    const SavedValue xyz(m.xyz);
    // The Hessian is also emptied for the duration of the job, whereas the energy and coordinates
    // start from their present values.
    const SavedValue hessian(m.hessian, {});
    showAnalysis(m, isT1 ? "T1 HOF Job" : "QM Properties Job");
    const int status = submitMol(m, directory, SubJobKind::Candidate);
    // The energy is copied into the result before the saved values are destroyed, so the caller
    // gets the job's energy while the molecule gets its old one back.
    return {status, m.finalEnergy};
}

// Opens the job's own log for appending, so that what the mechanics part wrote stays in front.
// Without output from the sub-job the log is not touched.
void appendVerboseOutput(const MmMolecule& m, const std::string& directory, const std::string& line)
{
    const auto output = readWholeFile(pathIn(directory, "VOUT"));
    if (!output)
        return;
    File log(jobFileOf(m, "VOUT"), "a");
    log.print("\n-------------------------------------------------\n");
    log.print("--- Output for property job: %s\n", line.c_str());
    log.print("-------------------------------------------------\n");
    log.write(*output);
}

/// Under names that do not collide with those of a later quantum step.
void copyTimings(const PropDict& from, PropDict& to)
{
    constexpr struct {
        const char *source, *target;
        PropClass propClass;
        int count;
    } timings[] = {
        {"QC0_TIME", "QC10_TIME", PropClass::Array, 2},
        {"QC1_TIME", "QC11_TIME", PropClass::Array, 2},
        {"QC2_TIME", "QC12_TIME", PropClass::Array, 2},
        {"QC3_TIME", "QC13_TIME", PropClass::Array, 2},
        {"SCF0_TIME", "SCF10_TIME", PropClass::Array, 2},
        {"CDMAN_WTIME", "CDMAN10_WTIME", PropClass::Scalar, 2},
        {"QC_OPTCYCLES", "QC10_OPTCYCLES", PropClass::Scalar, 1},
    };
    for (const auto& [source, target, propClass, count] : timings) {
        const auto given = propertyValues(from, source);
        // A timing that the sub-job did not record leaves no entry, rather than one of zeros.
        if (given.empty())
            continue;
        std::vector<double> values(given.begin(), given.end());
        // Fits the values to the declared width, padding with zeros or cutting: a single 3.5 in
        // QC0_TIME becomes 3.5 and 0 in QC10_TIME.
        values.resize(count);
        storeProperty(to, target, {.propClass = propClass, .cols = count, .values = values});
    }
}

} // namespace

// Builds the keyword line, checks that a T1 request is possible, runs the job in a scratch
// directory and then collects its energy, log and timings. Each path answers Ok, since a failed
// property must not end the mechanics job; failures are told in the output and, for T1, in
// T1_ENERGY:MSG.
Status doSubQMjob(MmMolecule& m)
{
    const std::string line = cleanupKeywords(setSubKeys(m), {}).line;
    // The test is on the cleaned line and needs the method at its very start, with the blank after
    // T1 keeping longer names from matching.
    const bool isT1 = line.starts_with("SOPT T1 ");
    // The check comes before a directory is made, so an unsuitable molecule costs no sub-job.
    if (const std::string reason = isT1 ? whyNotT1(m) : ""; !reason.empty()) {
        ZQ_printf("\n Property Error: \n   %s\n", reason.c_str());
        storeText(m.propDict, "T1_ENERGY:MSG", reason);
        ZQ_printf(" ...continuing with property jobs\n");
        return Status::Ok;
    }

    const std::string directory = scratchDirectory(m);
    const auto [status, energy] = runPropertyJob(m, directory, line, isT1);
    if (status != 0)
        ZQ_printf("\n Error #%d returned from sub job, see below: \n", status);
    // The sub-job's output is dumped on success as well as on failure, and before the early return
    // below.
    dumpSubOutput(directory, status);
    if (status != 0) {
        ZQ_printf("...continuing with property jobs");
        if (isT1)
            storeText(m.propDict, "T1_ENERGY:MSG", "T1 Calculation Failed");
        return Status::Ok;
    }

    // The energy comes from the Outcome, because m.finalEnergy holds the mechanics value again by
    // now.
    if (isT1)
        storeScalar(m.propDict, "T1_ENERGY", energy * unitFactors(EnergyUnit::Atomic).energy);
    appendVerboseOutput(m, directory, line);
    if (const auto properties = readDirectoryProperties(directory))
        copyTimings(*properties, m.propDict);
    return Status::Ok;
}

} // namespace zq
