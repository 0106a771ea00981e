// The units in which a job reports its energies (keyword DEFUNITS=).
#pragma once

namespace zq {

/// The numbers are those of the two-bit field in the second run-flag word.
enum class EnergyUnit { Kcal = 0, KJ = 1, Atomic = 2, Mks = 3 };

} // namespace zq
