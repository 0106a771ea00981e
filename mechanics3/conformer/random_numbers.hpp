// The uniform random numbers of the searches, in [0, 1).
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/types.h>

namespace zq {

/// From the C library's generator, which every search seeds at its start.
using ::Drand;

/// From the molecule's own linear congruential generator, in steps of 1/32768.
using ::DrandFF;

} // namespace zq
