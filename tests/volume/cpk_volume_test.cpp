#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/text.hpp"
#include "property/volume/cpk_volume.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/random.hpp"
#include "tests/support/sd_file.hpp"
#include "tests/volume/solid_angle_share.hpp"

#include <zqmin/volume.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using Spheres = std::vector<Sphere>;

template <class... Input>
CpkMeasures measured(const Input&... input)
{
    auto cpk = measureCpk(input...);
    EXPECT_TRUE(cpk);
    return cpk.value_or(CpkMeasures{});
}

CpkMeasures measured(const Spheres& spheres)
{
    return measured<Spheres>(spheres);
}

double areaOf(double radius)
{
    return 4 * pi * square(radius);
}

double volumeOf(double radius)
{
    return areaOf(radius) * radius / 3;
}

/// Along evenly spread rays from the centre, the share is the stretch where the sphere's power is the least.
SphereShare fractionsByQuadrature(const Spheres& spheres, int index)
{
    constexpr int rays = 20'000;
    const auto [centre, r] = spheres[index];
    SphereShare sum;
    for (int ray = 0; ray < rays; ++ray) {
        const double z = 1 - (2 * ray + 1.0) / rays, turn = ray * pi * (3 - std::sqrt(5));
        const Vec3 u{std::sqrt(1 - z * z) * std::cos(turn), std::sqrt(1 - z * z) * std::sin(turn), z};
        double from = 0, to = r;
        bool exposed = true;
        for (int k = 0; k < std::ssize(spheres); ++k) {
            if (k == index)
                continue;
            const Vec3 d = spheres[k].centre - centre;
            const double limit = (normSquared(d) + r * r - square(spheres[k].radius)) / (2 * dot(u, d));
            if (dot(u, d) > 0)
                to = std::min(to, limit);
            else
                from = std::max(from, limit);
            exposed = exposed && distance(r * u, d) >= spheres[k].radius;
        }
        sum.area += exposed;
        sum.volume += from < to ? (std::pow(to, 3) - std::pow(from, 3)) / std::pow(r, 3) : 0;
    }
    return {sum.area / rays, sum.volume / rays};
}

void expectQuadratureAgrees(const Spheres& spheres)
{
    CpkMeasures cpk;
    EXPECT_EQ(outputOf([&] { cpk = measured(spheres); }), "");
    for (int k = 0; k < std::ssize(spheres); ++k) {
        const SphereShare expected = fractionsByQuadrature(spheres, k);
        EXPECT_NEAR(cpk.atomAreas[k] / areaOf(spheres[k].radius), expected.area, 2e-3) << k;
        EXPECT_NEAR(cpk.atomVolumes[k] / volumeOf(spheres[k].radius), expected.volume, 1e-3) << k;
    }
}

TEST(CpkVolume, EveryEntryPointRefusesCoordinatesThatAreNotFinite)
{
    const CapturedOutput quiet;
    const int n = 2, elements[] = {1, 1}, second = 1, everySphere = 1;
    const double table[] = {0.5, 1.55};
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        const double xyz[] = {0, 0, 0, 1.1, bad, 0}, x[] = {0, 1.1}, y[] = {0, bad}, zeros[] = {0, 0};
        double area = -7, volume = -7, radii[] = {1.55, 1.55}, areas[] = {-7, -7}, volumes[] = {-7, -7};
        EXPECT_EQ(getvolume_(&n, xyz, elements, table + 1, &volume, &area, areas, volumes), 1);
        EXPECT_EQ(GetCPKVolumeAreaExp(&n, xyz, elements, table, &volume, &area, areas), 0);
        EXPECT_EQ(getCPKav1at(&n, &second, x, y, zeros, radii, areas, volumes), 1);
        int failedSphere = 0;
        volume_(areas, volumes, x, y, zeros, radii, &n, &everySphere, &second, &failedSphere);
        EXPECT_EQ(failedSphere, 1);
        EXPECT_EQ(std::vector({area, volume, areas[0], areas[1], volumes[0], volumes[1]}),
                  std::vector<double>(6, -7));
    }
}

TEST(CpkVolume, TwoSpheresMatchTheLensFormulaAtEveryEntryPoint)
{
    constexpr double expectedArea = 40.903536, expectedVolume = 23.552520;
    const int n = 2, elements[] = {1, 1};
    const double xyz[] = {0, 0, 0, 1.1, 0, 0}, table[] = {0.5, 1.55};
    double area = 0, volume = 0, areas[2], volumes[2];
    ASSERT_EQ(getvolume_(&n, xyz, elements, table + 1, &volume, &area, areas, volumes), 0);
    EXPECT_NEAR(area, expectedArea, 1e-6);
    EXPECT_NEAR(volume, expectedVolume, 1e-6);
    EXPECT_DOUBLE_EQ(volumes[1], volume / 2);

    double otherArea = 0, otherVolume = 0;
    ASSERT_EQ(GetCPKVolumeAreaExp(&n, xyz, elements, table, &otherVolume, &otherArea, nullptr), 1);
    EXPECT_EQ(otherArea, area);
    EXPECT_EQ(otherVolume, volume);

    const double x[] = {0, 1.1}, zeros[] = {0, 0};
    double radii[] = {1.55, 1.55}, oneArea[] = {-1, -1}, oneVolume[] = {-1, -1};
    const int second = 1, everySphere = 1;
    EXPECT_EQ(getCPKav1at(&n, &second, x, zeros, zeros, radii, oneArea, oneVolume), 0);
    EXPECT_EQ(oneArea[0], -1);
    EXPECT_EQ(oneArea[1], areas[1]);
    EXPECT_EQ(oneVolume[1], volumes[1]);

    int failedSphere = 0;
    volume_(oneArea, oneVolume, x, zeros, zeros, radii, &n, &everySphere, &second, &failedSphere);
    EXPECT_EQ(failedSphere, -1);
    EXPECT_EQ(oneArea[0], areas[0]);
}

TEST(CpkVolume, SmallMoleculesWithDefaultRadii)
{
    const CpkMeasures water = measured(
        std::vector<Vec3>{{0, 0, 0.117}, {0.757, 0, -0.469}, {-0.757, 0, -0.469}}, std::array{8, 1, 1});
    EXPECT_NEAR(water.area, 36.284, 1e-3);
    EXPECT_NEAR(water.volume, 19.301, 1e-3);

    constexpr double h = 0.63;
    const CpkMeasures methane = measured(
        std::vector<Vec3>{{}, {h, h, h}, {h, -h, -h}, {-h, h, -h}, {-h, -h, h}}, std::array{6, 1, 1, 1, 1});
    EXPECT_NEAR(methane.area, 51.275, 1e-3);
    EXPECT_NEAR(methane.volume, 33.144, 1e-3);

    std::vector<Vec3> xyz;
    std::vector<int> elements;
    for (int k = 0; k < 6; ++k) {
        const Vec3 outward{std::cos(k * pi / 3), std::sin(k * pi / 3), 0};
        xyz.insert(xyz.end(), {1.39 * outward, 2.48 * outward});
        elements.insert(elements.end(), {6, 1});
    }
    const CpkMeasures benzene = measured(xyz, elements);
    EXPECT_NEAR(benzene.area, 114.85, 1e-2);
    EXPECT_NEAR(benzene.volume, 98.985, 1e-2);
    for (int atom = 2; atom < 12; ++atom) // although all the carbons' planes meet in the axis
        EXPECT_NEAR(benzene.atomVolumes[atom], benzene.atomVolumes[atom % 2], 1e-10);
}

TEST(CpkVolume, RandomClustersMatchQuadrature)
{
    Random random(1);
    for (int cluster = 0; cluster < 60; ++cluster) {
        Spheres spheres(7);
        for (Sphere& sphere : spheres)
            sphere = {random.point(1.5), random.uniform(0.8, 2.0)};
        expectQuadratureAgrees(spheres);
    }
}

/// On a lattice, planes coincide, pass through centres and meet in common lines and points.
Spheres latticeCluster(Random& random)
{
    Spheres spheres;
    for (int site = 0; site < 27; ++site)
        if (random.below(2))
            spheres.push_back(
                {{double(site % 3), double(site / 3 % 3), double(site / 9)}, std::sqrt(1 + random.below(3))});
    return spheres;
}

// The solid-angle reference, against which the suite is compared, has to be right where planes coincide.
TEST(SolidAngleReference, DegenerateClustersMatchQuadrature)
{
    Random random(2);
    for (int cluster = 0; cluster < 10; ++cluster) {
        const Spheres spheres = latticeCluster(random);
        const CpkMeasures cpk = solidAngleMeasures(spheres);
        for (int k = 0; k < std::ssize(spheres); ++k) {
            const SphereShare expected = fractionsByQuadrature(spheres, k);
            EXPECT_NEAR(cpk.atomAreas[k] / areaOf(spheres[k].radius), expected.area, 2e-3) << k;
            EXPECT_NEAR(cpk.atomVolumes[k] / volumeOf(spheres[k].radius), expected.volume, 1e-3) << k;
        }
    }
}

TEST(SolidAngleReference, DegenerateClustersDoNotFeelRotationOrNoise)
{
    Random random(3);
    for (int cluster = 0; cluster < 600; ++cluster) {
        Spheres spheres = latticeCluster(random);
        const CpkMeasures exact = solidAngleMeasures(spheres);
        const double noise = std::pow(10, -7 - cluster % 12);
        const Mat3 rotation = random.rotation();
        for (Sphere& sphere : spheres)
            sphere.centre = rotation * sphere.centre + random.point(noise);
        const CpkMeasures moved = solidAngleMeasures(spheres);
        for (std::size_t k = 0; k < spheres.size(); ++k)
            ASSERT_NEAR(moved.atomAreas[k], exact.atomAreas[k], 1e-5) << cluster;
        ASSERT_NEAR(moved.volume, exact.volume, 1e-5 + 100 * noise) << cluster;
    }
}

/// The volume of the part of a ball of radius r beyond a plane at `offset` from its centre.
double segmentVolume(double r, double offset)
{
    const double h = r - offset;
    return pi * h * h * (3 * r - h) / 3;
}

TEST(CpkVolume, CapsAndPlanesThroughTheCentreMatchAnalyticShares)
{
    // One cap at offset x r: the area fraction (1 + x) / 2 and the volume fraction (2 + 3x - x^3) / 4.
    const auto capFractions = [](double x) { return std::vector{(1 + x) / 2, (2 + 3 * x - x * x * x) / 4}; };
    // A plane through the centre takes the half x > 0; a small sphere's cap crosses its rim, half on each
    // side.
    const double capOffset = (square(3.2) + 9 - 1) / (2 * 3.2);
    const struct {
        const char* what;
        Spheres spheres;
        std::vector<double> share; ///< area and volume of the first sphere
    } cases[] = {
        {"a shallow cap", {{{}, 2}, {{2.5, 0, 0}, 1.5}}, capFractions(0.8)},
        {"a cap beyond the centre", {{{}, 1}, {{1.5, 0, 0}, 2}}, capFractions(-0.25)},
        {"a half and a crossing cap",
         {{{}, 3}, {{4, 0, 0}, 5}, {{0, 3.2, 0}, 1}},
         {(2 * pi * 9 - pi * 3 * (3 - capOffset)) / areaOf(3),
          (volumeOf(3) / 2 - segmentVolume(3, capOffset) / 2) / volumeOf(3)}},
        {"three planes through one line", // a wedge of 45 degrees
         {{{1, 0, 0}, 1}, {{}, std::sqrt(2.0)}, {{1, 1, 0}, std::sqrt(2.0)}, {{2, 1, 0}, std::sqrt(3.0)}},
         {0.125, 0.125}},
    };
    for (const auto& [what, spheres, share] : cases) {
        const CpkMeasures cpk = measured(spheres);
        EXPECT_NEAR(cpk.atomAreas[0] / areaOf(spheres[0].radius), share[0], 1e-12) << what;
        EXPECT_NEAR(cpk.atomVolumes[0] / volumeOf(spheres[0].radius), share[1], 1e-12) << what;
    }
}

TEST(CpkVolume, ArcEndsOnOneGreatCircleBoundAHemisphere)
{
    // The second sphere's plane with the last passes through its centre, and the ends of its arcs lie on
    // that plane's circle, so that the spherical polygon they form is half the sphere.
    expectQuadratureAgrees({{{0, 1, 0}, std::sqrt(2.0)},
                            {{1, 1, 0}, std::sqrt(2.0)},
                            {{2, 1, 0}, 1},
                            {{1, 2, 0}, std::sqrt(3.0)}});
}

/// Equal spheres on the sites of a 3 x 3 x 3 cube of edge 2, the middle one first.
Spheres cubicLattice(double radius)
{
    Spheres spheres;
    for (int site = 0; site < 27; ++site)
        spheres.push_back({{double(site % 3), double(site / 3 % 3), double(site / 9)}, radius});
    std::swap(spheres[0], spheres[13]);
    return spheres;
}

TEST(CpkVolume, CapsWhoseCirclesTouchDoNotCross)
{
    // The last sphere's two caps touch at one point.
    expectQuadratureAgrees(
        {{{2, 0, 0}, std::sqrt(2.0)}, {{0, 2, 0}, std::sqrt(2.0)}, {{1, 0, 1}, std::sqrt(2.0)}});
}

TEST(CpkVolume, AFestoonWithOppositeCornersBoundsAHemisphere)
{
    // The second sphere keeps the half x < 0 between two parallel caps: the corners of its one festoon lie
    // on the circle x = 0, two by two opposite.
    expectQuadratureAgrees(
        {{{0, 0, 0}, 1}, {{0, 1, 0}, std::sqrt(2.0)}, {{1, 1, 0}, std::sqrt(3.0)}, {{0, 2, 0}, 1}});
}

TEST(CpkVolume, TheMiddleOfACubicLatticeKeepsItsCell)
{
    // Each neighbour along an axis cuts a cap off at 0.5, and below 1 / sqrt 2 no two caps meet.
    constexpr double r = 0.6;
    const CpkMeasures cpk = measured(cubicLattice(r));
    EXPECT_NEAR(cpk.atomAreas[0], areaOf(r) - 6 * 2 * pi * r * (r - 0.5), 1e-12);
    EXPECT_NEAR(cpk.atomVolumes[0], volumeOf(r) - 6 * segmentVolume(r, 0.5), 1e-12);

    // From sqrt 3 / 2 on, the middle sphere's share is its whole cell, a unit cube, and its surface is
    // covered.
    for (const double covering : {0.9, 1.0}) {
        const CpkMeasures covered = measured(cubicLattice(covering));
        EXPECT_NEAR(covered.atomVolumes[0], 1, 1e-12) << covering;
        EXPECT_NEAR(covered.atomAreas[0], 0, 1e-12) << covering;
    }

    // In between, the planes of a sphere meet three at a time in the cube's edges.
    for (const double between : {0.65, 0.75, 0.8, 0.85}) {
        const Spheres spheres = cubicLattice(between);
        const CpkMeasures shares = measured(spheres), reference = solidAngleMeasures(spheres);
        for (std::size_t k = 0; k < spheres.size(); ++k) {
            EXPECT_NEAR(shares.atomAreas[k], reference.atomAreas[k], 1e-10) << between << " " << k;
            EXPECT_NEAR(shares.atomVolumes[k], reference.atomVolumes[k], 1e-10) << between << " " << k;
        }
    }
}

TEST(CpkVolume, TheSuiteAgreesWithTheSolidAngleReference)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    for (const SdRecord& record : suite) {
        const TestMolecule& molecule = record.molecule;
        Spheres spheres;
        for (int atom = 0; atom < molecule.atomCount(); ++atom)
            spheres.push_back(
                {molecule.xyz[atom], defaultVdwRadii()[tabulatedElement(molecule.atomicNumbers[atom])]});
        CpkMeasures cpk;
        ASSERT_EQ(outputOf([&] { cpk = measured(spheres); }), "") << molecule.name;
        const CpkMeasures reference = solidAngleMeasures(spheres);
        EXPECT_NEAR(cpk.volume, reference.volume, 1e-10 * reference.volume) << molecule.name;
        EXPECT_NEAR(cpk.area, reference.area, 1e-10 * reference.area) << molecule.name;
        for (std::size_t atom = 0; atom < spheres.size(); ++atom) {
            EXPECT_NEAR(cpk.atomVolumes[atom], reference.atomVolumes[atom], 1e-10 * reference.volume);
            EXPECT_NEAR(cpk.atomAreas[atom], reference.atomAreas[atom], 1e-10 * reference.area);
        }
    }
}

TEST(CpkVolume, TheWorkSpaceIsSizedForTheSpheresAndReleased)
{
    EXPECT_EQ(FreeRWD(), 0);
    ASSERT_EQ(InitRWD(10), 0);
    const VolumeLimits& limits = volumeWork().limits;
    EXPECT_EQ(std::vector({limits.n_Max, limits.Max_Plane, limits.Max_Apex, limits.Max_Arc, limits.Max_Fest}),
              std::vector<long long>({12, 528, 316, 256, 32}));
    EXPECT_EQ(FreeRWD(), 0);
    EXPECT_EQ(volumeWork().limits.n_Max, 0);
}

TEST(CpkVolume, LoneTouchingAndBuriedSpheres)
{
    const struct {
        const char* what;
        Spheres spheres;
        std::vector<double> fractions; ///< of area and of volume alike
    } cases[] = {
        {"alone", {{{}, 1.5}}, {1}},
        {"touching", {{{}, 1}, {{3, 0, 0}, 2}}, {1, 1}},
        {"the same twice", {{{}, 1}, {{}, 1}}, {1, 0}},
        {"touching from within", {{{1, 0, 0}, 1}, {{}, 2}}, {0, 1}},
        {"without radius", {{{}, 0}, {{5, 0, 0}, 1}}, {0, 1}},
        {"covered by two caps", {{{}, 1}, {{1, 0, 0}, 1.9}, {{-1, 0, 0}, 1.9}}, {0}},
        {"cut through the centre", {{{}, 3}, {{4, 0, 0}, 5}}, {0.5}},
        {"and by the same twice", {{{}, 3}, {{4, 0, 0}, 5}, {{4, 0, 0}, 5}}, {0.5}},
        {"to an octant", {{{}, 3}, {{4, 0, 0}, 5}, {{0, 4, 0}, 5}, {{0, 0, 4}, 5}}, {0.125}},
    };
    for (const auto& [what, spheres, fractions] : cases) {
        const CpkMeasures cpk = measured(spheres);
        for (std::size_t k = 0; k < fractions.size(); ++k) {
            EXPECT_NEAR(cpk.atomAreas[k], fractions[k] * areaOf(spheres[k].radius), 1e-9) << what;
            EXPECT_NEAR(cpk.atomVolumes[k], fractions[k] * volumeOf(spheres[k].radius), 1e-9) << what;
        }
    }
    EXPECT_NEAR(measured({{{}, 1.5}}).ovality(), 1, 1e-12);
}

TEST(CpkVolume, ANegativeRadiusIsTheDefaultAndNoElementReadsPastTheTable)
{
    std::vector<double> table(104, -1);
    table[1] = 0;
    const int n = 4, elements[] = {6, 1, 0, 112};
    const double xyz[] = {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0};
    double area = 0, volume = 0, areas[n], volumes[n];
    ASSERT_EQ(getvolume_(&n, xyz, elements, &table[1], &volume, &area, areas, volumes), 0);
    EXPECT_DOUBLE_EQ(areas[0], areaOf(1.92));
    EXPECT_EQ(areas[1], 0);
    EXPECT_DOUBLE_EQ(areas[2], areaOf(defaultVdwRadii().front()));
    EXPECT_DOUBLE_EQ(areas[3], areaOf(defaultVdwRadii().back()));
}

TEST(CpkVolume, ASphereThatCannotBeResolvedGrowsByOneStepAtATime)
{
    // Three circles of the first sphere pass through its point (1, 0, 0), which its faces cannot resolve.
    const int n = 4, first = 0;
    const double x[] = {0, 0, 2, 0}, y[] = {0, 1, 1, 0}, z[] = {0, 0, 0, 1};
    const double start[] = {1, std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0)};
    double radii[n], areas[n] = {}, volumes[n] = {};
    std::ranges::copy(start, radii);
    EXPECT_EQ(getCPKav1at(&n, &first, x, y, z, radii, areas, volumes), 0);
    EXPECT_EQ(radii[0], start[0] + 0.001);
    EXPECT_EQ(std::vector(radii + 1, radii + n), std::vector(start + 1, start + n));

    Spheres grown;
    for (int k = 0; k < n; ++k)
        grown.push_back({{x[k], y[k], z[k]}, radii[k]});
    const SphereShare expected = fractionsByQuadrature(grown, 0);
    EXPECT_NEAR(areas[0] / areaOf(radii[0]), expected.area, 2e-3);
    EXPECT_NEAR(volumes[0] / volumeOf(radii[0]), expected.volume, 1e-3);
}

/// Two to eight spheres at distinct sites of a 3x3x3 grid, with radii 1, sqrt 2 and sqrt 3: planes through
/// centres, three circles through one point, arc ends on one great circle.
Spheres unequalLatticeCluster(Random& random)
{
    std::array<int, 27> sites{};
    for (int site = 0; site < 27; ++site)
        sites[site] = site;
    const int count = 2 + random.below(7);
    Spheres spheres;
    for (int k = 0; k < count; ++k) {
        std::swap(sites[k], sites[k + random.below(27 - k)]);
        const int site = sites[k];
        spheres.push_back(
            {{double(site % 3), double(site / 3 % 3), double(site / 9)}, std::sqrt(1 + random.below(3))});
    }
    return spheres;
}

struct LatticeTally {
    int agreed = 0, failed = 0, silent = 0, unchecked = 0;
    int silentClusters = 0;
    int far = 0;      ///< of the silent ones, those apart by more than 1e-4
    double worst = 0; ///< Angstrom^2 or ^3
};

/// Turns the cluster and moves each centre by up to `noise` along each axis.
void shake(Spheres& spheres, Random& random, double noise)
{
    const Mat3 rotation = random.rotation();
    for (Sphere& sphere : spheres)
        sphere.centre = rotation * sphere.centre + random.point(noise);
}

/// Each sphere's share either agrees with the solid-angle share for the radii it was resolved with, or the
/// sphere is reported as unresolved. With a noise, each cluster is turned and shaken first.
LatticeTally tallyLatticeClusters(int clusters, std::optional<double> noise = std::nullopt)
{
    Random random(25), shaking(26);
    LatticeTally tally;
    SphereCutter cutter;
    for (int cluster = 0; cluster < clusters; ++cluster) {
        Spheres spheres = unequalLatticeCluster(random);
        if (noise)
            shake(spheres, shaking, *noise);
        const int n = static_cast<int>(spheres.size());
        EXPECT_EQ(InitRWD(n), 0);
        std::vector<double> areas(n), volumes(n);
        const int silentBefore = tally.silent;
        SphereUnion spheresUnion(spheres);
        for (int k = 0; k < n; ++k) {
            if (!spheresUnion.resolve(k, areas, volumes)) {
                ++tally.failed;
                continue;
            }
            const std::optional<SphereShare> expected = cutter.shareOf(spheres, k);
            if (!expected) {
                ++tally.unchecked;
                continue;
            }
            const double apart =
                std::max(std::abs(areas[k] - expected->area), std::abs(volumes[k] - expected->volume));
            ++(apart <= 1e-6 ? tally.agreed : tally.silent);
            tally.far += apart > 1e-4;
            tally.worst = std::max(tally.worst, apart);
            EXPECT_LE(apart, noise ? 1e-4 : 1e-6)
                << "noise " << noise.value_or(-1) << ", cluster " << cluster << " sphere " << k << ": area "
                << areas[k] << " against " << expected->area << ", volume " << volumes[k] << " against "
                << expected->volume;
        }
        FreeRWD();
        tally.silentClusters += tally.silent > silentBefore;
    }
    return tally;
}

TEST(CpkVolume, LatticeClustersWithUnequalRadiiAgreeOrFail)
{
    const LatticeTally tally = tallyLatticeClusters(3000);
    EXPECT_EQ(tally.silent, 0);
    EXPECT_EQ(tally.unchecked, 0);
    std::printf("lattice clusters: %d spheres agree, %d unresolved, %d differ (in %d clusters)\n",
                tally.agreed, tally.failed, tally.silent, tally.silentClusters);
}

// Turned and shaken, the clusters are nearly degenerate: where the clipping cannot tell what rounding did, it
// may be off by a sliver, which the tally counts, but by no more than 1e-4 without a word.
TEST(CpkVolume, TurnedAndShakenLatticeClustersAgreeOrFail)
{
    for (const double noise : {0.0, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5}) {
        const LatticeTally tally = tallyLatticeClusters(3000, noise);
        EXPECT_EQ(tally.far, 0) << noise;
        EXPECT_EQ(tally.unchecked, 0) << noise;
        std::printf(
            "noise %g: %d spheres agree, %d unresolved, %d differ (%d by over 1e-4, in %d clusters; at most %.1e)\n",
            noise, tally.agreed, tally.failed, tally.silent, tally.far, tally.silentClusters, tally.worst);
    }
}

/// The cluster that the tally of a noise meets as its `index`-th.
Spheres shakenLatticeCluster(int index, double noise)
{
    Random random(25), shaking(26);
    Spheres spheres;
    for (int cluster = 0; cluster <= index; ++cluster) {
        spheres = unequalLatticeCluster(random);
        shake(spheres, shaking, noise);
    }
    return spheres;
}

// Clusters whose spheres were measured wrong without a word, each for its own reason: planes that pass within
// rounding of the centre and circles that meet nearly three at a point (half a sphere too much); arcs paired
// the wrong way round where an edge ends about where the next starts (a face larger than its disk); circles
// that touch, whose crossings all went with a redundant plane (a full circle read as an empty face); two
// edges nearly parallel, one of them short (a face clipped away); a covered surface read as a whole one. In
// one more, faces clip an edge they share apart differently (a volume off) unless their edges must pair up.
TEST(CpkVolume, NearlyDegenerateClustersMatchQuadrature)
{
    const struct {
        double noise;
        int cluster, sphere;
    } cases[] = {{1e-8, 181, 2}, {1e-8, 941, 0},  {0, 2518, 1},
                 {0, 2935, 3},   {1e-8, 1513, 6}, {1e-9, 2707, 0}};
    for (const auto& [noise, cluster, sphere] : cases) {
        Spheres spheres = shakenLatticeCluster(cluster, noise);
        const int n = static_cast<int>(spheres.size());
        ASSERT_EQ(InitRWD(n), 0);
        std::vector<double> areas(n), volumes(n);
        SphereUnion spheresUnion(spheres);
        for (int k = 0; k < sphere; ++k)
            spheresUnion.resolve(k, areas, volumes);
        EXPECT_TRUE(spheresUnion.resolve(sphere, areas, volumes)) << cluster;
        FreeRWD();
        const SphereShare expected = fractionsByQuadrature(spheres, sphere);
        EXPECT_NEAR(areas[sphere] / areaOf(spheres[sphere].radius), expected.area, 2e-3) << cluster;
        EXPECT_NEAR(volumes[sphere] / volumeOf(spheres[sphere].radius), expected.volume, 1e-3) << cluster;
    }
}

TEST(CpkVolume, NearlyParallelPlanesWhoseLineCrossesTheBallAreNotTakenAsParallel)
{
    // Two caps at the same offset whose normals differ by 1e-5: the parallel rules would keep one of them and
    // lose the thin wedge of the other beyond it.
    constexpr double tilt = 1e-5;
    const Spheres spheres{{{}, std::sqrt(2.0)},
                          {{1, 0, 0}, std::sqrt(2.0)},
                          {2 * Vec3{std::cos(tilt), std::sin(tilt), 0}, 2},
                          {{0, 0, 1.8}, 1}};
    Spheres grown = spheres;
    ASSERT_EQ(InitRWD(4), 0);
    std::vector<double> areas(4), volumes(4);
    SphereUnion spheresUnion(grown);
    ASSERT_TRUE(spheresUnion.resolve(0, areas, volumes));
    FreeRWD();
    const std::optional<SphereShare> expected = SphereCutter().shareOf(grown, 0);
    ASSERT_TRUE(expected);
    EXPECT_NEAR(areas[0], expected->area, 1e-10);
    EXPECT_NEAR(volumes[0], expected->volume, 1e-10);
}

TEST(CpkVolume, ASphereThatMeetsOnlyBuriedSpheresIsWhole)
{
    // The second sphere lies in the third, touching it from within at (2, 0, 0) and standing out by 4e-9 A;
    // the first touches the third there from without and overlaps only the second, by about 1e-9 A.
    const Spheres spheres{{{3 + 1e-9, 0, 0}, 1}, {{1 + 4e-9, 0, 0}, 1}, {{}, 2}};
    const CpkMeasures cpk = measured(spheres);
    EXPECT_NEAR(cpk.atomAreas[0], areaOf(1), 1e-7);
    EXPECT_NEAR(cpk.atomVolumes[0], volumeOf(1), 1e-7);
    EXPECT_EQ(cpk.atomAreas[1], 0);
    EXPECT_NEAR(cpk.atomAreas[2], areaOf(2), 1e-7);
    EXPECT_EQ(cpk.unresolvedSpheres, 0);
}

TEST(CpkVolume, SpheresThatCannotBeResolvedAreReportedOnce)
{
    CpkMeasures cpk;
    EXPECT_EQ(outputOf([&] {
                  cpk = measured({{{}, NAN}, {{1, 0, 0}, NAN}, {{9, 0, 0}, 1}, {{NAN, 0, 0}, 1}});
              }),
              "\nWARNING: Possible inaccuracies in volume calculation\n\n");
    EXPECT_DOUBLE_EQ(cpk.area, areaOf(1));
    EXPECT_EQ(cpk.unresolvedSpheres, 3);
}

TEST(RadiusTable, ListsEveryElementInOrder)
{
    const int count = 103;
    std::vector<double> radii;
    for (int z = 1; z <= count; ++z)
        radii.push_back(z / 100.0);
    const std::string text = outputOf([&] { makeradcheader_(&count, radii.data()); });

    std::size_t at = text.find("float vdwrad[105] = {  0.5000, \n");
    for (double radius : radii)
        ASSERT_NE(at = text.find(strprintf("%7.4f,", radius), at), std::string::npos) << radius;
    EXPECT_TRUE(contains(text, " 0.1000, // Li .. Ne\n"));
    EXPECT_TRUE(contains(text, "\n      /**/  0.5800,"));
    EXPECT_TRUE(text.ends_with(" 1.0300, // Th .. Lr\n  0.0};\n"));
}

} // namespace
} // namespace zq::test
