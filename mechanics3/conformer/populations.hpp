// The Boltzmann populations of a conformer list at room temperature.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

#include <vector>

namespace zq {

constexpr double populationTemperature = 298.15; ///< kelvin

/// Sets the list's `partitionCorr`, `confEntropy` and `bestPopulation`, and prints them by print level.
/// `order` receives the slots by ascending energy, the free ones last; with it the printed rows carry the
/// numbers of their slots. Answers the lowest energy less the Boltzmann mean.
double statThermoMolList(MmMolecule& m, MolList& list, std::vector<int>* order = nullptr);

} // namespace zq
