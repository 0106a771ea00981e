/*
 * Prints thermochemical results as fixed-width tables and, where MM4 data are present, works out
 * an enthalpy of formation. Energies stay in kcal/mol throughout and are multiplied by the unit
 * factor only when printed. A table consists of the conditions, the column heads, optional lines
 * for the modes, the vibrational sum and the totals. The MM4 part takes its input from the global
 * property dictionary and stores its results there.
 */
#include "property/auxil/thermo_report.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace zq {
namespace {

constexpr const char* longRule = "----------";
constexpr const char* rule = "-------";

void printConditions(const ThermoConditions& conditions, bool announceCut)
{
    ZQ_printf("\n  Standard Thermodynamic quantities at %.2f K and %.2f atm\n\n", conditions.temperature,
              conditions.pressure);
    if (announceCut)
        ZQ_printf("  Ignoring Vibrations less than %f8.2 cm-1\n", conditions.frequencyCut);
    if (conditions.frequencyScale != 1)
        ZQ_printf("  Scaling frequencies by %8.5f\n", conditions.frequencyScale);
}

void printRule()
{
    // The precision in `%9.4s` cuts the last rule to four dashes, still padded to nine columns.
    ZQ_printf("  %4s  %11s %9s %9s %9s %9.4s\n", "--", longRule, rule, rule, rule, rule);
}

// Without `modes` the table shows only sums, and the unit of the frequencies is left blank at the
// same width.
void printColumnHeads(ThermoUnit unit, const ModeListing* modes)
{
    ZQ_printf("  %4s  %11s %9s %9s %9s %9s  %6s\n", "", "Term  ", "ZPE   ", "Enthalpy", "Entropy", "Cv   ",
              "% in ");
    ZQ_printf("  %4s  %11s %5s/mol %5s/mol %3s/mol.K %3s/mol.K  %6s %6s\n", "", modes ? "cm-1" : " ",
              unit.energy, unit.energy, unit.small, unit.small, "Ground",
              modes && !modes->intensities.empty() ? "IR Int." : " ");
    printRule();
}

void printModeLine(const Thermochemistry& thermo, const ModeListing& modes, int i, double f)
{
    // Index i is shared by the terms and the frequencies, and by the labels and intensities unless
    // those lists are empty.
    const ModeTerm& mode = thermo.modes[i];
    const double frequency = modes.frequencies[i];
    const char mark = i < thermo.limitedModes ? '*' : ' ';
    // Both layouts use 19 characters up to the end of the frequency, so lines with and without
    // labels stay aligned under the same heads.
    std::string line =
        modes.labels.empty()
            ? strprintf("  %4d%c %11.3f %9.4f %9.4f %9.4f %9.4f  %6.2f", i + 1, mark, frequency,
                        f * mode.zeroPoint, f * mode.enthalpy, f * mode.entropy, f * mode.heatCapacity,
                        100 * mode.groundFraction)
            : strprintf("%3d%c %3s%11.3f %9.4f %9.4f %9.4f %9.4f  %6.2f", i + 1, mark,
                        modes.labels[i].c_str(), frequency, f * mode.zeroPoint, f * mode.enthalpy,
                        f * mode.entropy, f * mode.heatCapacity, 100 * mode.groundFraction);
    // An imaginary frequency is held as a negative number and shown with an i: `   -123.400`
    // becomes `  i 123.400`. The replacement has the same length, so the columns do not shift.
    if (const std::size_t sign = line.find("  -"); frequency < 0 && sign != std::string::npos)
        line.replace(sign, 3, " i ");
    if (!modes.intensities.empty())
        appendf(line, " %6.2f", modes.intensities[i]);
    ZQ_printf("%s\n", line.c_str());
}

// The zero-point column stays blank, since these terms have no such part.
void printTerm(const char* name, const ThermoTerm& term, double f)
{
    ZQ_printf("  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", name, "", f * term.enthalpy, f * term.entropy,
              f * term.heatCapacity);
}

void printTotals(const Thermochemistry& thermo, double f)
{
    // The ideal gas term contributes to the enthalpy column alone.
    ZQ_printf("  %4s  %11s %9s %9.4f %9s %9s\n", "", "Ideal Gas", "", f * thermo.idealGas, "", "");
    printTerm("Translation", thermo.translation, f);
    printTerm("Rotation", thermo.rotation, f);
    ZQ_printf("  %4s  %11s %9s %9s %9s %9s\n", "", longRule, "", rule, rule, rule);
    printTerm("Totals", thermo.total, f);
    ZQ_printf("\n Vibrational(v) Corrections:\n");
    ZQ_printf("  %18s %8s %9.4f  \n", "Temp. Correction", "Hv   ", f * thermo.total.enthalpy);
    ZQ_printf("  %18s %8s %9.4f  \n", "Entropy Correction", "(Hv-TSv)", f * thermo.freeEnergy);
}

/// In kcal/mol. Of these only the first three enter the enthalpy of formation.
struct Mm4Terms {
    double baseTerm, anharmonic;
    std::optional<double> partition;
    double strain, dipoleDipole, vescf, bondAtomic;
};

Mm4Terms readMm4Terms(const PropDict& dict)
{
    // A missing property counts as zero. The partition term is read without this default, because
    // its absence changes both the label printed and what is stored.
    const auto number = [&](std::string_view name, int row) {
        return propertyNumber(dict, name, {row}).value_or(0);
    };
    const auto correction = [&](int row) { return number("MM4_HOFCORR", row); };
    // Two of the terms are net values. If rows 3, 4 and 2 hold 5.0, 1.5 and 2.0, `vescf` is 4.5.
    return {.baseTerm = number("MM4_HOFTERM1", 1),
            .anharmonic = correction(9),
            .partition = propertyNumber(dict, "PARTITION_ENERGY_INCREMENT"),
            .strain = number("MM_ENERGY", 1),
            .dipoleDipole = number("MM_ENERGY", 21),
            .vescf = correction(3) + correction(4) - correction(2),
            .bondAtomic = correction(7) - correction(10)};
}

// `formation` arrives already summed. It includes the base term, which has no line of its own, and
// leaves out the strain, dipole, VESCF and bond lines, so the printed lines do not add up to it.
void printMm4Terms(const Mm4Terms& terms, double thermal, double formation, double f)
{
    ZQ_printf("\n");
    ZQ_printf("   Enthalpy of formation terms:\n");
    ZQ_printf("    Strain Energy  %12.4f   \n", f * terms.strain);
    ZQ_printf("    Dipole-Dipole  %12.4f   \n", f * terms.dipoleDipole);
    ZQ_printf("    VESCF Energy   %12.4f   \n", f * terms.vescf);
    ZQ_printf("    Bond/Atomic E  %12.4f %s\n", f * terms.bondAtomic, "(NBE-HATOM)");
    ZQ_printf("    Thermo Energy  %12.4f   \n", f * thermal);
    ZQ_printf("    Anharmonic E   %12.4f (TOR)\n", f * terms.anharmonic);
    if (terms.partition)
        ZQ_printf("    Partition Fn.  %12.4f\n", f * *terms.partition);
    ZQ_printf("    -------------    ----------\n");
    // The result is called a heat of formation only if the partition term is known. Both formats
    // take the same single number.
    ZQ_printf(terms.partition ? "    HOF(mm4)     = %12.4f\n" : "    Enthalpy(mm4)= %12.4f\n", f * formation);
    ZQ_printf("\n");
}

} // namespace

// One factor serves energies and entropies alike, because kcal to kJ and cal to J have the same
// ratio. An unknown code gives kJ.
ThermoUnit thermoUnit(int code)
{
    if (code == MM_THERMO_UNIT_KCAL)
        return {1, "cal", "kcal"};
    if (code == MM_THERMO_UNIT_AU)
        return {0.0015936012188902426, "au", "kau"};
    return {kJPerKcal, "J", "kJ"};
}

void ThermoReport::printTable(bool announceCut, const ModeListing* modes) const
{
    const double f = unit.factor;
    printConditions(conditions, announceCut);
    if (thermo.limitedModes != 0)
        ZQ_printf("  Modifying values for %d low frequency terms\n\n", thermo.limitedModes);
    printColumnHeads(unit, modes);
    if (modes) {
        // The terms set the number of lines, so the listing must have at least as many
        // frequencies.
        for (int i = 0; i < std::ssize(thermo.modes); ++i)
            printModeLine(thermo, *modes, i, f);
        printRule();
    }
    const ThermoTerm& sum = thermo.vibration;
    // The vibrational sum is printed whether or not the modes are listed.
    ZQ_printf("  %17s %9.4f %9.4f %9.4f %9.4f\n", "Total Vibrations", f * sum.zeroPoint, f * sum.enthalpy,
              f * sum.entropy, f * sum.heatCapacity);
    if (modes)
        ZQ_printf("\n");
    printTotals(thermo, f);
}

void ThermoReport::printTemperatureHeading() const
{
    ZQ_printf("\n  Temperature Corrections for %8.2f K \n\n", conditions.temperature);
}

// The temperature in the text is fixed and not taken from `conditions`, so the line is right only
// for a result computed at 298.15 K.
void ThermoReport::printGibbsCorrection() const
{
    ZQ_printf("\n");
    ZQ_printf("  %18s %8s %9.4f  (STP, T=298.15)\n", "Gibb's Correction", "(Hv-TSv)",
              unit.factor * thermo.freeEnergy);
}

// Belongs above a series of printRangeRow lines. In both, the temperature ends after 19
// characters, so the two formats must be changed together.
void ThermoReport::printRangeHeading() const
{
    ZQ_printf("  %4s  %11s %9s %9s %9s %9s  %6s\n", "", "Temperature", "", "Enthalpy", "Entropy", "Cv   ",
              "Hv-TSv");
    ZQ_printf("  %4s  %11s %9s %5s/mol %3s/mol.K %3s/mol.K %5s/mol %6s\n", "", "K   ", "", unit.energy,
              unit.small, unit.small, unit.energy, "");
    ZQ_printf("  %4s  %11s %9s %9s %9s %9s %9s\n", "", longRule, "", rule, rule, rule, rule);
}

void ThermoReport::printRangeRow() const
{
    const double f = unit.factor;
    ZQ_printf("  %6s %8.2f K %9s %9.4f %9.4f %9.4f %9.4f\n", "", conditions.temperature, "",
              f * thermo.total.enthalpy, f * thermo.total.entropy, f * thermo.total.heatCapacity,
              f * thermo.freeEnergy);
}

void reportMm4Enthalpy(const Thermochemistry& thermo, ThermoUnit unit)
{
    PropDict& dict = globalProperties();
    // The presence of this property marks a calculation with MM4 data; without it nothing is
    // printed or stored.
    if (!findProperty(dict, "MM4_HOFTERM1"))
        return;
    const Mm4Terms terms = readMm4Terms(dict);
    // With a thermal enthalpy of 5, a base term of -30, an anharmonic term of 0.5 and a partition
    // term of 0.3, `enthalpy` is -25 and `formation` -24.2.
    const double enthalpy = thermo.total.enthalpy + terms.baseTerm;
    const double formation = terms.anharmonic + terms.partition.value_or(0) + enthalpy;
    printMm4Terms(terms, thermo.total.enthalpy, formation, unit.factor);
    // Stored in kcal/mol whatever unit was printed, and without the anharmonic and partition
    // terms. The full sum is stored only if the partition term exists.
    storeScalar(dict, "MM4_ENTH", enthalpy);
    if (terms.partition)
        storeScalar(dict, "MM4_HOF", formation);
}

} // namespace zq
