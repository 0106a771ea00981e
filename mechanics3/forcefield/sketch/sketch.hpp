// The force field that tidies a flat drawing. It has no parameter file and no typer.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Builds every term. The bonds that it makes wedges stay so in the molecule's own table.
Status fill2DFF(FieldBuild& build);

/// From 1 on, the terms are listed.
inline int sketchPrintLevel(const FieldBuild& build)
{
    return build.printLevelAbove(3);
}

} // namespace zq
