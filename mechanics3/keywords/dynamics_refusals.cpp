#include "mechanics3/keywords/dynamics_refusals.hpp"

#include "ZQUtils/utils/output.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr double uncutElectrostatics = 2e16; // A; a larger start means no cut-off

bool onCutoffGrid(const MmMolecule& m)
{
    return m.runFlags2.multipoleOrder() != 0 && m.rangeTable.farElect < uncutElectrostatics;
}

bool scalesTheBox(const MmMolecule& m)
{
    const NoseHoover chain = m.jobOpts.noseHooverMode;
    if (chain != NoseHoover::Off)
        return chain == NoseHoover::Nph || chain == NoseHoover::Npt;
    return m.jobOpts.ensemble == Ensemble::Nph || m.jobOpts.ensemble == Ensemble::Npt;
}

/// The velocity-Verlet runs that follow the MULTISTEP= schedule; the others evaluate every step alike.
bool followsMultiStepSchedule(const MmMolecule& m)
{
    return m.jobOpts.noseHooverMode == NoseHoover::Off && m.jobOpts.ensemble != Ensemble::Tovi &&
           !m.runFlags2.has(RunFlag2::ToviNonbonded);
}

/// Pairs further apart than half the box meet an image sooner than each other, so an interaction that reaches
/// that far jumps when a molecule crosses the box's faces.
bool rangesFitTheBox(const MmMolecule& m)
{
    if (m.runFlags2.boundary() != Boundary::Periodic)
        return true;
    const Vec3& edges = m.boxEdges;
    const double width = std::min({edges.x, edges.y, edges.z}), half = width / 2;
    const RangeTable& ranges = m.rangeTable;
    if (ranges.farElect >= uncutElectrostatics) {
        ZQ_printf(
            "\nERROR: dynamics in a periodic box needs an electrostatic cut-off (FARELECT or FARELECT=)\n"
            "       within half the box width (%f A); without one the energy is not conserved\n",
            half);
        return false;
    }
    if (ranges.farElect2 > half) {
        ZQ_printf("ERROR:  When using PBC the long range cutoff (%f) must\n"
                  "        be less than 1/2 the box width (%f)\n",
                  ranges.farElect2, width);
        return false;
    }
    if (ranges.vdw2 > half) {
        ZQ_printf("\nERROR: the van der Waals cut-off (%f A, CUT_OFF= or VDW2=) reaches beyond half the box\n"
                  "       width (%f A); dynamics in this box would not conserve energy\n",
                  ranges.vdw2, half);
        return false;
    }
    return true;
}

/// Recipes 2 and 3 take the distant classes between full evaluations from expansions saved at the last one.
/// Those forces are not the gradient of one energy, so the run gains energy at every full evaluation: on the
/// grid 216 waters gain 0.9 kJ/mol/ps per atom, on pair lists the run heats without bound. A bath would
/// only hide that heat, and leave the run warmer than its target by the heating rate times its coupling time.
bool multiStepCanRun(const MmMolecule& m)
{
    const int recipe = m.jobOpts.multiStep[0];
    if ((recipe != 2 && recipe != 3) || !followsMultiStepSchedule(m))
        return true;
    ZQ_printf(
        "\nERROR: MULTISTEP=%d extrapolates the distant forces between full evaluations, which does not\n"
        "       conserve energy (the run heats, %s); use MULTISTEP=0 or 1, which evaluate every pair at\n"
        "       every step\n",
        recipe, onCutoffGrid(m) ? "and a bath would only hide it" : "without bound on pair lists");
    return false;
}

bool barostatCanRun(const MmMolecule& m)
{
    if (!scalesTheBox(m))
        return true;
    if (m.runFlags2.multipoleOrder() != 0) {
        ZQ_printf("\nERROR: a barostat (NPH, NPT, H_NPH, H_NPT) cannot run on the multipole grid (FARMPM)\n");
        return false;
    }
    if (m.runFlags2.has(RunFlag2::ToviNonbonded)) {
        ZQ_printf(
            "\nERROR: a barostat (NPH, NPT, H_NPH, H_NPT) cannot run with USE_TOVI_NB, whose pairs are\n"
            "       missing from the pressure\n");
        return false;
    }
    return true;
}

} // namespace

Status refuseDynamicsThatCannotConserve(const MmMolecule& m)
{
    if (!m.runFlags2.has(RunFlag2::Dynamics))
        return Status::Ok;
    return rangesFitTheBox(m) && multiStepCanRun(m) && barostatCanRun(m) ? Status::Ok : Status::BadKeyword;
}

} // namespace zq
