// The hooks of an outside cLogP model library. Without one, the estimate is a fixed placeholder.
#pragma once

#include <zqmin/export.h>
#include <zqmin/types.h>

namespace zq {

/// Fills four doubles: logP, its uncertainty, and the same from the extended model; 9e99 marks a missing one.
/// Answers 1 unless the molecule has MMFF types.
ZQ_API int runExtClogP(const MmMolecule* m, const char* modelPath, const void* unused, int print,
                       double* result);

} // namespace zq
