// The statuses that the runtime itself exits with, and the return-code file of a job that has just begun.
#pragma once

#include <zqmin/runtime/exit.h>

namespace zq {

namespace exitStatus {
inline constexpr int fatalError = 1;
inline constexpr int allocationFailed = 9;
inline constexpr int fatalSignal = 111;
inline constexpr int provisional = 125; ///< the job died before it could say why
inline constexpr int terminated = 12345;
} // namespace exitStatus

/// Leaves a result for the parent to find even if the job is killed outright.
void writeProvisionalReturnFile();

} // namespace zq
