// The process-wide switches of the DEVFLAG= keyword.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/run_flags.hpp>

ZQ_API int ZQ_MM_dev_flags;

/// 1 if a bit of `mask` is set, else 0.

namespace zq {

bool devFlag(DevFlag flag);
void setDevFlag(DevFlag flag, bool on);
void clearDevFlags();

} // namespace zq
