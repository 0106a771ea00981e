/*
 * Takes a snapshot of the settings that shape a force-field record, with flags of no influence
 * masked out so that changing them leaves two snapshots equal.
 */
#include "mechanics3/molecule/rebuild_inputs.hpp"

namespace zq {
namespace {

RunFlags flagsThatShapeTerms(RunFlags all)
{
    RunFlags kept{RunFlag::MaintainD0, RunFlag::DefZero, RunFlag::AcceptMissing, RunFlag::Frozen,
                  RunFlag::Extend};
    // The list names the flags that matter, and the mask drops those not set in the run.
    kept.word &= all.word;
    return kept;
}

RunFlags2 flagsThatShapeTerms(RunFlags2 all)
{
    RunFlags2 kept{RunFlag2::CnTorsionFix, RunFlag2::Variant, RunFlag2::ToviNonbonded, RunFlag2::TypingOnly};
    kept.word &= all.word;
    // These are settings with several values rather than single flags, so they are carried over
    // whole after the masking.
    kept.setSolvent(all.solvent());
    kept.setBoundary(all.boundary());
    kept.setMultipoleOrder(all.multipoleOrder());
    return kept;
}

} // namespace

RebuildInputs::RebuildInputs(const MmMolecule& m)
    : forceField_(m.jobOpts), flags_(flagsThatShapeTerms(m.runFlags)),
      flags2_(flagsThatShapeTerms(m.runFlags2)), overrideCount_(m.ffOverrides.size()),
      hintTextCount_(m.hintStrings.size()), freezeFirst_(m.jobOpts.freezeFirst),
      freezeLast_(m.jobOpts.freezeLast), elements_(m.atomicNumbers), hintCodes_(m.hintCodes),
      movable_(m.movable)
{
}

} // namespace zq
