// The X force field: terms for any molecule, from elements and coordination classes alone.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Takes the classes from the types that a failed SYBYL build left in the record, or else from the hints,
/// and builds every term. The rules cover any molecule, so the result is Ok.
Status fillX(FieldBuild& build);

} // namespace zq
