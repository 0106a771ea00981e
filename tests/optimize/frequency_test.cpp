// The Hessian that a run leaves for frequencies: its values, its checks and its repair.
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/optimize/hessian_repair.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/rigid_motions.hpp"
#include "property/auxil/vibrations.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/suite_job.hpp"
#include <zqmin/vibrations.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zq::test {
namespace {

// Symmetry is not settled here; tests add NOSYMTRY or USESYMMETRY where it matters.
const std::string gasPhase = "MMFF94 LONGVDW POSTSOLVENT=NONE ";

// Takes the matrix by value, so the caller's Hessian survives whatever the solver does to its
// copy. The order is the solver's, and the tests compare it with ascending lists.
std::vector<double> eigenvaluesOf(std::vector<double> matrix)
{
    // The matrix is square and stored flat, so 81 elements give 9 values; rounding guards against
    // a root that falls just below the whole number.
    std::vector<double> values(std::lround(std::sqrt(matrix.size())));
    findEigenvalues(matrix, values);
    return values;
}

// The sizes are compared first, so the loop cannot read past the shorter span. A failed ASSERT
// leaves only this helper: the first bad element is reported and the calling test goes on.
void expectNear(std::span<const double> found, std::span<const double> expected, double tolerance)
{
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k)
        ASSERT_NEAR(found[k], expected[k], tolerance) << "element " << k;
}

TEST(FrequencyHessian, NumericalAndAnalyticAgreeAndIgnoreTranslations)
{
    for (const char* smiles : {"O", "CC(=O)NC", "CCCCCCCCCCCCO"}) {
        SCOPED_TRACE(smiles);
        const TestMolecule molecule = fromSmiles(smiles).displaced(0.05);
        Job numerical(molecule, gasPhase + "OPT NOSYMTRY FREQ"),
            analytic(molecule, gasPhase + "OPT NOSYMTRY FREQ_ANA");
        // Both jobs minimize from the same start. Their Hessians can be compared only if they end
        // in the same place, which the equal energies support.
        EXPECT_NEAR(numerical.runForEnergy(), analytic.runForEnergy(), 1e-6);
        expectNear(numerical->hessian, analytic->hessian, 1e-2);

        const std::size_t atoms = molecule.xyz.size();
        // Shifting the whole molecule changes no gradient, so in each row the x, y and z entries,
        // summed over the atoms, must vanish. For water that is 9 rows of 3 points each.
        for (std::size_t row = 0; row < 3 * atoms; ++row) {
            Vec3 sum;
            for (Vec3 curvature : asPoints(&analytic->hessian[3 * atoms * row], atoms))
                sum += curvature;
            EXPECT_LT(norm(sum), 1e-8);
        }
    }
}

TEST(FrequencyHessian, IsThatOfTheFreeMoleculeWhateverHeldIt)
{
    const CapturedOutput quiet;
    for (const char* holding : {"USESYMMETRY", "FREEZE=6-8", "CONSTRAIN"})
        for (const char* mode : {" FREQ", " FREQ_ANA", " FREQ_APPROX"}) {
            SCOPED_TRACE(std::string(holding) + mode);
            TestMolecule ethane = fromSmiles("CC");
            Job job(ethane, gasPhase + "OPT USESYMMETRY " + holding + mode);
            // Converted to a string because comparing two character pointers would compare
            // addresses.
            if (holding == std::string("CONSTRAIN"))
                job.constrain({0, 4}, 1.7);
            job.runForEnergy();
            // FREEZE=6-8 freezes exactly three atoms; in the other cases the count is 0 and the
            // flag must be off.
            EXPECT_EQ(job->runFlags.has(RunFlag::Frozen), std::ranges::count(job->movable, frozenAtom) == 3);

            // The reference is a single point at the geometry just reached, with no symmetry,
            // frozen atom or constraint, so anything that the holding added to the Hessian would
            // show as a difference.
            ethane.xyz = job->xyz;
            Job free(ethane, gasPhase + "SOPT NOSYMTRY FREQ_ANA");
            free.runForEnergy();
            expectNear(job->hessian, free->hessian, 1e-2);
        }
}

// The group neighbour lists give gradients only: analytic frequencies must fail rather than stand on blocks
// of zeros, and the check of numerical ones against the analytic Hessian is passed over, not read from
// blocks that were never made.
TEST(FrequencyHessian, TheGroupNeighbourListsGiveNoAnalyticHessianAndSaySo)
{
    const CapturedOutput quiet;
    const TestMolecule water = fromSmiles("O").displaced(0.05);
    EXPECT_NE(Job(water, gasPhase + "SOPT NOSYMTRY USE_TOVI_NB FREQ_ANA").run(), 0);

    // The plain job uses the ordinary lists, so agreement shows that the values are right and not
    // merely that the run passed.
    Job checked(water, gasPhase + "SOPT NOSYMTRY USE_TOVI_NB FREQ CHECK_HESS"),
        plain(water, gasPhase + "SOPT NOSYMTRY FREQ");
    EXPECT_EQ(checked.run(), 0);
    EXPECT_EQ(plain.run(), 0);
    expectNear(checked->hessian, plain->hessian, 1e-2);
}

TEST(FrequencyHessian, DoesNotOutliveItsGeometry)
{
    Job job(fromSmiles("CCO"), gasPhase + "SOPT NOSYMTRY FREQ");
    job.runForEnergy();
    EXPECT_FALSE(job->hessian.empty());
    // The same job now moves its atoms without asking for frequencies. A Hessian kept from the
    // first run would belong to the old geometry, so it must be gone.
    job.apply("OPT NOFREQ").runForEnergy();
    EXPECT_TRUE(job->hessian.empty());
}

TEST(FrequencyHessian, DipoleDerivativesAreByAtom)
{
    Job job(fromSmiles("O"), gasPhase + "OPT DOPROPARC");
    job.runForEnergy();
    // With fixed charges the dipole is the sum of charge times position, so its derivative by an
    // atom's position is that atom's charge on the diagonal and zero elsewhere. The charges
    // cancel: -0.86 + 2 * 0.43 = 0.
    constexpr double oxygen = -0.86 * 1.34483, hydrogen = 0.43 * 1.34483;
    const Mat3 expected[] = {Mat3::diagonal(oxygen), Mat3::diagonal(hydrogen), Mat3::diagonal(hydrogen)};
    const std::span<const double> stored = propertyValues(job->propDict, "DIPDERIV");
    // Each of the 3 atoms has a 3 by 3 block, 27 values in all; atom 1 starts at element 9.
    ASSERT_EQ(stored.size(), 27u);
    for (int atom = 0; atom < 3; ++atom)
        expectNear(stored.subspan(9 * atom, 9), constFlat(expected[atom].rows), 1e-5);
}

TEST(DerivativeChecks, TheAnalyticDerivativesPass)
{
    Job job(fromSmiles("CCO").displaced(0.1),
            gasPhase + "SOPT NOSYMTRY NUM_GRAD_STEP=1e-4 CHECK_HESS=2 PRINTLEV=3");
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 0); });
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    // The four lines must be present, or the absence of warnings could just mean that nothing was
    // checked.
    for (const char* part : {"Gradient:", "Hessian :", "HD-calc :", "PCG-Hess:"})
        EXPECT_NE(text.find(std::string(" Error in Analytical ") + part), std::string::npos) << part;
}

/// Near a minimum the gradient is small beside the energy. Widening the step until the energies differ by
/// a share of the energy made the numerical gradient wrong by up to half of it, and the check failed.
TEST(DerivativeChecks, AGradientCheckNearAMinimumPasses)
{
    TestMolecule molecule = fromSmiles("CC(F)(F)C(=O)N");
    {
        const CapturedOutput quiet;
        Job minimized(molecule.displaced(0.1), gasPhase + "OPT NOSYMTRY OPTCYCLE=1000");
        minimized.runForEnergy();
        // Copied out because the job, and its coordinates with it, ends with this block.
        molecule.xyz.assign(minimized.xyz().begin(), minimized.xyz().end());
    }

    Job job(molecule, gasPhase + "SOPT NOSYMTRY");
    job.runForEnergy();
    std::vector<Vec3> gradient(molecule.atomCount());
    evaluateCartesian(*job->ff, job.xyz(), Derivatives::Gradient, gradient);
    constexpr double h = 1e-4;
    for (int atom = 0; atom < molecule.atomCount(); ++atom) {
        for (int axis = 0; axis < 3; ++axis) {
            // A fresh copy for every coordinate, so that no displacement is carried into the next
            // one.
            std::vector<Vec3> xyz(job.xyz().begin(), job.xyz().end());
            double* coordinate = &flat(std::span<Vec3>(xyz))[3 * atom + axis];
            *coordinate += h;
            // First h above the start, then 2h back to h below it. The energy difference over 2h =
            // 2e-4 is the central difference, whose error falls with the square of h.
            const double above = evaluateCartesian(*job->ff, xyz, Derivatives::Gradient).energy;
            *coordinate -= 2 * h;
            const double below = evaluateCartesian(*job->ff, xyz, Derivatives::Gradient).energy;
            ASSERT_NEAR(flat(std::span<Vec3>(gradient))[3 * atom + axis], (above - below) / (2 * h), 1e-5);
        }
    }

    // The run's own check has to pass too, beside the difference taken by hand above.
    Job checked(molecule, gasPhase + "OPT NOSYMTRY CHECK_HESS=1");
    const std::string text = outputOf([&] { EXPECT_EQ(checked.run(), 0); });
    EXPECT_EQ(text.find("GRADIENT WARNING"), std::string::npos) << text;
}

TEST(DerivativeChecks, TooLongAStepIsNoticed)
{
    // The error of a central difference grows with the square of the step: 0.2 is 2000 times the
    // 1e-4 used above, so the error is about four million times larger.
    Job job(fromSmiles("O").displaced(0.1), gasPhase + "SOPT NOSYMTRY NUM_GRAD_STEP=0.2 CHECK_HESS=2");
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 15); });
    for (const char* part :
         {" GRADIENT WARNING:", " HESSIAN WARNING:", "ERROR: Problem detected in gradients"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(DerivativeChecks, ThirdDerivativesLeaveTheMoleculeAlone)
{
    TestMolecule water = fromSmiles("O");
    water.xyz = {{0, 0, 0}, {0.979, 0.001, 0.002}, {-0.24, 0.66, 0.68}};
    Job job(water, gasPhase + "SOPT NOSYMTRY NUM_GRAD_STEP=1e-6 CHECK_HESS=3");
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 0); });
    const std::string lead = " Numerical 3rd Derivatives :   Max   =";
    // Must stop the test here, as the number is read below from the place where this text ends.
    ASSERT_NE(text.find(lead), std::string::npos);

    // The largest is that of the oxygen along the bond that lies on x.
    const auto analyticCurvatureAt = [&](double x) {
        // Only the oxygen's x changes; element 0 of the Hessian is the second derivative of the
        // energy by that coordinate.
        TestMolecule moved = water;
        moved.xyz[0].x = x;
        Job analytic(moved, gasPhase + "SOPT NOSYMTRY FREQ_ANA");
        analytic.runForEnergy();
        return analytic->hessian[0];
    };
    // The change in curvature between x = -1e-4 and x = 1e-4, divided by 2e-4, is the third
    // derivative. Only its size is compared.
    const double largest = std::abs(analyticCurvatureAt(1e-4) - analyticCurvatureAt(-1e-4)) / 2e-4;
    EXPECT_NEAR(std::stod(text.substr(text.find(lead) + lead.size())), largest, 1e-3 * largest);
    EXPECT_EQ(job->xyz, water.xyz);
}

/// A Hessian for `xyz` with these curvatures along its internal motions, and none along the rigid ones.
std::vector<double> hessianWith(std::span<const Vec3> xyz, const std::vector<double>& curvatures)
{
    // What the curvatures leave over is rigid: water with 3 curvatures has 9 - 3 = 6 such motions,
    // a linear triatomic with 4 has 5.
    const std::size_t n = 3 * xyz.size(), rigidCount = n - curvatures.size();
    std::vector<double> modes(n * n), values(n), hessian(n * n);
    // Starts from a diagonal matrix with the distinct entries 1 to n, which helps to keep the
    // internal modes from falling together.
    for (std::size_t i = 0; i < n; ++i)
        modes[i * n + i] = 1.0 + static_cast<double>(i);
    // Projection gives the rigid motions the eigenvalue zero while the others stay positive, so
    // after sorting they fill the first rigidCount rows.
    projectOut(rigidMotions(xyz, std::vector(xyz.size(), 1.0), rigidCount == 5), modes);
    diagonalize(modes, values);
    // Adds curvature times the outer product of each internal mode with itself. Element i stands
    // in row i / n and column i % n: with n = 9, element 13 is row 1, column 4.
    for (std::size_t k = rigidCount; k < n; ++k)
        for (std::size_t i = 0; i < n * n; ++i)
            hessian[i] += curvatures[k - rigidCount] * modes[k * n + i / n] * modes[k * n + i % n];
    return hessian;
}

// Geometry and masses come from the job but the Hessian is passed in, so one from another job fits
// only if it has the same atoms, order and geometry.
std::vector<double> frequenciesOf(const Job& job, std::span<const double> hessian)
{
    std::vector<double> masses(job->xyz.size());
    require(getMasses(job->natoms(), job->atomicNumbers.data(), nullptr, masses.data()), "getMasses");
    return analyseVibrations({job->xyz, masses, hessian}, PointGroup{}).value().frequencies;
}

// A plain OPT FREQ looks at its Hessian only to leave a saddle point; the soft modes of these floppy minima
// are left as they are.
TEST(FrequencyHessian, TheHessianHandedBackIsTheTrueOne)
{
    std::map<std::string, SdRecord> chosen;
    for (const SdRecord& record : validationSuite("MMFF94_dative.sdf"))
        if (record.molecule.name == "CITDIS" || record.molecule.name == "COXZEU" ||
            record.molecule.name == "DEFYUI")
            chosen.emplace(record.molecule.name, record);
    // An empty choice skips the test, but a suite that lacks some of the three molecules fails at
    // the next check.
    if (chosen.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    ASSERT_EQ(chosen.size(), 3u);

    const CapturedOutput quiet;
    for (const auto& [name, record] : chosen) {
        SCOPED_TRACE(name);
        Job job = jobFor(record, "MMFF94 OPT FREQ");
        job.runForEnergy();
        ASSERT_TRUE(job->runFlags2.has(RunFlag2::NoNegativeHessian));

        TestMolecule minimum = record.molecule;
        minimum.xyz = job->xyz;
        // The record's charges and fields go along, so that the single point differs from the
        // first job only in geometry and keywords.
        Job differences = jobFor({minimum, record.formalCharges, record.fields}, "MMFF94 SOPT NOSYMTRY FREQ");
        differences.runForEnergy();

        const std::vector<double> found = frequenciesOf(job, job->hessian),
                                  expected = frequenciesOf(job, differences->hessian);
        ASSERT_EQ(found.size(), expected.size());
        // The lowest three modes are the soft ones, which a repair of the Hessian would change
        // most.
        for (std::size_t mode = 0; mode < 3; ++mode)
            EXPECT_NEAR(found[mode], expected[mode], 0.5) << "mode " << mode;
    }
}

// The inversion of ammonia passes through its planar form: under symmetry a minimization that starts there
// stays there, and the frequencies must tell.
TEST(FrequencyHessian, ASaddlePointIsReported)
{
    TestMolecule planar = fromSmiles("N"), pyramidal = planar;
    // Sets the hydrogens 120 degrees apart in the plane z = 0; the third, at a full turn, lies at
    // (1.02, 0, 0).
    for (int h = 1; h <= 3; ++h)
        planar.xyz[h] = 1.02 * Vec3{std::cos(2 * pi * h / 3), std::sin(2 * pi * h / 3), 0};
    for (const TestMolecule* start : {&planar, &pyramidal}) {
        const bool saddle = start == &planar;
        SCOPED_TRACE(saddle ? "planar" : "pyramidal");
        Job job(*start, "MMFF94 POSTSOLVENT=NONE OPT SECOND FREQ MMTHERMO DOPROPARC PRINTLEV=NORMAL");
        const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 0); });

        TestMolecule final = *start;
        final.xyz = job->xyz;
        Job differences(final, "MMFF94 POSTSOLVENT=NONE SOPT NOSYMTRY FREQ");
        differences.runForEnergy();
        const std::vector<double> expected = frequenciesOf(job, differences->hessian);
        // Four atoms give 12 - 6 = 6 vibrations. An imaginary one is returned as a negative
        // number, so it comes first.
        ASSERT_EQ(expected.size(), 6u);
        EXPECT_EQ(expected[0] < -100, saddle) << expected[0];
        EXPECT_GT(expected[1], 100);

        // The flag, the property and the printed text must agree with the reference, both when
        // there is a saddle point and when there is none.
        EXPECT_EQ(job->runResult.has(ResultFlag::SaddlePoint), saddle);
        EXPECT_EQ(propertyValues(job->propDict, "MM_IMAGINARY_MODES")[0], saddle ? 1 : 0);
        EXPECT_EQ(text.find("saddle point, with 1 imaginary frequency") != std::string::npos, saddle) << text;
    }
}

// The eigen-solver of the frequencies against LAPACK, on the Hessians of real molecules in kcal/(mol Å²).
TEST(FrequencyHessian, TheEigenSolverAgreesWithLapackOverTheSuite)
{
    const std::vector<SdRecord> records = validationSuite("MMFF94_dative.sdf");
    if (records.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput quiet;
    double worstValue = 0;
    for (const SdRecord& record : records) {
        Job job = jobFor(record, "MMFF94 SOPT NOSYMTRY FREQ_ANA");
        job.runForEnergy();
        const int n = 3 * job->natoms();
        // Each solver gets a copy of its own, since the first writes its vectors over the matrix;
        // job->hessian stays whole for the residual below.
        std::vector<double> vectors = job->hessian, reference = job->hessian, values(n), referenceValues(n);
        ssqeig_ab_(&n, vectors.data(), values.data());
        ssqeig2_(&n, reference.data(), referenceValues.data());
        // The values are sorted, so the largest in size stands at one of the two ends. It scales
        // the errors, which would otherwise depend on the stiffest bond.
        const double largest = std::max(std::abs(referenceValues.front()), std::abs(referenceValues.back()));
        for (int k = 0; k < n; ++k)
            worstValue = std::max(worstValue, std::abs(values[k] - referenceValues[k]) / largest);
        for (int k = 0; k < n; k += 7) { // a sample of the vectors: A v = λ v
            double residual = 0;
            for (int i = 0; i < n; ++i) {
                // Begins with -λ v for this row, and the loop adds A v, so an exact eigenvector
                // leaves zero. Vector k occupies n elements from n * k.
                double row = -values[k] * vectors[n * k + i];
                for (int j = 0; j < n; ++j)
                    row += job->hessian[i * n + j] * vectors[n * k + j];
                residual = std::max(residual, std::abs(row));
            }
            ASSERT_LT(residual, 1e-10 * largest) << record.molecule.name << " vector " << k;
        }
    }
    EXPECT_LT(worstValue, 1e-10);
}

TEST(HessianRepair, SoftModesAreLiftedApart)
{
    std::vector<Vec3> bent = fromSmiles("C").displaced(0.3).xyz;
    // Methane has 15 coordinates, so 9 curvatures leave 6 zeros, which must stay. The six
    // curvatures below 2 come back between 1.8 and 1.95, the close pair 0.3 and 0.30005 now 0.001
    // apart, while 2.5, 30 and 400 are kept.
    std::vector<double> hessian = hessianWith(bent, {-0.5, -0.2, 0.3, 0.30005, 1.0, 1.9, 2.5, 30, 400});
    EXPECT_EQ(fixHessian(hessian, bent, false, -2), Status::Ok);
    expectNear(eigenvaluesOf(hessian),
               std::vector{0., 0., 0., 0., 0., 0., 1.8, 1.81, 1.8225, 1.8235, 1.825, 1.95, 2.5, 30., 400.},
               1e-9);

    // These points lie on one line through the origin, so there are five rigid motions and not
    // six, and the one negative curvature is lifted to 1.8.
    std::vector<Vec3> line{{-1, -2, -3}, {0, 0, 0}, {0.5, 1, 1.5}};
    hessian = hessianWith(line, {-1, 5, 6, 7});
    EXPECT_EQ(fixHessian(hessian, line, false, -2), Status::Ok);
    expectNear(eigenvaluesOf(hessian), std::vector{0., 0., 0., 0., 0., 1.8, 5., 6., 7.}, 1e-9);
}

TEST(HessianRepair, RotationalCurvatureIsNoImaginaryModeAndIsKept)
{
    std::vector<Vec3> xyz = fromSmiles("O").displaced(0.2).movedRigidly().xyz;
    const std::vector<double> motions = rigidMotions(xyz, std::vector(3, 1.0), false);
    std::vector<double> hessian = hessianWith(xyz, {0.5, 10, 20});
    // Element 45 = 5 * 9 begins the sixth rigid motion, a rotation. Subtracting 0.03 times its
    // outer product gives that rotation a curvature of -0.03.
    for (int i = 0; i < 81; ++i)
        hessian[i] -= 0.03 * motions[45 + i / 9] * motions[45 + i % 9];
    // With the saddle search on, the negative rotation must not push the atoms away. The second
    // call lifts the internal 0.5 to 1.8025 and leaves -0.03 as it is.
    EXPECT_EQ(fixHessian(hessian, xyz, true, -2), Status::Ok);
    EXPECT_EQ(fixHessian(hessian, xyz, false, -2), Status::Ok);
    expectNear(eigenvaluesOf(hessian), std::vector{-0.03, 0., 0., 0., 0., 0., 1.8025, 10., 20.}, 1e-9);
}

TEST(HessianRepair, ASaddleMovesTheAtomsAndASoundHessianNothing)
{
    const CapturedOutput quiet;
    const std::vector<Vec3> start = fromSmiles("O").xyz;
    for (const bool saddle : {false, true}) {
        std::vector<Vec3> xyz = start;
        const std::vector<double> original = hessianWith(xyz, {saddle ? -3.0 : 3.0, 10, 20});
        std::vector<double> hessian = original;
        EXPECT_EQ(fixHessian(hessian, xyz, saddle, -2), saddle ? pushedOffSaddle : Status::Ok);
        // Compared exactly in both cases: leaving a saddle moves the atoms but does not rewrite
        // the Hessian.
        EXPECT_EQ(hessian, original);
        double longest = 0;
        for (int atom = 0; atom < 3; ++atom)
            longest = std::max(longest, distance(xyz[atom], start[atom]));
        // The push is measured by the atom that moves farthest, which goes 0.25; the others may go
        // less.
        EXPECT_NEAR(longest, saddle ? 0.25 : 0, 1e-12);
    }
}

} // namespace
} // namespace zq::test
