// The uniform random numbers of the searches, in [0, 1).
#pragma once

#include <zqmin/export.h>
#include <zqmin/types.h>

namespace zq {

/// From the C library's generator, which every search seeds at its start.
ZQ_API double Drand();

/// From the molecule's own linear congruential generator, in steps of 1/32768.
ZQ_API double DrandFF(MmMolecule* m);

} // namespace zq
