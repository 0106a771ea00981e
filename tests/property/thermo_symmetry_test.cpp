// The thermochemistry of whole jobs from starts that are not exactly symmetric, judged against the
// textbook rigid-rotor entropy of the final geometry.

#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <gtest/gtest.h>

#include <zqmin/vibrations.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zq::test {
namespace {

/// Principal moments of inertia in amu Å², ascending, by the Jacobi method on the 3x3 tensor.
std::array<double, 3> principalMoments(std::span<const Vec3> xyz, std::span<const double> masses)
{
    Vec3 centre;
    double total = 0;
    for (std::size_t atom = 0; atom < xyz.size(); ++atom) {
        centre += masses[atom] * xyz[atom];
        total += masses[atom];
    }
    centre = centre / total;
    // The tensor about the centre of mass: a diagonal element gathers m(r² - c²), an off-diagonal
    // one -m times the product of the two coordinates.
    double a[3][3] = {};
    for (std::size_t atom = 0; atom < xyz.size(); ++atom) {
        const Vec3 r = xyz[atom] - centre;
        const double c[3] = {r.x, r.y, r.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] += masses[atom] * ((i == j ? dot(r, r) : 0) - c[i] * c[j]);
    }
    // Clearing one off-diagonal element can refill another that was already cleared, so the three
    // pairs are swept repeatedly. There is no test for convergence; the number of sweeps is fixed.
    for (int sweep = 0; sweep < 50; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // An element that is already zero needs no turn. Without this check atan2 could
                // answer pi, and the quarter turn would merely swap two axes.
                if (std::abs(a[p][q]) < 1e-300)
                    continue;
                // This angle makes the new a[p][q] vanish. With atan2, equal diagonal elements
                // give an eighth of a turn instead of a division by zero.
                const double theta = 0.5 * std::atan2(2 * a[p][q], a[q][q] - a[p][p]);
                const double c = std::cos(theta), s = std::sin(theta);
                // The columns are turned first and the rows afterwards, which together keep the
                // matrix symmetric. Both old values are copied out before either is overwritten.
                for (int k = 0; k < 3; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
            }
    std::array<double, 3> moments{a[0][0], a[1][1], a[2][2]};
    // The rotations leave the moments in no particular order, and the linear formula relies on the
    // largest being last.
    std::ranges::sort(moments);
    return moments;
}

/// The rigid-rotor entropy in cal/(mol K) at 298.15 K (CODATA constants; McQuarrie, Statistical
/// Mechanics, ch. 8).
double textbookRotationalEntropy(std::array<double, 3> moments, int sigma, bool linear)
{
    constexpr double h = 6.62607015e-34, k = 1.380649e-23, amuAngstrom2 = 1.66053906660e-27 * 1e-20;
    constexpr double R = 8.314462618 / 4.184, T = 298.15;
    // The rotational temperature in kelvin, for a moment given in amu Å².
    const auto theta = [&](double moment) {
        return h * h / (8 * std::numbers::pi * std::numbers::pi * moment * amuAngstrom2 * k);
    };
    // A linear molecule has one moment of zero, which would make the product below vanish. It has
    // only two axes to turn about, hence 1 in place of 1.5.
    if (linear)
        return R * (std::log(T / (sigma * theta(moments[2]))) + 1);
    const double product = theta(moments[0]) * theta(moments[1]) * theta(moments[2]);
    // The symmetry number lowers the entropy by R ln sigma, which is 4.94 cal/(mol K) for a sigma
    // of 12.
    return R * (std::log(std::sqrt(std::numbers::pi * T * T * T / product) / sigma) + 1.5);
}

struct Rotor {
    const char* smiles;
    int sigma;
    bool linear;
    const char* group;
};

// Finding only a subgroup would at least halve the symmetry number and raise the entropy by R ln 2
// = 1.38 or more, far beyond the tolerance of 0.01 used below.
constexpr Rotor rotors[] = {
    {"C", 12, false, "Td"},
    {"C1=CC=CC=C1", 12, false, "D6h"},
    {"FS(F)(F)(F)(F)F", 24, false, "Oh"},
    {"O=C=O", 2, true, "Dih"},
};

TEST(ThermochemistrySymmetry, RotationalEntropyHasTheSymmetryNumberOfTheFinalGeometry)
{
    const CapturedOutput quiet;
    for (const Rotor& rotor : rotors)
        for (const char* symmetry : {"", "NOSYMTRY "})
            for (double noise : {3e-3, 1e-2}) {
                int right = 0;
                for (unsigned seed = 1; seed <= 20; ++seed) {
                    // The molecule is turned and shifted as a whole before the atoms are
                    // displaced, so its axes do not lie along x, y and z. The fixed seeds make a
                    // failure repeatable.
                    const TestMolecule start =
                        fromSmiles(rotor.smiles).movedRigidly(seed).displaced(noise, seed);
                    Job job(start,
                            std::string("MMFF94 POSTSOLVENT=NONE DOPROPARC MMTHERMO OPT FREQ ") + symmetry);
                    job.runForEnergy();
                    // The stored value is per kcal, the textbook one per cal.
                    const double found =
                        1000 * propertyValues(job->propDict, "MM_THERMS")[MM_THERMO_S_ROTATION];
                    // The moments come from the job's own final geometry and masses, so a small
                    // change in the minimum shifts both sides alike.
                    const double expected = textbookRotationalEntropy(
                        principalMoments(job->xyz, job->atomMasses), rotor.sigma, rotor.linear);
                    // The entropy alone does not identify the group: Td and D6h share a symmetry
                    // number of 12.
                    if (std::abs(found - expected) < 0.01 &&
                        propertyText(job->propDict, "MM_THERMO_GROUP") == rotor.group)
                        ++right;
                    else
                        ADD_FAILURE() << rotor.smiles << " " << symmetry << noise << " seed " << seed << ": "
                                      << found << " against " << expected << " in "
                                      << propertyText(job->propDict, "MM_THERMO_GROUP").value_or("none");
                }
                EXPECT_EQ(right, 20) << rotor.smiles << " " << symmetry << noise;
            }
}

TEST(ThermochemistrySymmetry, TheArchiveNamesTheGroupOfTheThermochemistry)
{
    const CapturedOutput quiet;
    const TemporaryDirectory directory;
    // With NOSYMTRY the job is not told to use symmetry, yet the archive has to name the group
    // found for the thermochemistry.
    Job job(fromSmiles("C").displaced(3e-3), "MMFF94 POSTSOLVENT=NONE OPT FREQ NOSYMTRY");
    job.runForEnergy();
    ASSERT_EQ(writeMmArchive(job.get(), (directory / "methane.arc").c_str()), 0);
    const std::string text = directory.read("methane.arc");
    // Only the text before the geometry is searched. The archive writes the group in capitals, TD,
    // where the dictionary has Td.
    const std::string levelLine = text.substr(0, text.find("GEOMETRY"));
    EXPECT_NE(levelLine.find("FREQ TD"), std::string::npos) << levelLine;
}

} // namespace
} // namespace zq::test
