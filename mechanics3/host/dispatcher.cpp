// One job on one molecule: the checks before it, the choice of who runs it, and what follows it.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/dispatch.hpp"
#include "mechanics3/host/isomer_check.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/keywords/sanity.hpp"
#include "mechanics3/molecule/plausibility.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/nonbonded/nonbonded_statistics.hpp"
#include "mechanics3/optimize/box_minimizer.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/optimize_driver.hpp"
#include "property/property_step.hpp"

#include <zqmin/run.h>
#include <zqmin/runtime/system.h>
#include <zqmin/trace.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zq {
namespace {

/// A symmetric start can hold an optimization on a saddle point; a small molecule can afford to look.
/// A sketch is meant to stay on its saddle point, the drawing plane.
bool shouldAvoidSymmetricSaddles(const MmMolecule& m)
{
    // A molecule of 2 atoms or of 100 is left alone, and so is a run that is to keep its symmetry.
    // The test reads the flags as they stand, so prepare() asks it before it adds a keyword of its
    // own.
    const RunFlags flags = m.runFlags;
    return m.jobKind == JobKind::Minimize && m.jobOpts.ffCode != ForceField::Sketch &&
           flags.has(RunFlag::Optimize) && flags.variant() == OptimizerVariant::Plain &&
           !flags.hasAny({RunFlag::Second, RunFlag::NoSymmetry}) &&
           !m.runFlags2.has(RunFlag2::KeepSymmetry) && m.natoms() >= 3 && m.natoms() <= 99;
}

/// Moves the bits of the time that change fastest to where the generator notices them.
std::uint32_t stirTime(std::uint32_t seconds)
{
    const std::uint32_t t = seconds & 0x7fffffff;
    // The lowest bits of the time go to the top and to the second byte. For t = 1 the sum is 0x100
    // + 0x10000000 = 0x10000100, and for t = 2 it is 0x20000200, so neighbouring seconds end far
    // apart. A carry into the top bit is masked off.
    const std::uint32_t stirred =
        ((t & 0x0f0f0000) + (t >> 8 & 0xff) + ((t & 0xff) << 8) + ((t & 0x120) << 16) + (t << 28)) &
        0x7fffffff;
    // The result lies between 200 and 0x7fffffff and is never zero: t = 0 stirs to 0 and gives
    // 40977.
    return stirred < 200 ? stirred + 40977 : stirred;
}

/// Counts the seeds that the clock gave, so that molecules seeded within one second differ, also when one
/// takes the address that another has freed. It lands above the bits of the address.
std::uint32_t seedSerial()
{
    static constinit std::atomic<std::uint32_t> seedsGiven{0};
    // The count before the addition is used, so the first seed gets 0 and the second 1 << 11 =
    // 0x800, just above the largest address part, 0x7f0. Relaxed order is enough, because only the
    // distinctness of the counts matters.
    return seedsGiven.fetch_add(1, std::memory_order_relaxed) << 11;
}

// Adds up the stirred time, the process id, some address bits and the serial, in unsigned
// arithmetic that may wrap. Each part separates a case that the others may miss: processes,
// molecules and moments.
void seedFromClock(MmMolecule& m)
{
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const double cpu = cputime_();
    const auto addressBits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&m) & 0x7f0);
    const bool cpuHasFraction = cpu - std::floor(cpu) >= 0x1p-40;
    // When the processor time has a fractional part, bits 16 to 19 of the stirred time are cleared
    // before the sum.
    m.randomSeed =
        (stirTime(now) & (cpuHasFraction ? ~0xf0000u : ~0u)) + getpid() + addressBits + seedSerial();
    // The sum can wrap to one of the two values that prepare() reads as "no seed". The stirred
    // time alone is at least 200, so it is never zero.
    if (m.randomSeed == 0 || m.randomSeed == Settings::unseeded)
        m.randomSeed = stirTime(now);
    if (m.printLevel >= 6)
        ZQ_printf("\n Initializing tBits %8x xx %f (%d) -> %8x\n", now, cpu, static_cast<int>(addressBits),
                  m.randomSeed);
}

// Maps the run of periodic methods to box modes counted from 0: PeriodicCube gives 0 and the
// enumerator after it 1. This needs their values to stay consecutive. A method outside the run
// gives no mode, and the caller then does an ordinary search.
std::optional<int> boxModeOf(ProfileMethod method)
{
    if (method < ProfileMethod::PeriodicCube || method > ProfileMethod::LastPeriodicCube)
        return std::nullopt;
    return static_cast<int>(method) - static_cast<int>(ProfileMethod::PeriodicCube);
}

void storeCpuTime(PropDict& dict, double seconds)
{
    // The first free name is taken, so the first run fills MECH_CPUTIME_1 and the second
    // MECH_CPUTIME_2, while the third and later ones all go to MECH_CPUTIME_3.
    for (const char* name : {"MECH_CPUTIME_1", "MECH_CPUTIME_2"})
        if (!findProperty(dict, name))
            return storeScalar(dict, name, seconds);
    storeScalar(dict, "MECH_CPUTIME_3", seconds);
}

// Serves one run of one molecule. prepare() and runJob() note the state at the start in the
// fields, and the steps after the job compare with it or go back to it, so an object should not be
// used for a second run.
class Dispatch {
public:
    explicit Dispatch(MmMolecule& molecule) : m(molecule) {}

    Status run()
    {
        // A refused molecule leaves here, before the earlier result and the times are touched.
        if (const Status refusal = prepare(); failed(refusal))
            return refusal;
        // Cleared before the job, so that returnToStart() can tell a structure found by this job
        // from an older one.
        m.found.reset();
        Status status = runJob();
        // The job kind is read after the job on purpose: minimizeBox() has by then turned a box
        // job into a minimization, which therefore keeps its geometry and gets its properties.
        if (wantsProperties() && isUnrequestedSearch()) {
            returnToStart();
        } else {
            if (wantsProperties())
                computeProperties(status);
            // A failure is the more important answer and is not replaced. The check itself still
            // runs after a failure, for its report and for the new chiralPrint.
            if (chiralityChanged() && !failed(status))
                status = Status::ChiralityChanged;
        }
        // Counted from cpuAtCreation, so the figure of a second run includes the time of the
        // first.
        m.cpuLastRun = cputime_() - m.cpuAtCreation;
        if (wantsProperties())
            storeCpuTime(m.propDict, m.cpuLastRun);
        // A minimization judges its own result.
        return m.jobKind == JobKind::Minimize ? status : refuseNonFiniteResult(m, m.finalEnergy, status);
    }

private:
    bool wantsProperties() const { return m.runFlags.has(RunFlag::Properties); }
    bool wantsDynamics() const { return m.runFlags2.has(RunFlag2::Dynamics); }
    bool isUnrequestedSearch() const { return m.jobKind != JobKind::Minimize && !m.search.searchRequested; }

    Status prepare()
    {
        if (const Status status = checkMolecule(m); failed(status))
            return status;
        if (shouldAvoidSymmetricSaddles(m)) {
            ignoreStatus(applyKeywords(m, " AVOID_SYMTS"), "a fixed word the parse knows");
            settleTerminalSteps(m); // as a run that gave the keyword itself
        }
        // A seed that is already set is kept, so a run can be repeated with the same random
        // numbers.
        if (m.randomSeed == 0 || m.randomSeed == Settings::unseeded)
            seedFromClock(m);
        if (wantsDynamics() || m.runFlags2.multipoleOrder() != 0 || lacksGroups(m))
            if (const Status status = generateOrderingInfo(m); failed(status))
                return status;
        if (m.runFlags.has(RunFlag::IsomerCheck)) {
            // Has to be read before the next line fills chiralPrint. An empty print means that no
            // earlier run has checked this molecule.
            firstIsomerCheck = m.chiralPrint.empty();
            // Taken anew for each run, so the comparison is with the start of this run and not of
            // the first one.
            m.chiralPrint = startPrint = takeFingerprint(m);
        }
        return Status::Ok;
    }

    Status runJob()
    {
        // Tested before the job kind, so a request for dynamics is refused whatever the kind.
        if (wantsDynamics()) {
            ZQ_printf(" Dynamics not implemented in this product.\n");
            return Status::DynamicsRefused;
        }
        switch (m.jobKind) {
        case JobKind::Minimize:
            return doMinimize(m);
        case JobKind::QuantumProperty:
            return doSubQMjob(m);
        default:
            return runManyMinimizations();
        }
    }

    /// The host is shown the outcome, not every step of every candidate.
    Status runManyMinimizations()
    {
        MmSharedMem& shared = m.sharedMem;
        // Taking both out of the shared record keeps the many inner minimizations from calling the
        // host.
        const MmStepCallback callback = std::exchange(shared.stepCallback, nullptr);
        void* const userData = std::exchange(shared.stepUserData, nullptr);
        // Filled only on this path. returnToStart() relies on that: an empty startXyz tells it
        // that there is nothing to restore.
        startXyz = m.xyz;

        // Read before the job, since minimizeBox() overwrites the method.
        const std::optional<int> boxMode = boxModeOf(m.search.dynconMethod);
        const Status status = boxMode ? minimizeBox(*boxMode) : doConform(m);

        if (userData) {
            shared.stepCallback = callback;
            shared.stepUserData = userData;
            publishStep(m, m.xyz, {m.finalEnergy, 0.0, stepAfterSearch});
        }
        return status;
    }

    Status minimizeBox(int mode)
    {
        // Both changes outlast the call. run() then treats the job as a minimization, also when it
        // decides on the properties and on the final check of the energy.
        m.jobKind = JobKind::Minimize;
        m.search.dynconMethod = ProfileMethod::Sequential;
        return doPBCminWrapper(m, mode);
    }

    void returnToStart()
    {
        // The present geometry and energy are saved before they are overwritten below, unless the
        // search has recorded a structure itself.
        if (!m.found)
            m.found = FoundStructure{m.xyz, m.finalEnergy};
        // The energy belonged to the structure found, not to the start that is put back.
        m.finalEnergy = 0;
        // The sizes differ when no start was saved, as for a quantum property job, and the
        // geometry then stays as it is.
        if (startXyz.size() == m.xyz.size())
            m.xyz = startXyz;
    }

    void computeProperties(Status jobStatus)
    {
        // A failed job still gets its properties if its force field record is up to date. Without
        // a record, or with a stale one after a failure, there is nothing to compute them from.
        const bool setUpFailed = !m.ff || (failed(jobStatus) && m.ffStale);
        if (setUpFailed || m.jobKind != JobKind::Minimize)
            return;
        // The start print is handed over only at the first check of the molecule; later runs pass
        // an empty span.
        doProps(*m.ff, m.xyz, firstIsomerCheck ? startPrint : std::span<const int>(), nullptr);
        if (m.runFlags2.has(RunFlag2::Tabulate))
            tabulateNbCorr2(*m.ff, m.xyz, m.propDict);
    }

    bool chiralityChanged()
    {
        // Empty when prepare() took no print, so without the check no molecule counts as changed.
        if (startPrint.empty())
            return false;
        m.chiralPrint = takeFingerprint(m);
        return compareFingerprints(m, startPrint, m.chiralPrint);
    }

    // Not owned; it must outlive this object.
    MmMolecule& m;
    std::vector<Vec3> startXyz;  ///< kept only for a search or a profile
    std::vector<int> startPrint; ///< only under ISOMERCHECK
    bool firstIsomerCheck = false;
};

} // namespace
} // namespace zq

// The scratch object is made before the run and destroyed after it, so it is there for every step
// of the job. If it is not ready, no part of the job is begun.
int mechWrapper(MmMolecule* m)
{
    return zq::guarded(m, [&] {
        const zq::JobScratch scratch(*m);
        return scratch.ready() ? zq::Dispatch(*m).run() : zq::Status::Failed;
    });
}

void privateIO(const char* text)
{
    zq::guarded([&] { zq::printText(zq::textOf(text)); });
    // A null argument flushes all open output streams of the process, not only the one just
    // written.
    std::fflush(nullptr);
}
