// The SYBYL force field.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Gives unhinted atoms their default hints, types the atoms and builds every term. Ok or TypingFailed.
ZQ_API Status fillSybyl(FieldBuild& build);

} // namespace zq
