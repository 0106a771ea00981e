// The iteration tables of the two minimizers of a few parameters. Energies are printed times `unit`.
#pragma once

#include "mechanics3/minimizer/dense_descent.hpp"

#include <span>

namespace zq {

void printEnergyOnlyStart(const DenseDescent& run, double unit);
void printEnergyOnlyIteration(const DenseDescent& run, double unit, std::span<const BoundFlag> flags,
                              bool converged);

/// Forward differences disagree with central ones downhill, so central differences take over.
void printBadGradients(const DenseDescent& run, double slope, double expectedSlope);

void printGradientRunStart(const DenseDescent& run, double unit);
void printGradientRunIteration(const DenseDescent& run, double unit, bool converged);

/// The gradient at the start is below `negligible`, which ends the run at once.
void printEnergyOnlyEarlyExit(const DenseDescent& run, double negligible);
void printGradientRunEarlyExit(const DenseDescent& run, double negligible);

} // namespace zq
