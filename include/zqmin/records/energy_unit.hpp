// The units in which a job reports its energies (keyword DEFUNITS=).
#pragma once

#include <string_view>

namespace zq {

/// The numbers are those of the two-bit field in the second run-flag word.
enum class EnergyUnit { Kcal = 0, KJ = 1, Atomic = 2, Mks = 3 };

/// The value of DEFUNITS= that selects the unit.
constexpr std::string_view unitKeyword(EnergyUnit unit)
{
    switch (unit) {
    case EnergyUnit::KJ:
        return "KJ";
    case EnergyUnit::Atomic:
        return "AU";
    case EnergyUnit::Mks:
        return "MKS";
    case EnergyUnit::Kcal:
        break;
    }
    return "KCAL";
}

} // namespace zq
