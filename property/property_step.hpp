// The properties that follow a run.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Stores the properties of the geometry `xyz` in the molecule's dictionary. The fingerprint of the start
/// geometry may be empty, and the label of the self-test null.
void doProps(_MMFFprops& ff, std::span<const Vec3> xyz, std::span<const int> startFingerprint,
             const char* testLabel);

} // namespace zq
