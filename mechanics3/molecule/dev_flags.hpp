// The process-wide switches of the DEVFLAG= keyword.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/run_flags.hpp>

namespace zq {

bool devFlag(DevFlag flag);
void setDevFlag(DevFlag flag, bool on);
void clearDevFlags();

} // namespace zq
