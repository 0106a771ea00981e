/*
 * Lets a host reach the thermochemistry through plain functions on raw pointers. The larger ones
 * check their pointers, build a Rotor and ThermoConditions from the host's arrays, call
 * thermochemistryOf and hand the figures back through the caller's memory. thermo2_ serves one
 * temperature and thermorange_ a series of them; both can print and both pass their result to
 * reportMm4Enthalpy. thermoc takes ready moments in place of coordinates and leaves printing to
 * its caller. moment_ and is_linear_ give the mass, the moments and the shape of a molecule
 * without any thermochemistry.
 */
#include <zqmin/vibrations.h>

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/units.hpp"
#include "property/auxil/host_arrays.hpp"
#include "property/auxil/thermo_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

using namespace zq;

namespace {

// The host's numbers for what to print. 0 prints no summary or table, and anything above 3 acts
// like 3.
enum PrintLevel {
    RangeStart = -3,
    RangeRow = -2,
    GibbsOnly = -1,
    Heading = 1,
    Table = 2,
    TableWithModes = 3
};

ThermoConditions conditionsFrom(double temperature, double pressure, const int* intOptions,
                                const double* realOptions)
{
    // Without the flag the cut is 0, which still sends zero and imaginary modes to the limits.
    const double cut = intOptions[MM_THERMO_INT_USE_CUT] != 0 ? realOptions[MM_THERMO_REAL_CUT] : 0;
    return {temperature, pressure, realOptions[MM_THERMO_REAL_SCALE], cut,
            LowModeLimits::from(realOptions[MM_THERMO_REAL_LIMIT])};
}

Rotor hostRotor(const int* nAtoms, const double* xyz, const double* masses, const char* group, int order)
{
    return rotorOf(asPoints(xyz, countOf(nAtoms)), {masses, countOf(nAtoms)}, groupCodeOf(group), order);
}

void writeResult(const Thermochemistry& thermo, double* result)
{
    writeThermoResult(thermo, std::span<double, MM_THERMO_COUNT>(result, MM_THERMO_COUNT));
}

// Fills rows of five: translation, rotation, one row per mode, the sum of the modes, the total.
// The caller provides 5 · (modes + 4) doubles, so 35 for three modes.
void writeTable(const Thermochemistry& thermo, double* table)
{
    constexpr std::size_t rowLength = 5;
    std::size_t rows = 0;
    const auto writeRow = [&](double first, const ThermoTerm& term) {
        const double values[] = {first, term.enthalpy, term.entropy, term.heatCapacity};
        // Returns the place just behind the four values, which is the fifth column of the same
        // row. Only the mode rows fill it; in the others the caller's value stays.
        return std::ranges::copy(values, table + rowLength * rows++).out;
    };
    // The first column holds RT in this row, but a zero-point energy in the rows of the
    // vibrations.
    writeRow(thermo.idealGas, thermo.translation);
    writeRow(0, thermo.rotation);
    for (const ModeTerm& mode : thermo.modes) {
        double* fifth = writeRow(mode.zeroPoint, mode);
        *fifth = mode.groundFraction;
    }
    writeRow(thermo.vibration.zeroPoint, thermo.vibration);
    writeRow(0, thermo.total);
}

void printSummary(const ThermoReport& report, int level)
{
    if (level == Heading)
        report.printTemperatureHeading();
    if (level == GibbsOnly)
        report.printGibbsCorrection();
    if (level == RangeStart)
        report.printRangeHeading();
    // The first row of a range comes with its heading, so the caller asks for RangeStart once and
    // for RangeRow afterwards.
    if (level == RangeStart || level == RangeRow)
        report.printRangeRow();
}

/// A step that leads nowhere gives the first temperature alone.
std::vector<double> temperaturesOf(double first, double last, double step)
{
    // The bound is one more than the exact count, so rounding in the division cannot drop the last
    // temperature; the loop's own test ends the normal case. From 300 to 400 by 50 it is 4, and
    // 300, 350 and 400 come out. It also ends a loop in which the step has become too small to
    // change `t`. If `last` lies below `first`, the list is empty.
    const double most = step > 0 && first + step > first ? std::floor((last - first) / step) + 2 : 1;
    std::vector<double> temperatures;
    for (double t = first; t <= last && static_cast<double>(temperatures.size()) < most; t += step)
        temperatures.push_back(t);
    return temperatures;
}

/// In kJ/mol, kJ/(mol K) for the entropy and J/(mol K) for the heat capacity.
struct RangeColumns {
    // One entry per temperature in each column, in the order of the temperatures that `store` gets
    // beside them.
    std::vector<double> gibbs, enthalpy, entropy, heatCapacity;

    void append(const Thermochemistry& thermo)
    {
        gibbs.push_back(kJPerKcal * thermo.freeEnergy);
        enthalpy.push_back(kJPerKcal * thermo.total.enthalpy);
        // The factor takes cal to J just as it takes kcal to kJ; the division then makes kJ of the
        // entropy, while the heat capacity below stays in J.
        entropy.push_back(kJPerKcal * thermo.total.entropy / 1000);
        heatCapacity.push_back(kJPerKcal * thermo.total.heatCapacity);
    }

    void store(PropDict& dict, std::span<const double> temperatures) const
    {
        storeArray(dict, "THERMO_RANGE_TEMPS", temperatures);
        storeArray(dict, "THERMO_RANGE_GIBBS", gibbs);
        storeArray(dict, "THERMO_RANGE_H", enthalpy);
        storeArray(dict, "THERMO_RANGE_S", entropy);
        storeArray(dict, "THERMO_RANGE_CV", heatCapacity);
    }
};

} // namespace

// The moments are three values in amu Å², as moment_ delivers them. The cut applies as given,
// without a flag to switch it on, and the entropy comes back in cal/(mol K), unlike the one in the
// result array of thermo2_.
int thermoc(const char* group, int order, int nvib, const double* frequencies, const double* moments,
            double* entropy, double mass, double cut, double limitH, double limitS, double limitCv,
            double temperature, double pressure, double scale, double* enthalpy, double* freeEnergy,
            double* heatCapacity, int* limitedModes, double* table)
{
    if (!moments || (!frequencies && nvib > 0))
        return code(Status::Failed);
    return guarded([&] {
        const std::string_view code = groupCodeOf(group);
        // Whether the molecule is linear follows from its group here, not from the moments.
        const bool linear = PointGroup{parseGroupCode(code)}.isLinear();
        const Rotor rotor{mass, asPoints(moments, 1)[0], linear, symmetryNumber(code, order)};
        // If the last two limits are both 0, the first is a common factor: 0.5 then means 0.5, 1
        // and 0.5. Otherwise the three stand for themselves, so 0.5, 1 and 0 leave the heat
        // capacity without a ceiling.
        const LowModeLimits limits = limitS == 0 && limitCv == 0 ? LowModeLimits::from(limitH)
                                                                 : LowModeLimits{limitH, limitS, limitCv};
        const Thermochemistry thermo = thermochemistryOf(rotor, {frequencies, countOf(&nvib)},
                                                         {temperature, pressure, scale, cut, limits});
        setIfGiven(entropy, thermo.total.entropy);
        setIfGiven(enthalpy, thermo.total.enthalpy);
        setIfGiven(freeEnergy, thermo.freeEnergy);
        setIfGiven(heatCapacity, thermo.total.heatCapacity);
        setIfGiven(limitedModes, thermo.limitedModes);
        if (table)
            writeTable(thermo, table);
    });
}

// Arguments come by pointer and text lengths by value at the end, in the way of Fortran callers.
// The unnamed ones are ignored.
int thermo2_(const int* nAtoms, const char* group, const int* order, const void*, const double* xyz,
             const double* temperature, const double* pressure, const int* nvib, const double* frequencies,
             const int* intOptions, const double* realOptions, const double* masses, const int* printLevel,
             double* result, const char* labels, const double* intensities, int* limitedModes, int,
             int labelLength)
{
    if (!allGiven(nAtoms, group, order, xyz, temperature, pressure, nvib, frequencies, intOptions,
                  realOptions, masses, printLevel, result))
        return code(Status::Failed);
    return guarded([&] {
        const std::span<const double> modes(frequencies, countOf(nvib));
        const ThermoConditions conditions = conditionsFrom(*temperature, *pressure, intOptions, realOptions);
        const Thermochemistry thermo =
            thermochemistryOf(hostRotor(nAtoms, xyz, masses, group, *order), modes, conditions);

        // The report only refers to `thermo` and `conditions`, which therefore have to outlive it.
        const ThermoReport report{thermo, conditions, thermoUnit(intOptions[MM_THERMO_INT_UNIT])};
        const bool hasCut = intOptions[MM_THERMO_INT_USE_CUT] != 0;
        if (*printLevel >= TableWithModes) {
            const bool labelled = !startsWithIgnoreCase(groupCodeOf(group), "C1");
            // A negative first intensity says that there are none. The test for modes comes before
            // it, so that an empty array is not read.
            const bool infrared = intensities && !modes.empty() && intensities[0] >= 0;
            const auto texts = fixedWidthTexts(labels, labelled ? modes.size() : 0, labelLength, 3);
            const ModeListing listing{modes, texts, {intensities, infrared ? modes.size() : 0}};
            report.printTable(hasCut, &listing);
        } else if (*printLevel == Table) {
            report.printTable(hasCut, nullptr);
        } else {
            printSummary(report, *printLevel);
        }
        // Runs at any print level, and after the table so that its lines follow it.
        reportMm4Enthalpy(thermo, report.unit);
        // The caller's array is written only now, so an exception in a step above leaves it as it
        // was.
        writeResult(thermo, result);
        setIfGiven(limitedModes, thermo.limitedModes);
    });
}

int thermorange_(const int* nAtoms, const char* group, const int* order, const void*, const double* xyz,
                 const double* first, const double* last, const double* step, const double* pressure,
                 const int* nvib, const double* frequencies, const int* intOptions, const double* realOptions,
                 const double* masses, const int* print, double* result, int)
{
    if (!allGiven(nAtoms, group, order, xyz, first, last, step, pressure, nvib, frequencies, intOptions,
                  realOptions, masses, print, result))
        return code(Status::Failed);
    return guarded([&] {
        ZQ_printf("\n");
        // The geometry is the same for the whole range, so the rotor is built once; only the
        // conditions change.
        const Rotor rotor = hostRotor(nAtoms, xyz, masses, group, *order);
        const ThermoUnit unit = thermoUnit(intOptions[MM_THERMO_INT_UNIT]);
        const std::vector<double> temperatures = temperaturesOf(*first, *last, *step);
        RangeColumns columns;
        for (double temperature : temperatures) {
            const ThermoConditions conditions =
                conditionsFrom(temperature, *pressure, intOptions, realOptions);
            const Thermochemistry thermo = thermochemistryOf(rotor, {frequencies, countOf(nvib)}, conditions);
            // The columns are still empty at the first temperature, which is how the heading gets
            // printed once. The append therefore has to stay behind this line.
            if (*print >= 1)
                printSummary({thermo, conditions, unit}, columns.gibbs.empty() ? RangeStart : RangeRow);
            reportMm4Enthalpy(thermo, unit);
            // Each pass overwrites the array, so the host is left with the figures of the last
            // temperature. With no temperatures it stays untouched.
            writeResult(thermo, result);
            columns.append(thermo);
        }
        // Stored once the whole range is done, so an exception on the way leaves these entries
        // unchanged.
        columns.store(globalProperties(), temperatures);
    });
}

// Has no status to return: if a pointer is null, the outputs simply keep their values.
void moment_(const int* nAtoms, const double* xyz, double* mass, double* moments, const double* masses)
{
    if (!allGiven(nAtoms, xyz, mass, moments, masses))
        return;
    guarded([&] {
        const Inertia inertia = inertiaOf(asPoints(xyz, countOf(nAtoms)), {masses, countOf(nAtoms)});
        *mass = inertia.mass;
        // Turns bohr² into Å², the unit that the rotational partition function expects.
        asPoints(moments, 1)[0] = angstromPerBohr * angstromPerBohr * inertia.moments;
    });
}

// Gives -1 for a collinear molecule, so callers should compare with 0 and not with 1.
int is_linear_(const int* nAtoms, const double* xyz)
{
    if (!xyz)
        return 0;
    return isCollinear(asPoints(xyz, countOf(nAtoms))) ? -1 : 0;
}
