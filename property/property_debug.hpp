// Aids for whoever works on the engine: stripped-down copies of a job, and a job's test of its own result.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Writes "input.all", "input.noH", "input.sing", "input.nbnd" and "types" into the current directory.
void writeDebugJobFiles(const _MMFFprops& ff, std::span<const Vec3> xyz);

/// Prints how the energy and geometry compare with the TEST_MM_ properties. The label may be null.
void reportSelfTest(const MmMolecule& m, const char* label);

} // namespace zq
