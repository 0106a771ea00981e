/*
 * Checks vibrational analysis on Hessians put together from springs, for which the wavenumbers can
 * be worked out by hand. Springs collects coordinates, masses and a Hessian in kcal/mol per square
 * angstrom, and passes them to analyseVibrations or to the exported routines. One test goes
 * through the exported steps in order, from mass weighting to the choice of modes, and compares
 * the outcome with the one-call analysis. The remaining tests cover the selection of modes by
 * magnitude and the printed layouts.
 */
#include "property/auxil/vibrations.hpp"
#include "tests/auxil/shapes.hpp"

#include <zqmin/vibrations.h>

#include <gmock/gmock.h>

#include <limits>
#include <string>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

// Turns a force constant in mdyn/Å into kcal/mol per square angstrom.
constexpr double kcalPerMdynAngstrom = 143.9325;

/// A Hessian made of harmonic terms k (b · dx)² / 2, with k in mdyn/Å.
struct Springs {
    std::vector<Vec3> xyz;
    std::vector<double> masses;
    // Sized from xyz, which must therefore be declared before it: three atoms give 9 * 9 = 81
    // entries.
    std::vector<double> hessian = std::vector<double>(9 * xyz.size() * xyz.size());

    void add(double k, const std::vector<Vec3>& b)
    {
        // b holds one vector for each atom, flattened to 3N numbers. The term added is k times the
        // outer product of b with itself; it is symmetric, so row and column order give the same
        // matrix. Repeated calls add up.
        const std::span<const double> row = constFlat(b);
        for (std::size_t i = 0; i < row.size(); ++i)
            for (std::size_t j = 0; j < row.size(); ++j)
                hessian[i + row.size() * j] += kcalPerMdynAngstrom * k * row[i] * row[j];
    }

    HarmonicModel model() const { return {xyz, masses, hessian}; }
};

double wavenumber(double k, double mass)
{
    // In cm-1 for k in mdyn/Å and mass in atomic mass units: 22.4 and 7.0015 give about 2330.
    return 1302.79 * std::sqrt(k / mass);
}

TEST(Vibrations, DiatomicSpringUnderEveryFormOfItsCode)
{
    const Vec3 along = normalized({1, 2, -2});
    // The bond points along no coordinate axis, so a mix-up of components would show.
    Springs nitrogen{{{}, 1.0977 * along}, {14.00307, 14.00307}};
    nitrogen.add(22.4, {along, -along});
    // A diatomic vibrates with its reduced mass, here half an atom's. The factor takes cm-1 to
    // kcal/mol and includes the half of the zero-point energy: 2330 gives 3.331.
    const double expected = 0.00142957 * wavenumber(22.4, 14.00307 / 2);

    std::vector<double> entropies;
    for (const char* code : {"DIH", "Dih", "C1 "}) {
        const int n = 2, order = 1;
        double result[MM_THERMO_COUNT] = {};
        // A marker: the routine must leave this slot untouched.
        result[MM_THERMO_UNUSED] = 42;
        vib_freqc_(&n, constFlat(nitrogen.xyz).data(), nullptr, nitrogen.hessian.data(),
                   nitrogen.masses.data(), code, &order, result, 3);
        EXPECT_NEAR(result[MM_THERMO_ZPE], expected, 1e-4 * expected) << code;
        // RT, the share of two rotations. It holds for C1 too, so the molecule is seen to be
        // linear from its geometry and not from the code.
        EXPECT_NEAR(result[MM_THERMO_H_ROTATION], 0.59248, 1e-5) << code;
        EXPECT_EQ(result[MM_THERMO_UNUSED], 42);
        entropies.push_back(1000 * result[MM_THERMO_TOTAL_S]);
    }
    // Under C1 the symmetry number is 1 instead of 2, which adds R ln 2, about 1.377, to the
    // entropy.
    const double unsymmetric = 45.759 + 1.9872 * std::log(2);
    EXPECT_THAT(entropies, ElementsAre(DoubleNear(45.759, 0.005), DoubleNear(45.759, 0.005),
                                       DoubleNear(unsymmetric, 0.005)));
}

/// The valence force field of a linear XY2 molecule (Herzberg, Infrared and Raman Spectra, ch. II).
TEST(Vibrations, SlightlyBentCarbonDioxideKeepsBothBends)
{
    constexpr double carbon = 12, oxygen = 15.9949, stretch = 15.3, bend = 0.565;
    // The carbon lies 3e-5 off the line, and the molecule must still count as linear, with 3 * 3 -
    // 5 = 4 vibrations. Treated as bent, it would lose one of the two bends.
    Springs molecule{{{3e-5, 0, 0}, {0, 0, 1.162}, {0, 0, -1.162}}, {carbon, oxygen, oxygen}};
    molecule.add(stretch, {-zAxis, zAxis, {}});
    molecule.add(stretch, {zAxis, {}, -zAxis});
    for (Vec3 side : {xAxis, yAxis})
        molecule.add(bend, {-2 * side, side, side});

    // The effective mass when carbon moves against both oxygens: 15.9949 / 3.666 = 4.363. The
    // expected wavenumbers are about 663 twice, 1274 and 2440.
    const double lighter = oxygen / (1 + 2 * oxygen / carbon);
    const auto near = [](double value) { return DoubleNear(value, 1e-4 * value); };
    for (GroupCode code : {GroupCode::DInfH, GroupCode::C1})
        EXPECT_THAT(analyseVibrations(molecule.model(), {code})->frequencies,
                    ElementsAre(near(wavenumber(2 * bend, lighter)), near(wavenumber(2 * bend, lighter)),
                                near(wavenumber(stretch, oxygen)), near(wavenumber(stretch, lighter))));
}

/// Three equal masses joined by equal springs have the eigenvalues 3/2, 3/2 and 3 times k/m.
Springs triangle(double k)
{
    Springs ring{grown({{6, xAxis}}, {turnZ(3)}).xyz, {12, 12, 12}};
    for (int a = 0; a < 3; ++a) {
        std::vector<Vec3> b(3);
        // A unit vector along the side, with the opposite sign at its other end, so moving the
        // whole ring costs no energy. The remainder by 3 closes the ring.
        b[a] = normalized(ring.xyz[a] - ring.xyz[(a + 1) % 3]);
        b[(a + 1) % 3] = -b[a];
        ring.add(k, b);
    }
    return ring;
}

TEST(Vibrations, RigidMotionsAreProjectedOutAndSoftOrImaginaryModesStay)
{
    for (double k : {5.0, 1e-4, -5.0}) {
        Springs ring = triangle(k);
        // These two springs resist a shift along z and a turn about z. Without projection they
        // would add false modes or displace true ones.
        ring.add(9, {zAxis, zAxis, zAxis});
        ring.add(9, {cross(zAxis, ring.xyz[0]), cross(zAxis, ring.xyz[1]), cross(zAxis, ring.xyz[2])});
        const auto analysis = analyseVibrations(ring.model(), {GroupCode::Dnh, 3});
        // Imaginary modes are reported as negative numbers, so the sign of k is carried over. For
        // k = 5 the breathing mode is at about 1457 and the pair at 1030; for k = 1e-4 they are at
        // 6.5 and 4.6.
        const double breathing = std::copysign(wavenumber(3 * std::abs(k), 12), k);
        const auto near = [](double value) { return DoubleNear(value, 1e-4 * std::abs(value)); };
        EXPECT_THAT(analysis->frequencies,
                    testing::UnorderedElementsAre(near(breathing / std::sqrt(2)),
                                                  near(breathing / std::sqrt(2)), near(breathing)));
        // The stiff ring has no limited terms; the soft and the imaginary modes are all limited.
        // Imaginary modes carry no zero-point energy, but soft ones do.
        EXPECT_EQ(analysis->result()[MM_THERMO_LIMITED_MODES], k == 5 ? 0 : 3);
        EXPECT_EQ(analysis->result()[MM_THERMO_ZPE] == 0, k < 0);
    }
}

TEST(Vibrations, MasslessPointsAreLeftOutAndBadInputIsRefused)
{
    // The point of mass 0 must not turn the atom into a diatomic: no modes are left, and the
    // entropy is that of a single argon atom.
    Springs argon{{{}, xAxis}, {39.948, 0}};
    const auto analysis = analyseVibrations(argon.model(), {});
    EXPECT_TRUE(analysis->frequencies.empty());
    EXPECT_NEAR(analysis->thermo.total.entropy, 36.983, 0.005);

    Springs broken = triangle(1);
    // One entry that is not a number makes the whole analysis come back empty instead of spreading
    // into the frequencies.
    broken.hessian[10] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(analyseVibrations(broken.model(), {}));
}

TEST(Vibrations, ExportedStepsAddUpToTheAnalysis)
{
    Springs ring = triangle(5);
    ring.masses = {1, 12, 16};
    // This term resists rigid motion as well, so the projection has real work to do. The unequal
    // masses do the same for the mass weighting.
    ring.add(3, {xAxis, zAxis, {}});
    const std::vector<double> expected = analyseVibrations(ring.model(), {})->frequencies;

    const int atoms = 3, n = 9, printLevel = 0;
    std::vector<double> h = ring.hessian, projector(81), motions(54), work(81), values(9);
    masswt_(&atoms, &n, h.data(), ring.masses.data());
    // Taken after mass weighting and before projection, because projectm_ overwrites h.
    std::vector<double> byProducts = h;
    projectm_(&atoms, &n, &printLevel, constFlat(ring.xyz).data(), projector.data(), motions.data(), h.data(),
              ring.masses.data());
    // Applies the projector to both sides of the copy, in place, which must give the same matrix
    // as projectm_.
    onetr_(&n, &n, projector.data(), projector.data(), work.data(), byProducts.data(), byProducts.data());
    EXPECT_THAT(h, testing::Pointwise(DoubleNear(1e-10), byProducts));

    ssqeig_ab_(&n, h.data(), values.data());
    // ssqeig_ab_ leaves the eigenvectors in h, nine numbers each, and the last belongs to the
    // stiffest mode.
    const std::vector<double> stiffest(h.end() - n, h.end());
    std::string labels = "1  2  3  4  5  6  7  8  9  ";
    int nvib = 0;
    normout_(&atoms, &n, nullptr, h.data(), values.data(), labels.data(), &nvib, nullptr, nullptr, nullptr,
             "Cs ", constFlat(ring.xyz).data(), 1, 3, 3);
    // Of nine modes six are rigid motions. normout_ drops them and moves the rest to the front,
    // keeping labels, vectors and values in step: the former ninth vector is now the third,
    // unchanged.
    ASSERT_EQ(nvib, 3);
    EXPECT_EQ(labels.substr(0, 9), "7  8  9  ");
    EXPECT_EQ(std::vector(h.begin() + 2 * n, h.begin() + 3 * n), stiffest);
    for (int mode = 0; mode < nvib; ++mode)
        EXPECT_NEAR(wavenumber(values[mode] / kcalPerMdynAngstrom, 1), expected[mode], 1e-4 * expected[mode]);
}

TEST(ModeSelection, KeepsTheLeastMagnitudesWithTiesInOrder)
{
    const double list[] = {-3, 2, 2e6, -2};
    const int m = 4, k = 4, slot = 2, position = 9;
    int positions[4] = {};
    double magnitudes[4];
    // Positions count from 1. The magnitudes 2 and 2 tie and keep their order in the list, 2
    // before 4, and 3 comes next. The entry 2e6 exceeds the initial 123456.78, so the last slot
    // stays unfilled with position 0.
    check_value_(&k, positions, magnitudes, &m, list);
    EXPECT_THAT(positions, ElementsAre(2, 4, 1, 0));
    EXPECT_THAT(magnitudes, ElementsAre(2, 2, 3, 123456.78));

    // Puts position 9 with magnitude |-3| = 3 into slot 2, moves the later entries down and drops
    // the last. It does not sort: 3 now stands before 2, so the caller has to choose the right
    // slot.
    insert_value_(&position, &slot, &list[0], &k, positions, magnitudes);
    EXPECT_THAT(positions, ElementsAre(2, 9, 4, 1));
    EXPECT_THAT(magnitudes, ElementsAre(2, 3, 2, 3));
}

TEST(ModeReport, Layouts)
{
    const int one = 1, three = 3;
    int intOptions[100] = {};
    double realOptions[100] = {};
    // The scale shows up in the plain list, where 1595 is printed as 797.50, but the table of
    // vectors prints 1595.00 unscaled.
    realOptions[MM_THERMO_REAL_SCALE] = 0.5;
    const double vector[] = {0.1, -0.2, 0.3}, frequency = 1595;
    const auto printed = [&](int table) {
        intOptions[MM_THERMO_INT_MODE_TABLE] = table;
        testing::internal::CaptureStdout();
        normoutwrite_(&one, &three, &one, "XYZ", vector, &frequency, "A1 ", intOptions, realOptions,
                      "O1      ", 1, 3, 8);
        return testing::internal::GetCapturedStdout();
    };
    const std::string title = "\n  Normal Modes and Vibrational Frequencies (cm-1)\n";
    EXPECT_EQ(printed(0), title + "  Frequencies scaled by 0.500\n\n    797.50  A1 \n\n\n");
    EXPECT_EQ(printed(1), title + "\n\n"
                                  "                  1595.00          \n"
                                  "                     A1           \n"
                                  "              X      Y      Z    \n"
                                  " O1         0.100 -0.200  0.300  \n\n\n");
}

} // namespace
} // namespace zq::test
