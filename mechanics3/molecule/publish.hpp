// Showing a step to the host: the values go into the shared fields, under the lock if the run has one,
// and then the step callback is called. Coordinates cost nothing unless the host has a buffer for them.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <optional>
#include <span>

namespace zq {

/// Published once more after a search or a profile.
constexpr int stepAfterSearch = 100001;
/// Publishing this step starts the monitor spin.
constexpr int stepOfSpinTest = -12345;

/// What is absent keeps its published value. The step also becomes the molecule's own.
struct StepValues {
    std::optional<double> energy = {};
    std::optional<double> value2 = {};
    std::optional<int> step = {};
};

/// Publishes the Cartesian coordinates of all atoms, or none if `xyz` is empty, and calls the callback.
/// Gradient and solvation energy are those of the molecule's force-field record, if it has one.
void publishStep(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values);

/// The same without the callback and without a look at the force-field record.
void publishQuietly(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values);

/// `publishStep` for a minimizer: `variables` are those of `ff`'s variable map, if it has one.
void update_shared_(std::span<const Vec3> variables, const double* energy, const double* value2,
                    const int* step, const _MMFFprops* ff);

/// The same without the callback, and with NaN let through. Without `ff` the coordinates are Cartesian.
void copyToShared(std::span<const Vec3> variables, const double* energy, const double* value2,
                  const int* step, MmMolecule& m, const _MMFFprops* ff);

/// The same for a caller that holds the lock.
void copyToSharedProt(std::span<const Vec3> variables, const double* energy, const double* value2,
                      const int* step, MmMolecule& m, const _MMFFprops* ff);

/// The methods that have a way to publish and to finish.
constexpr bool canPublish(RunMethod method)
{
    const auto number = static_cast<int>(method);
    return number >= 0 && number <= 8 && number != 3 && method != RunMethod::RecordOnly;
}

} // namespace zq
