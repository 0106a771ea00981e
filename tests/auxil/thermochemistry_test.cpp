/*
 * Checks ideal-gas thermochemistry against reference entropies, thermodynamic identities and exact
 * printed lines. A Gas holds coordinates in angstroms and converts them to bohr for each call,
 * either straight to the C++ functions through at() or to the exported routines through report()
 * and range(), which return the printed text and leave numbers in `result`. Some routines also
 * read and write a global property store, so the tests that use it share a fixture that empties it
 * afterwards.
 */
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/units.hpp"
#include "property/auxil/thermochemistry.hpp"
#include "tests/auxil/shapes.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/vibrations.h>

#include <gmock/gmock.h>

#include <string>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;

// The gas constant is in cal/(mol K), and 0.29815 is the temperature in thousands of kelvins, so
// roomRT is in kcal/mol: 1.9871923 * 0.29815 = 0.5925.
constexpr double gasConstant = 1.9871923, roomRT = gasConstant * 0.29815;
constexpr double hydrogen = 1.007825, oxygen = 15.994915;

/// A molecule and the options with which a host hands it to the exported routines.
struct Gas {
    std::vector<Vec3> xyz;
    std::vector<double> masses, frequencies;
    const char* group;
    int order = 1;

    // Zeros leave the options off, so a test sets just those it needs.
    int intOptions[100] = {};
    double realOptions[100] = {};
    double result[MM_THERMO_COUNT] = {};

    std::vector<Vec3> bohr() const
    {
        std::vector<Vec3> converted = xyz;
        // Changes the copy; xyz itself stays in angstroms.
        for (Vec3& position : converted)
            position /= angstromPerBohr;
        return converted;
    }

    std::string report(int printLevel, const char* labels = nullptr, const double* intensities = nullptr)
    {
        const int n = static_cast<int>(xyz.size()), nvib = static_cast<int>(frequencies.size());
        const double temperature = 298.15, pressure = 1;
        // The options start as zeros, so without this the scale factor would be 0.
        realOptions[MM_THERMO_REAL_SCALE] = 1;
        return outputOf([&] {
            // bohr() returns a temporary that lives until the call ends, so the pointer into it is
            // valid throughout. The closing 3, 3 are the string lengths: three characters for the
            // group and three for each mode's label.
            thermo2_(&n, group, &order, nullptr, constFlat(bohr()).data(), &temperature, &pressure, &nvib,
                     frequencies.data(), intOptions, realOptions, masses.data(), &printLevel, result, labels,
                     intensities, nullptr, 3, 3);
        });
    }

    std::string range(double first, double last, double step)
    {
        const int n = static_cast<int>(xyz.size()), nvib = static_cast<int>(frequencies.size()), print = 1;
        const double pressure = 1;
        realOptions[MM_THERMO_REAL_SCALE] = 1;
        return outputOf([&] {
            // One call covers all the temperatures, and `result` is left with the values of the
            // last.
            thermorange_(&n, group, &order, nullptr, constFlat(bohr()).data(), &first, &last, &step,
                         &pressure, &nvib, frequencies.data(), intOptions, realOptions, masses.data(), &print,
                         result, 3);
        });
    }

    Thermochemistry at(const ThermoConditions& conditions) const
    {
        return thermochemistryOf(rotorOf(bohr(), masses, group, order), frequencies, conditions);
    }
};

Gas steam()
{
    return {water().xyz, {oxygen, hydrogen, hydrogen}, {1595, 3657, 3756}, "C2v", 2};
}

TEST(Thermochemistry, StandardEntropies)
{
    // Entropies are in cal/(mol K) at 298.15 K and 1 atm, zero-point energies in kcal/mol. Steam
    // has (1595 + 3657 + 3756) / 2 = 4504 cm-1, which is 12.878 kcal/mol. The cases cover an atom,
    // two linear molecules and a bent one.
    const struct {
        Gas gas;
        double entropy, zeroPoint;
    } cases[] = {{{{{}}, {39.948}, {}, "C1 "}, 36.983, 0},
                 {{{{}, 1.0977 * zAxis}, {14.003074, 14.003074}, {2330}, "DIH"}, 45.759, 3.331},
                 {steam(), 45.063, 12.878},
                 {{carbonDioxide().xyz, {12, oxygen, oxygen}, {667, 667, 1333, 2349}, "Dih"}, 51.070, 7.171}};
    for (const auto& [gas, expectedEntropy, zeroPoint] : cases) {
        const int n = static_cast<int>(gas.xyz.size()), nvib = static_cast<int>(gas.frequencies.size());
        double mass = 0, moments[3], entropy = 0;
        // The table's length depends on the number of modes, and the totals follow the entries of
        // the modes. With the three modes of steam it has 34 entries, the zero-point energy at 25
        // and the entropy at 32.
        std::vector<double> table(5 * nvib + 19);
        // Supplies the mass and moments of inertia that thermoc needs, so it must run first.
        moment_(&n, constFlat(gas.bohr()).data(), &mass, moments, gas.masses.data());
        thermoc(gas.group, gas.order, nvib, gas.frequencies.data(), moments, &entropy, mass, 0, 0, 0, 0,
                298.15, 1, 1, nullptr, nullptr, nullptr, nullptr, table.data());
        EXPECT_NEAR(entropy, expectedEntropy, 0.005) << gas.group;
        EXPECT_NEAR(table[5 * nvib + 10], zeroPoint, 0.001) << gas.group;
        EXPECT_EQ(table[5 * nvib + 17], entropy);
    }
}

TEST(Thermochemistry, ObeysTheThermodynamicIdentities)
{
    Gas gas = steam();
    // At 500 K a mode of 150 cm-1 is well excited, so vibration takes a real part in the
    // identities.
    gas.frequencies[0] = 150;
    const Thermochemistry colder = gas.at({499.99, 3}), here = gas.at({500, 3}), warmer = gas.at({500.01, 3});
    // Central differences over 0.02 K; the factor 1e-3 turns kcal into cal. The slope of the free
    // energy is -S.
    EXPECT_NEAR((warmer.freeEnergy - colder.freeEnergy) / 0.02e-3, -here.total.entropy, 1e-5);
    // The enthalpy rises with the heat capacity at constant pressure, which for an ideal gas is
    // the listed one plus R.
    EXPECT_NEAR((warmer.total.enthalpy - colder.total.enthalpy) / 0.02e-3,
                here.total.heatCapacity + gasConstant, 1e-5);
    // Going from 3 atm down to 1 atm raises the entropy by R ln 3, about 2.183 cal/(mol K).
    EXPECT_NEAR(gas.at({500, 1}).total.entropy - here.total.entropy, gasConstant * std::log(3), 1e-6);
    EXPECT_NEAR(here.idealGas, gasConstant * 0.5, 1e-7);
}

TEST(Thermochemistry, OnlyTheZeroPointEnergyIsLeftAtAbsoluteZero)
{
    const Thermochemistry frozen = steam().at({0.1});
    EXPECT_NEAR(frozen.freeEnergy, 12.878, 0.001);
    // Equal to the last bit: no T * S term may remain in the free energy, although the entropy
    // below is not zero.
    EXPECT_EQ(frozen.total.enthalpy, frozen.freeEnergy);
    EXPECT_NEAR(frozen.total.entropy, 3.5 * gasConstant, 1e-6);
    // At 0.2 K the exponent for 1595 cm-1 is about 11,500, far beyond what exp() can hold in a
    // double, and the result must still be 0 rather than NaN.
    EXPECT_EQ(steam().at({0.2}).vibration.heatCapacity, 0);
}

TEST(Thermochemistry, SoftModesAreLimited)
{
    Gas gas = steam();
    gas.frequencies = {-300, 40, 50, 250, 610, 625};
    const Thermochemistry thermo = gas.at({.frequencyCut = 40, .limits = LowModeLimits::from(0.5)});
    // Tells which terms of a mode sit at their limits of RT/2, R and R/2, and whether its
    // zero-point energy was dropped.
    const auto atLimits = [&](int i) {
        const ModeTerm& mode = thermo.modes[i];
        return std::vector{match(mode.enthalpy, roomRT / 2, 1e-7), match(mode.entropy, gasConstant, 1e-7),
                           match(mode.heatCapacity, gasConstant / 2, 1e-7), mode.zeroPoint == 0};
    };
    // The imaginary mode and the one exactly at the cut of 40 lose their zero-point energy; 50
    // keeps it. At 250 the entropy, about 0.87 R, is already below its limit. At 610 only the heat
    // capacity, about 0.508 R, still exceeds R/2, and at 625 it is about 0.493 R, so nothing is
    // limited.
    EXPECT_THAT(atLimits(0), ElementsAre(true, true, true, true));
    EXPECT_THAT(atLimits(1), ElementsAre(true, true, true, true));
    EXPECT_THAT(atLimits(2), ElementsAre(true, true, true, false));
    EXPECT_THAT(atLimits(3), ElementsAre(true, false, true, false));
    EXPECT_THAT(atLimits(4), ElementsAre(false, false, true, false));
    EXPECT_EQ(thermo.limitedModes, 5);
}

TEST(Thermochemistry, SymmetryNumbers)
{
    // Counts proper rotations only, so D3h gives 6 and Td 12. An N in the code takes the axis from
    // `order` (DNH with 6 gives 12), while D10 with order 0 takes it from its digits and gives 20.
    // Letter case does not matter.
    const struct {
        const char* code;
        int order, expected;
    } cases[] = {{"C2V", 0, 2},  {"CNV", 3, 3},  {"Cs ", 1, 1},  {"S4 ", 2, 2},
                 {"D3h", 3, 6},  {"DNH", 6, 12}, {"D10", 0, 20}, {"Td ", 3, 12},
                 {"TH ", 2, 12}, {"OH ", 4, 24}, {"Ih ", 5, 60}, {"Dih", 1, 2}};
    for (auto [code, order, expected] : cases)
        EXPECT_EQ(symmetryNumber(code, order), expected) << code;
}

TEST(ThermoReport, TableListsEachMode)
{
    Gas gas = steam();
    // A negative frequency stands for an imaginary one and is printed as "i 100.000"; the star
    // marks its terms as limited.
    gas.frequencies[0] = -100;
    gas.intOptions[MM_THERMO_INT_UNIT] = MM_THERMO_UNIT_KCAL;
    gas.intOptions[MM_THERMO_INT_USE_CUT] = 1;
    gas.realOptions[MM_THERMO_REAL_CUT] = 20;
    gas.realOptions[MM_THERMO_REAL_LIMIT] = 0.5;
    const double intensities[] = {1, 2, 3};
    const std::string text = gas.report(3, "A1 A1 B2 ", intensities);
    for (const char* line : {"\n  Standard Thermodynamic quantities at 298.15 K and 1.00 atm\n\n",
                             "  Ignoring Vibrations less than 20.0000008.2 cm-1\n",
                             "  Modifying values for 1 low frequency terms\n\n",
                             "cm-1  kcal/mol  kcal/mol cal/mol.K cal/mol.K  Ground IR Int.\n",
                             "\n  1* A1   i 100.000    0.0000    0.2962    1.9872    0.9936    0.00   1.00\n",
                             "\n  3  B2    3756.000    5.3695    0.0000    0.0000    0.0000  100.00   3.00\n",
                             "\n          Ideal Gas              0.5925                    \n"})
        EXPECT_THAT(text, HasSubstr(line));
    // Level 3 lists the modes and level 2 leaves them out. Level 0 prints nothing here, but only
    // because no MM4 properties are stored.
    EXPECT_THAT(gas.report(2), testing::Not(HasSubstr("3756")));
    EXPECT_THAT(gas.report(-1), HasSubstr("Gibb's Correction (Hv-TSv)"));
    EXPECT_EQ(gas.report(0), "");
}

class GlobalThermoProperties : public testing::Test {
    // The store is shared by the whole process, and leftover MM4 terms would make report(0) print
    // text in other tests.
    void TearDown() override { globalProperties() = {}; }

protected:
    static std::vector<double> stored(const char* name)
    {
        const auto values = propertyValues(globalProperties(), name);
        return {values.begin(), values.end()};
    }
};

TEST_F(GlobalThermoProperties, RangeIsStoredInJoules)
{
    Gas gas = steam();
    const std::string text = gas.range(100, 300, 100);
    EXPECT_EQ(std::ranges::count(text, '\n'), 1 + 3 + 3);
    EXPECT_THAT(stored("THERMO_RANGE_TEMPS"), ElementsAre(100, 200, 300));
    // About 45.1 cal/(mol K) at 300 K, times 4.184 / 1000, gives 0.1887 kJ/(mol K).
    EXPECT_NEAR(stored("THERMO_RANGE_S").at(2), 0.1887, 0.0002);
    EXPECT_DOUBLE_EQ(stored("THERMO_RANGE_GIBBS").at(2), 4.184 * gas.result[MM_THERMO_FREE_ENERGY]);

    // A step of 0 yields the first temperature alone, and a range that ends below its start yields
    // none. Both replace the stored arrays, so nothing is left of the earlier range.
    gas.range(100, 300, 0);
    EXPECT_THAT(stored("THERMO_RANGE_TEMPS"), ElementsAre(100));
    EXPECT_EQ(gas.range(300, 100, 100), "\n");
    EXPECT_THAT(stored("THERMO_RANGE_CV"), ElementsAre());
}

TEST_F(GlobalThermoProperties, Mm4EnthalpyOfFormation)
{
    Gas gas = steam();
    storeScalar(globalProperties(), "MM4_HOFTERM1", -70);
    // The fifth correction appears in the report as the VESCF energy in kJ: 5 * 4.184 = 20.92.
    storeArray(globalProperties(), "MM4_HOFCORR", std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_THAT(gas.report(0),
                testing::AllOf(HasSubstr("Enthalpy(mm4)="), HasSubstr("VESCF Energy        20.9200")));
    // Unlike the range arrays, the MM4 values are stored in the unit of `result`, without the
    // factor 4.184.
    const double enthalpy = gas.result[MM_THERMO_TOTAL_H] - 70;
    EXPECT_THAT(stored("MM4_ENTH"), ElementsAre(DoubleNear(enthalpy, 1e-12)));
    EXPECT_THAT(stored("MM4_HOF"), ElementsAre());

    // The heat of formation needs this increment; until it is stored, MM4_HOF stays empty and just
    // the enthalpy is reported.
    storeScalar(globalProperties(), "PARTITION_ENERGY_INCREMENT", 0.5);
    EXPECT_THAT(gas.report(0), HasSubstr("HOF(mm4)     ="));
    EXPECT_THAT(stored("MM4_HOF"), ElementsAre(DoubleNear(enthalpy + 9.5, 1e-12)));
}

} // namespace
} // namespace zq::test
