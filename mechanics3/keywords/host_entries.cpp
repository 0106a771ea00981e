// The molecule's settings by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/keywords/sanity.hpp"
#include "mechanics3/keywords/settings.hpp"

#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

void init_FF(MmMolecule* m)
{
    // There is no status to return here, so a null handle is passed over silently; the two entries
    // below give `guarded` the handle and return its answer.
    if (m)
        zq::guarded([&] { zq::init_FF(*m); });
}

int mmSanityCheck(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::mmSanityCheck(*m); });
}

int CompareAndCopyRanges(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::CompareAndCopyRanges(*m); });
}
