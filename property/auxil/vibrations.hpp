// From a Cartesian Hessian to harmonic frequencies and the thermochemistry at 298.15 K and 1 atm.
#pragma once

#include "property/auxil/thermochemistry.hpp"

#include <zqmin/records/symmetry.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zq {

/// A geometry and its curvature. Points without mass take no part in the analysis.
struct HarmonicModel {
    std::span<const Vec3> xyz;       ///< Angstrom
    std::span<const double> masses;  ///< amu
    std::span<const double> hessian; ///< 3N x 3N, kcal/(mol Å²)
};

struct VibrationalAnalysis {
    std::vector<double> frequencies; ///< cm⁻¹, ascending; negative for an imaginary mode
    Thermochemistry thermo;          ///< soft modes count for no more than free rotors

    /// The values of "MM_THERMS", indexed by the MM_THERMO_ constants.
    std::array<double, MM_THERMO_COUNT> result() const;
};

/// Nothing if the model holds a value that is not finite. Also reports the MM4 enthalpy of formation, when
/// its inputs are there.
std::optional<VibrationalAnalysis> analyseVibrations(const HarmonicModel& model, PointGroup group);

/// The same for a group code as text, in stored or display form.
std::optional<VibrationalAnalysis> analyseVibrations(const HarmonicModel& model, std::string_view groupCode,
                                                     int order);

/// The frequencies alone, without the thermochemistry; nothing if the model holds a value that is not finite.
std::optional<std::vector<double>> vibrationalFrequencies(const HarmonicModel& model, PointGroup group);

/// A frequency below this (cm⁻¹) is an imaginary mode; one above it may be the rounding error of a very soft
/// mode, which central differences or a loosely converged minimum leave a few tenths of a wavenumber off.
constexpr double imaginaryModeFloor = -5;

/// How many of `frequencies` are imaginary modes.
int imaginaryModeCount(std::span<const double> frequencies);

/// Divides each element by the roots of the masses of its two atoms. Columns are `stride` apart.
void massWeight(double* hessian, std::size_t stride, std::span<const double> masses);

/// No value this large is ever ranked among the smallest; it also marks a free place in a host's list.
constexpr double unrankedMagnitude = 123456.78;

/// Where the `count` values of least magnitude stand, least first; of equal ones the earlier first.
std::vector<int> leastInMagnitude(std::span<const double> values, int count);

/// The modes that are left without the five or six of least frequency, the translations and rotations.
std::vector<int> vibrationalModes(std::span<const double> frequencies, bool linear);

} // namespace zq
