// The printed forms of the thermochemistry, and the enthalpy of formation that goes with MM4 data.
#pragma once

#include "property/auxil/thermochemistry.hpp"

#include <span>
#include <string>

namespace zq {

struct ThermoUnit {
    double factor;      ///< applied to kcal, and to cal
    const char* small;  ///< the label of entropies and heat capacities
    const char* energy; ///< a thousand of those
};

/// For a host's unit code: 1 is kcal, 2 atomic units, anything else kJ.
ThermoUnit thermoUnit(int code = 0);

/// What the lines of the single modes show beside the thermochemistry.
struct ModeListing {
    std::span<const double> frequencies;
    std::span<const std::string> labels; ///< may be empty
    std::span<const double> intensities; ///< infrared; may be empty
};

struct ThermoReport {
    const Thermochemistry& thermo;
    const ThermoConditions& conditions;
    ThermoUnit unit;

    /// With a line for each mode if `modes` is given.
    void printTable(bool announceCut, const ModeListing* modes) const;
    void printTemperatureHeading() const;
    void printGibbsCorrection() const;
    void printRangeHeading() const;
    void printRangeRow() const;
};

/// If the process-wide dictionary holds "MM4_HOFTERM1": prints the terms of the enthalpy of formation and
/// stores "MM4_ENTH" there, and "MM4_HOF" when the partition-function increment is known.
void reportMm4Enthalpy(const Thermochemistry& thermo, ThermoUnit unit);

} // namespace zq
