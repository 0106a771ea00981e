// The steps of an optimization by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/optimize/box_minimizer.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/ff_record.hpp"
#include "mechanics3/optimize/optimize_driver.hpp"
#include "mechanics3/optimize/post_solvation.hpp"

#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

// The pointer reaches guarded as the host gave it and is dereferenced only inside the lambda, so
// nothing here touches the molecule earlier. The zq:: prefix picks the namespace's function of the
// same name, which takes a reference.
int doMinimize(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::doMinimize(*m); });
}

int doPBCminWrapper(MmMolecule* m, int mode)
{
    return zq::guarded(m, [&] { return zq::doPBCminWrapper(*m, mode); });
}

int destroy_FF(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::destroy_FF(*m); });
}

int generateOrderingInfo(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::generateOrderingInfo(*m); });
}

int sortIntoChargeGroups(MmMolecule* m, int atomCount)
{
    return zq::guarded(m, [&] { return zq::sortIntoChargeGroups(*m, atomCount); });
}

// doMinimize ends with this same step when its status leaves a usable geometry; called alone, it
// works on whatever force-field record the molecule holds.
int singlePtCorrection(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::singlePtCorrection(*m); });
}

// Only the molecule turns into a reference; ff, unmet and failedThaws travel on as plain pointers.
int testConstraints(MmMolecule* m, const MmForceField* ff, int variant, int maxConIter, int stagesDone,
                    int improvements, int consCount, int startCount, int* unmet, int* failedThaws)
{
    return zq::guarded(m, [&] {
        return zq::testConstraints(*m, ff, variant, maxConIter, stagesDone, improvements, consCount,
                                   startCount, unmet, failedThaws);
    });
}
