// The SYBYL force field (Clark, Cramer and Van Opdenbosch, J. Comput. Chem. 10, 982). It has no charges.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Gives unhinted atoms their default hints, types the atoms and builds every term. Ok or TypingFailed.
Status fillSybyl(FieldBuild& build);

} // namespace zq
