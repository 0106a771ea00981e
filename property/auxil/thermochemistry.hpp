// Ideal-gas thermochemistry in the rigid-rotor, harmonic-oscillator approximation.
// Energies are kcal/mol; entropies and heat capacities are cal/(mol K).
#pragma once

#include "property/auxil/rotor.hpp"

#include <zqmin/vibrations.h>

#include <span>
#include <vector>

namespace zq {

/// Ceilings on what one mode may contribute, since the harmonic formulas fail for soft modes.
/// They are multiples of RT, R and R; one that is not positive is no ceiling.
struct LowModeLimits {
    double enthalpy = 0, entropy = 0, heatCapacity = 0;

    /// With 0.5 a mode counts for no more than a free internal rotor.
    static constexpr LowModeLimits from(double factor) { return {factor, 2 * factor, factor}; }
};

struct ThermoConditions {
    double temperature = 298.15; ///< K
    double pressure = 1;         ///< atm
    double frequencyScale = 1;
    double frequencyCut = 0; ///< cm⁻¹; a mode at or below it takes the limits and has no zero-point energy
    LowModeLimits limits = {};
};

struct ThermoTerm {
    double zeroPoint = 0, enthalpy = 0, entropy = 0, heatCapacity = 0;
};

struct ModeTerm : ThermoTerm {
    double groundFraction = 0; ///< of the molecules, in the lowest state of this mode
    bool limited = false;
};

struct Thermochemistry {
    double idealGas = 0; ///< PV, which is RT
    ThermoTerm translation, rotation;
    std::vector<ModeTerm> modes;
    ThermoTerm vibration;  ///< the sum over the modes; its enthalpy is the thermal part alone
    ThermoTerm total;      ///< its enthalpy includes the zero-point energy, which is not listed apart
    double freeEnergy = 0; ///< H - TS
    int limitedModes = 0;
};

/// Frequencies are cm⁻¹, negative for imaginary modes. A molecule without any does not rotate either.
Thermochemistry thermochemistryOf(const Rotor& rotor, std::span<const double> frequencies,
                                  const ThermoConditions& conditions);

/// Writes the entries up to MM_THERMO_TOTAL_CV of the array that hosts and the property archive see.
void writeThermoResult(const Thermochemistry& thermo, std::span<double, MM_THERMO_COUNT> result);

} // namespace zq
