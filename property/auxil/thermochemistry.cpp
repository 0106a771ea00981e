/*
 * Adds up the translation, rotation and vibration of an ideal gas into enthalpy, entropy, heat
 * capacity and free energy. thermochemistryOf first settles the temperature and the ceilings, then
 * asks a helper for each kind of motion; the helpers return terms in the same units, so they can
 * simply be added. The zero-point energy travels in a field of its own until the total, where it
 * is folded into the enthalpy. writeThermoResult copies a finished result into a flat array and
 * changes the unit of the entropies on the way.
 */
#include "property/auxil/thermochemistry.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zq {
namespace {

// The constants of CODATA 1973, and the atmosphere as it has always been here: stored results depend on them.
constexpr double gasConstant = 8.3144126 / 4.184; // cal/(mol K)
constexpr double planck = 6.62617363e-34;         // J s
constexpr double boltzmann = 1.38066244e-23;      // J/K
constexpr double kgPerAmu = 1.6605402e-27;
constexpr double pascalPerAtm = 101317;
constexpr double speedOfLight = 2.99792458e10;     // cm/s
// Equals 2π · boltzmann / planck, so a change to either constant has to be carried into this one
// too.
constexpr double twoPiKOverH = 130919568993.88882; // 1/(K s)
constexpr double kcalPerHertz = 9.537074051574372e-14;
constexpr double rotorFactor = 3.5710643119105887 * 0.011545249997591866; // T/Θ for 1 amu Å² at 1 K

constexpr double coldestTemperature = 0.1; // K; anything up to this is absolute zero

double thermalEnergy(double temperature)
{
    return gasConstant * temperature / 1000;
}

/// Classical motion with `halves` times ½ RT of energy.
ThermoTerm classicalTerm(double halves, double temperature, double reducedEntropy)
{
    return {0, halves / 2 * thermalEnergy(temperature), gasConstant * reducedEntropy,
            halves / 2 * gasConstant};
}

/// The Sackur-Tetrode equation, with a partition function of at least 1.
ThermoTerm translationTerm(double mass, double temperature, double pressure)
{
    const double perArea = mass * kgPerAmu / planck * twoPiKOverH * temperature;
    const double volume = boltzmann * temperature / (pressure * pascalPerAtm);
    // The entropy is R (ln q + 5/2) while the energy is only 3/2 RT: the remaining RT is kept
    // apart in Thermochemistry::idealGas. At absolute zero the logarithm is minus infinity, and
    // the floor turns it into 0.
    return classicalTerm(3, temperature, std::max(std::log(std::pow(perArea, 1.5) * volume), 0.0) + 2.5);
}

ThermoTerm rotationTerm(const Rotor& rotor, double temperature)
{
    const Vec3 ratio = rotorFactor * temperature * rotor.moments;
    // For a linear rotor only moments.z is read. The inner maximum keeps a product that came out
    // slightly negative away from the square root.
    const double states = rotor.linear ? ratio.z : std::sqrt(std::max(pi * ratio.x * ratio.y * ratio.z, 0.0));
    const double axes = rotor.linear ? 2 : 3;
    return classicalTerm(axes, temperature,
                         std::max(std::log(states / rotor.symmetryNumber) + axes / 2, 1.0));
}

/// Written in exp(-x), so that nothing overflows for a stiff mode or a cold gas.
ModeTerm oscillatorTerm(double wavenumber, double temperature)
{
    const double hertz = wavenumber * speedOfLight;
    const double quantum = hertz * kcalPerHertz;
    // An exact comparison is enough, because thermochemistryOf has already set temperatures up to
    // coldestTemperature to 0. It has to precede the division by the temperature.
    if (temperature == 0)
        return {{quantum / 2}, 1};

    const double x = planck * hertz / (boltzmann * temperature);
    // expm1 keeps the digits that 1 - exp(-x) would lose for a small x. At 1000 cm⁻¹ and 298.15 K,
    // x is about 4.83, `ground` 0.992 and `occupation` 0.0081, so the quantum of 2.86 kcal/mol
    // gives 1.43 of zero-point energy and 0.023 of thermal enthalpy.
    const double ground = -std::expm1(-x);
    const double occupation = std::exp(-x) / ground;
    return {{quantum / 2, quantum * occupation, gasConstant * (x * occupation - std::log(ground)),
             gasConstant * x * (x * occupation) / ground},
            ground};
}

ModeTerm modeTerm(double frequency, const ThermoConditions& conditions, const ThermoTerm& ceiling)
{
    ModeTerm mode;
    if (frequency > 0)
        mode = oscillatorTerm(frequency * conditions.frequencyScale, conditions.temperature);
    // The cut is compared with the unscaled frequency. Zero and imaginary modes end here even
    // without a cut and count as limited; if no limits are set they contribute nothing.
    if (frequency <= std::max(conditions.frequencyCut, 0.0))
        return {ceiling, mode.groundFraction, true};

    // Each quantity is capped by itself, and the zero-point energy is left alone.
    // LowModeLimits::from(0.5) at 298.15 K caps them at 0.296 kcal/mol, 1.99 and 0.99 cal/(mol K).
    for (auto quantity : {&ThermoTerm::enthalpy, &ThermoTerm::entropy, &ThermoTerm::heatCapacity})
        if (ceiling.*quantity > 0 && mode.*quantity > ceiling.*quantity) {
            mode.*quantity = ceiling.*quantity;
            mode.limited = true;
        }
    return mode;
}

ThermoTerm ceilingOf(const LowModeLimits& limits, double temperature)
{
    return {0, std::max(limits.enthalpy, 0.0) * thermalEnergy(temperature),
            std::max(limits.entropy, 0.0) * gasConstant, std::max(limits.heatCapacity, 0.0) * gasConstant};
}

ThermoTerm operator+(const ThermoTerm& a, const ThermoTerm& b)
{
    return {a.zeroPoint + b.zeroPoint, a.enthalpy + b.enthalpy, a.entropy + b.entropy,
            a.heatCapacity + b.heatCapacity};
}

} // namespace

Thermochemistry thermochemistryOf(const Rotor& rotor, std::span<const double> frequencies,
                                  const ThermoConditions& conditions)
{
    ThermoConditions at = conditions;
    if (at.temperature <= coldestTemperature)
        at.temperature = 0;

    Thermochemistry thermo;
    thermo.idealGas = thermalEnergy(at.temperature);
    thermo.translation = translationTerm(rotor.mass, at.temperature, at.pressure);
    if (!frequencies.empty())
        thermo.rotation = rotationTerm(rotor, at.temperature);

    const ThermoTerm ceiling = ceilingOf(at.limits, at.temperature);
    for (double frequency : frequencies) {
        // The reference is used up before the next emplace_back, which may move the modes.
        const ModeTerm& mode = thermo.modes.emplace_back(modeTerm(frequency, at, ceiling));
        thermo.vibration = thermo.vibration + mode;
        thermo.limitedModes += mode.limited;
    }

    const ThermoTerm sum = thermo.translation + thermo.rotation + thermo.vibration;
    thermo.total = {0, thermo.idealGas + sum.enthalpy + sum.zeroPoint, sum.entropy, sum.heatCapacity};
    // The division takes TS from cal to kcal.
    thermo.freeEnergy = thermo.total.enthalpy - at.temperature * thermo.total.entropy / 1000;
    return thermo;
}

// Entropies leave here in kcal/(mol K), whereas heat capacities stay in cal/(mol K).
void writeThermoResult(const Thermochemistry& thermo, std::span<double, MM_THERMO_COUNT> result)
{
    result[MM_THERMO_ZPE] = thermo.vibration.zeroPoint;
    result[MM_THERMO_FREE_ENERGY] = thermo.freeEnergy;
    result[MM_THERMO_H_TRANSLATION] = thermo.translation.enthalpy;
    result[MM_THERMO_H_ROTATION] = thermo.rotation.enthalpy;
    result[MM_THERMO_H_VIBRATION] = thermo.vibration.enthalpy;
    result[MM_THERMO_S_TRANSLATION] = thermo.translation.entropy / 1000;
    result[MM_THERMO_S_ROTATION] = thermo.rotation.entropy / 1000;
    result[MM_THERMO_S_VIBRATION] = thermo.vibration.entropy / 1000;
    result[MM_THERMO_CV_TRANSLATION] = thermo.translation.heatCapacity;
    result[MM_THERMO_CV_ROTATION] = thermo.rotation.heatCapacity;
    result[MM_THERMO_CV_VIBRATION] = thermo.vibration.heatCapacity;
    result[MM_THERMO_TOTAL_H] = thermo.total.enthalpy;
    result[MM_THERMO_TOTAL_S] = thermo.total.entropy / 1000;
    result[MM_THERMO_TOTAL_CV] = thermo.total.heatCapacity;
}

} // namespace zq
