/*
 * Adds a last step to a finished run: a LogP estimate for typing-only jobs, the sketch penalties
 * for drawings, or one evaluation in the solvent chosen for afterwards. For that evaluation the
 * settings are switched temporarily, and the solvation energy is then split from the total unless
 * the run is flagged aqueous.
 */
#include "mechanics3/optimize/post_solvation.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "mechanics3/energy/sketch_penalties.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/keywords/logp_hooks.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "mechanics3/optimize/ff_setup.hpp"

#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <utility>

namespace zq {
namespace {

/// The record holds the parameters of the run's own solvent, and SASA_FG has other ones than SM5.
bool needsOtherParameters(const MmMolecule& m)
{
    const Solvent running = m.runFlags2.solvent();
    return running != Solvent::None && !m.ff->solvParams.empty() &&
           (running == Solvent::SasaFg) != (m.jobOpts.postSolvent == Solvent::SasaFg);
}

Status evaluateInPostSolvent(MmMolecule& m)
{
    _MMFFprops& ff = *m.ff;
    // Must be asked before the solvent is overwritten below, after which the running and the later
    // solvent would be equal.
    const bool otherParameters = needsOtherParameters(m);
    // These restore the run's own settings, parameters and step count on both ways out, including
    // the early return.
    const SavedValue flags(m.runFlags), recordFlags(ff.runFlags);
    const SavedValue flags2(m.runFlags2), recordFlags2(ff.runFlags2);
    const SavedValue parameters(ff.solvParams);
    const SavedValue step(m.step);

    // Without this flag the force-field run evaluates the present geometry instead of minimizing.
    m.runFlags.clear(RunFlag::Optimize);
    m.runFlags2.setSolvent(m.jobOpts.postSolvent);
    ff.runFlags2 = m.runFlags2;
    if (const Status status = otherParameters ? renewSolvationParams({m, ff, m.xyz}) : Status::Ok;
        failed(status))
        return status;
    return runForceField(m, {});
}

void setSolvationApart(MmMolecule& m)
{
    Evaluation& eval = m.ff->eval;
    const double solvation = std::exchange(eval.energy[EnergySlot::Solvation], 0.0);
    std::ranges::fill(eval.gradSlices[GradSlice::Solvation], Vec3{});
    m.secondResult = m.ff->outcome.finalSolvEnergy = solvation;
    // Keeps the total equal to what remains: a total of 50 with a solvation of -8 becomes 58, and
    // -8 is stored apart.
    m.finalEnergy = eval.energy[EnergySlot::Total] -= solvation;
}

Status solvate(MmMolecule& m)
{
    if (m.messageLevel() > 0)
        ZQ_printf("\n Performing final solvation calculation\n");
    const Status status = evaluateInPostSolvent(m);
    // Printed before the split, so the table still shows the solvation term.
    if (m.messageLevel() > 0)
        reportEnergyComponents(m.ff->eval.energy, m.runFlags2.energyUnit());
    if (!m.runFlags3.has(RunFlag3::Aqueous))
        setSolvationApart(m);
    return status;
}

/// The estimate is no energy, and enters none.
Status reportLogP(const MmMolecule& m)
{
    double result[4] = {};
    const Status status{runExtClogP(&m, nullptr, nullptr, m.printLevel >= 2 ? m.printLevel : 0, result)};
    if (m.messageLevel() > 0 && !failed(status)) {
        ZQ_printf("\n");
        ZQ_printf(" LogP             %10.5f / %5.2f\n", result[0], result[1]);
        ZQ_printf("\n");
    }
    return status;
}

} // namespace

Status singlePtCorrection(MmMolecule& m)
{
    if (isMm4(m.jobOpts.ffCode))
        return Status::Ok;
    // Stands before the test of the record, so a typing-only job can reach the LogP estimate
    // without one.
    if (m.runFlags2.has(RunFlag2::TypingOnly))
        return m.runFlags.has(RunFlag::Extend) ? reportLogP(m) : Status::Ok;
    if (!m.ff || m.ffStale)
        return Status::Ok;
    if (m.jobOpts.ffCode == ForceField::Sketch) {
        modSP2dEnergy(m.xyz, m, *m.ff);
        return Status::Ok;
    }
    return m.jobOpts.postSolvent == Solvent::None ? Status::Ok : solvate(m);
}

} // namespace zq
