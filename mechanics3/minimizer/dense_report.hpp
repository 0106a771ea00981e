// The iteration tables of the two minimizers of a few parameters. Energies are printed times `unit`.
#pragma once

#include "mechanics3/minimizer/dense_descent.hpp"

#include <span>

namespace zq {

void printEnergyOnlyStart(const DenseDescent& run, double unit);
void printEnergyOnlyIteration(const DenseDescent& run, double unit, std::span<const BoundFlag> flags,
                              bool converged);

void printGradientRunStart(const DenseDescent& run, double unit);
void printGradientRunIteration(const DenseDescent& run, double unit, bool converged);

} // namespace zq
