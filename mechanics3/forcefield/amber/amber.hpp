// The AMBER force fields.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Reads the parameter files if need be, types the atoms and builds every term. TypingFailed after a message.
Status fillAmber(FieldBuild& build);

/// Lets go of the parameter tables; the next build reads the files again.
using ::freeFambers;

} // namespace zq
