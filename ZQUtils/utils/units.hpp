// Conversions out of the engine's own units: kcal/mol, Angstrom and radians.
#pragma once

#include "ZQUtils/utils/constants.hpp"

#include <zqmin/records/energy_unit.hpp>

namespace zq {

inline constexpr double kJPerKcal = 4.184;
inline constexpr double kcalPerHartree = 627.5095602;
inline constexpr double angstromPerBohr = 0.529177249;
inline constexpr double bohrPerAngstrom = 1.8897259885789233;

/// What an internal value is multiplied by before it is reported.
struct UnitFactors {
    double energy, gradient, length;
    const char* label; ///< of the energy
};

constexpr UnitFactors unitFactors(EnergyUnit unit)
{
    constexpr UnitFactors table[] = {
        {1, 1, 1, "kcal/mol"},
        {kJPerKcal, kJPerKcal, 1, "kJ/mol"},
        {0.0015936012188902426, 0.0008432975090153853, bohrPerAngstrom, "au/mol"},
        {kJPerKcal, 4.184e8, 1e-8, "kJ/mol"}, // lengths in centimetres
    };
    return table[static_cast<int>(unit)];
}

} // namespace zq
