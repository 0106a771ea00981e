/*
 * Turns a Cartesian Hessian into harmonic frequencies and thermochemistry. The model is first
 * converted to atomic units without its atoms of zero mass, then its Hessian is mass-weighted,
 * freed of rigid motions and diagonalised, and the eigenvalues become signed wavenumbers. The five
 * or six of least magnitude are dropped. Whether it is five or six depends on the rotor, which is
 * therefore built before the frequencies, and the thermochemistry needs both.
 */
#include "property/auxil/vibrations.hpp"

#include "ZQUtils/utils/units.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/rigid_motions.hpp"
#include "property/auxil/thermo_report.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace zq {
namespace {

/// The atoms that have mass, in bohr and hartree.
struct AtomicUnitModel {
    std::vector<Vec3> bohr;
    std::vector<double> masses, hessian;
};

// Gathers the coordinate indices of the atoms that are kept, then copies those rows and columns
// into a dense matrix of its own order. Masses 12, 0 and 1 give the indices 0, 1, 2, 6, 7, 8, so a
// 9 x 9 Hessian shrinks to 6 x 6.
AtomicUnitModel inAtomicUnits(const HarmonicModel& model)
{
    constexpr double toHartreePerSquareBohr = 0.00044625351458523377;
    AtomicUnitModel converted;
    std::vector<std::size_t> coordinates;
    for (std::size_t atom = 0; atom < model.xyz.size(); ++atom) {
        if (model.masses[atom] == 0)
            continue;
        converted.bohr.push_back(model.xyz[atom] / angstromPerBohr);
        converted.masses.push_back(model.masses[atom]);
        coordinates.insert(coordinates.end(), {3 * atom, 3 * atom + 1, 3 * atom + 2});
    }
    converted.hessian.reserve(coordinates.size() * coordinates.size());
    for (std::size_t column : coordinates)
        for (std::size_t row : coordinates)
            converted.hessian.push_back(toHartreePerSquareBohr *
                                        model.hessian[row + 3 * model.xyz.size() * column]);
    return converted;
}

/// From hartree/(bohr² amu) to cm⁻¹.
double wavenumberOf(double eigenvalue)
{
    // The root is taken of the magnitude and the sign is put back afterwards, so 0.1 gives about
    // 1626 and -0.1 about -1626.
    const double magnitude = 3.94562 * std::sqrt(std::abs(eigenvalue) / 5.89141e-7);
    return eigenvalue < 0 ? -magnitude : magnitude;
}

// Takes the model by value because its Hessian is overwritten on the way.
std::optional<std::vector<double>> harmonicFrequencies(AtomicUnitModel model, bool linear)
{
    std::vector<double> all(3 * model.bohr.size());
    massWeight(model.hessian.data(), all.size(), model.masses);
    // Must follow the weighting, as the motions are built with the masses too. It brings their
    // eigenvalues close to zero, which is how vibrationalModes finds them later.
    projectOut(rigidMotions(model.bohr, model.masses, linear), model.hessian);
    if (!findEigenvalues(model.hessian, all))
        return std::nullopt;
    // The conversion rises with the eigenvalue, so an ascending order survives it.
    std::ranges::transform(all, all.begin(), wavenumberOf);

    std::vector<double> frequencies;
    for (int mode : vibrationalModes(all, linear))
        frequencies.push_back(all[mode]);
    return frequencies;
}

} // namespace

std::array<double, MM_THERMO_COUNT> VibrationalAnalysis::result() const
{
    std::array<double, MM_THERMO_COUNT> values{};
    writeThermoResult(thermo, values);
    values[MM_THERMO_LIMITED_MODES] = thermo.limitedModes;
    return values;
}

std::optional<VibrationalAnalysis> analyseVibrations(const HarmonicModel& model, PointGroup group)
{
    // An unknown group is treated as C1, the group without symmetry.
    const GroupCode code = group.code == GroupCode::Unknown ? GroupCode::C1 : group.code;
    return analyseVibrations(model, storedForm(code), group.order);
}

std::optional<VibrationalAnalysis> analyseVibrations(const HarmonicModel& model, std::string_view groupCode,
                                                     int order)
{
    AtomicUnitModel converted = inAtomicUnits(model);
    const Rotor rotor = rotorOf(converted.bohr, converted.masses, groupCode, order);
    // Gives the model away, so the rotor has to be complete by now.
    auto frequencies = harmonicFrequencies(std::move(converted), rotor.linear);
    if (!frequencies)
        return std::nullopt;

    Thermochemistry thermo = thermochemistryOf(rotor, *frequencies, {.limits = LowModeLimits::from(0.5)});
    reportMm4Enthalpy(thermo, thermoUnit());
    return VibrationalAnalysis{std::move(*frequencies), std::move(thermo)};
}

std::optional<std::vector<double>> vibrationalFrequencies(const HarmonicModel& model, PointGroup group)
{
    const GroupCode code = group.code == GroupCode::Unknown ? GroupCode::C1 : group.code;
    AtomicUnitModel converted = inAtomicUnits(model);
    const Rotor rotor = rotorOf(converted.bohr, converted.masses, storedForm(code), group.order);
    return harmonicFrequencies(std::move(converted), rotor.linear);
}

int imaginaryModeCount(std::span<const double> frequencies)
{
    return static_cast<int>(
        std::ranges::count_if(frequencies, [](double f) { return f < imaginaryModeFloor; }));
}

void massWeight(double* hessian, std::size_t stride, std::span<const double> masses)
{
    // Three equal weights per atom, one for each coordinate. Between atoms of mass 16 and 1 an
    // element is multiplied by 1/4 * 1 = 0.25.
    std::vector<double> weights;
    for (double mass : masses)
        weights.insert(weights.end(), 3, 1 / std::sqrt(mass));
    for (std::size_t column = 0; column < weights.size(); ++column)
        for (std::size_t row = 0; row < weights.size(); ++row)
            hessian[row + stride * column] *= weights[row] * weights[column];
}

std::vector<int> leastInMagnitude(std::span<const double> values, int count)
{
    const auto magnitude = [&](int i) { return std::abs(values[i]); };
    std::vector<int> least;
    for (int i = 0; i < std::ssize(values); ++i) {
        // Keeps `least` sorted by insertion and cuts it back to `count`. The upper bound puts an
        // equal value behind the earlier one, and NaN fails the comparison and is not ranked. For
        // 3, -1, 0.5, 1 and a count of 2 the list ends as 2, 1: the last value goes behind index 1
        // and is cut off.
        if (magnitude(i) < unrankedMagnitude)
            least.insert(std::ranges::upper_bound(least, magnitude(i), {}, magnitude), i);
        if (std::ssize(least) > std::max(count, 0))
            least.pop_back();
    }
    return least;
}

std::vector<int> vibrationalModes(std::span<const double> frequencies, bool linear)
{
    // Ranks by magnitude, not by sign, so a strongly imaginary mode is kept although it stands
    // first in the ascending list.
    const std::vector<int> rigid =
        leastInMagnitude(frequencies, linear ? rigidMotionCount - 1 : rigidMotionCount);
    std::vector<int> modes;
    for (int mode = 0; mode < std::ssize(frequencies); ++mode)
        if (std::ranges::find(rigid, mode) == rigid.end())
            modes.push_back(mode);
    return modes;
}

} // namespace zq
