/*
 * Checks the part of a sphere that others leave uncovered, its first and second derivatives, and
 * the Born radius, which integrates it over shells. Spheres feeds the entry points that take
 * pointers and has its own point count to compare with; Scatter feeds random covers to the C++
 * classes. The checks build on each other: areas against closed forms and point counts, slopes
 * against differences of areas, and curvature against differences of slopes.
 */
#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/energy/exposed_area.hpp"
#include "tests/support/random.hpp"

#include <gtest/gtest.h>
#include <zqmin/solvation.h>

#include <cmath>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

// centres and radii run in parallel and count() reads radii alone, so fill them together, as add
// does.
struct Spheres {
    std::vector<Vec3> centres;
    std::vector<double> radii;

    int count() const { return static_cast<int>(radii.size()); }

    void add(Vec3 centre, double radius)
    {
        centres.push_back(centre);
        radii.push_back(radius);
    }

    /// Cuts a cap of this half angle from the unit sphere.
    void addCap(Vec3 axis, double degrees) { add(normalized(axis), 2 * std::sin(toRadians(degrees) / 2)); }

    /// Of a sphere about the origin.
    double exposed(double& radius) const
    {
        // The result is a solid angle, 4 pi for a free sphere of any radius; the shell integral in
        // the last test depends on that. The call may enlarge radius, hence the reference.
        const int n = count(), stride = 3;
        const double origin[3] = {};
        return areal1n_(constFlat(centres).data(), &n, &stride, radii.data(), &radius, origin);
    }

    // Takes a temporary, for callers who do not need the changed radius. Inside, radius is a named
    // variable, so the call goes to the overload above and does not recurse.
    double exposed(double&& radius = 1) const { return exposed(radius); }

    /// Of the unit sphere, by counting the points of a golden spiral.
    double quadrature() const
    {
        constexpr int points = 200000;
        static const std::vector<Vec3> spiral = [] {
            std::vector<Vec3> directions;
            for (int k = 0; k < points; ++k) {
                // Equal steps in z cut bands of equal area, so each point stands for 4 pi / 200000
                // = 6.3e-5, and the tolerance of 0.01 used below is worth about 160 points.
                const double z = 1 - (2 * k + 1.0) / points, turn = k * pi * (3 - std::sqrt(5.0));
                directions.push_back(
                    {std::sqrt(1 - z * z) * std::cos(turn), std::sqrt(1 - z * z) * std::sin(turn), z});
            }
            return directions;
        }();
        int outside = 0;
        for (Vec3 point : spiral) {
            int j = 0;
            // Stops at the first sphere that holds the point; j reaches count() when none does.
            while (j < count() && normSquared(point - centres[j]) > square(radii[j]))
                ++j;
            outside += j == count();
        }
        return 4 * pi * outside / points;
    }

    double bornRadius(int atom)
    {
        // The routine counts atoms from 1. An index past the end gives NaN.
        const int n = count(), k = atom + 1;
        return effbornrad_(&n, constFlat(centres).data(), radii.data(), &k);
    }
};

double capArea(double degrees)
{
    return twoPi * (1 - std::cos(toRadians(degrees)));
}

TEST(ExposedArea, CapsWithKnownAreas)
{
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // In the lune the axes are 45 degrees apart, so the uncovered halves share a wedge of pi - pi
    // / 4, whose area is twice its angle, 4.71. With six caps the farthest direction, (1, 1, 1),
    // is 54.7 degrees from the nearest axes and so within their 60.
    const struct {
        const char* name;
        std::vector<std::pair<Vec3, double>> caps;
        double exposed;
    } cases[] = {
        {"none", {}, 4 * pi},
        {"one", {{x, 40}}, 4 * pi - capArea(40)},
        {"more than half", {{x, 130}}, 4 * pi - capArea(130)},
        {"apart", {{x, 40}, {y, 30}, {-x, 20}}, 4 * pi - capArea(40) - capArea(30) - capArea(20)},
        {"nested", {{x + 0.1 * y, 10}, {x, 40}, {x, 20}}, 4 * pi - capArea(40)},
        {"twice the same", {{x + y + z, 33}, {x + y + z, 33}}, 4 * pi - capArea(33)},
        {"lune", {{x, 90}, {x + y, 90}}, 2 * (pi - pi / 4)},
        {"octant", {{x, 90}, {y, 90}, {z, 90}}, pi / 2},
        {"two that cover", {{x, 100}, {0.1 * y - x, 100}}, 0},
        {"six that cover", {{x, 60}, {y, 60}, {z, 60}, {-x, 60}, {-y, 60}, {-z, 60}}, 0},
    };
    for (const auto& [name, caps, exposed] : cases) {
        Spheres spheres;
        // addCap normalizes the axis, so sums such as x + y serve as directions. For 60 degrees it
        // adds a sphere of radius 2 sin 30 = 1 centred on the surface, the chord to the rim of the
        // cap.
        for (auto [axis, degrees] : caps)
            spheres.addCap(axis, degrees);
        EXPECT_NEAR(spheres.exposed(), exposed, 1e-9) << name;
    }
}

TEST(ExposedArea, SpheresThatCutNoCap)
{
    // The farthest point of the unit sphere is 1.2 from this centre, within the radius of 2, so
    // nothing is left.
    EXPECT_EQ((Spheres{{{0.2, 0, 0}}, {2}}.exposed()), 0);
    EXPECT_EQ((Spheres{{{}}, {1}}.exposed()), 0);
    EXPECT_EQ(Spheres{}.exposed(0), 0);
    // In turn: wholly inside, as 0.2 + 0.5 < 1; just touching, as 3 - 2 = 1; of negative radius,
    // which would cut a 60 degree cap if merely squared; and without a position.
    const Spheres harmless{{{0.2, 0, 0}, {3, 0, 0}, {1, 0, 0}, {NAN, 0, 0}}, {0.5, 2, -1, 1}};
    EXPECT_DOUBLE_EQ(harmless.exposed(), 4 * pi);
}

TEST(ExposedArea, ThreeCirclesThroughOnePointEnlargeTheSphere)
{
    Spheres spheres;
    // Each axis leans 45 degrees from z, so all three rims pass through (0, 0, 1). The routine
    // then grows the sphere by less than 1e-6 and writes the radius back, so radius has to be a
    // variable here.
    for (const double turn : {0.0, 1.0, 2.5})
        spheres.addCap({std::cos(turn), std::sin(turn), 1}, 45);
    double radius = 1;
    EXPECT_NEAR(spheres.exposed(radius), spheres.quadrature(), 0.01);
    EXPECT_GT(radius, 1);
    EXPECT_LT(radius, 1 + 1e-6);
}

TEST(ExposedArea, RandomClustersMatchQuadrature)
{
    Random random(5);
    for (const int count : {2, 3, 4, 6, 9, 14, 25, 40, 150}) {
        for (int trial = 0; trial < (count < 100 ? 12 : 2); ++trial) {
            Spheres spheres;
            // The radii shrink with the square root of count, so that large clusters still leave
            // gaps: 0.45 to 1.45 for 4 spheres, 0.24 to 0.64 for 25.
            while (spheres.count() < count)
                spheres.add(random.uniform(0.8, 1.3) * random.direction(),
                            random.uniform(0.7, 2.7) / std::sqrt(count) + 0.1);
            const double expected = spheres.quadrature();
            EXPECT_NEAR(spheres.exposed(), expected, 0.01) << count << " spheres, trial " << trial;
            EXPECT_TRUE(count < 100 || expected > 1);
        }
    }
}

TEST(ExposedArea, OffsetsAndFloatsGiveTheSame)
{
    const Spheres spheres{{{1, 0, 0}, {0.6, 0.8, 0}, {0, 0.9, 1.2}}, {0.7, 0.8, 1.1}};
    // Five numbers per sphere: the centre with its signs reversed, its distance (0.9 and 1.2 give
    // 1.5) and a filler that the stride passes over. Reflecting all centres through the origin
    // leaves the area unchanged.
    const float reflected[] = {-1, 0, 0, 1, 9, -0.6f, -0.8f, 0, 1, 9, 0, -0.9f, -1.2f, 1.5f, 9};
    const float radii[] = {0.7f, 0.8f, 1.1f};
    const int n = 3, stride = 5;
    float radius = 1, area = 0;
    areac_sp_(reflected, &n, &stride, radii, &radius, nullptr, &area);
    EXPECT_NEAR(area, spheres.exposed(), 1e-5);
}

/// Spheres scattered about one of random radius, for the slope tests.
struct Scatter {
    std::vector<Vec3> offsets;
    std::vector<double> radii;
    double radius;

    Scatter(Random& random, int count)
    {
        while (std::ssize(offsets) < count) {
            offsets.push_back(random.uniform(0.8, 1.6) * random.direction());
            radii.push_back(random.uniform(0.5, 2.2) / std::sqrt(count) + 0.2);
        }
        radius = random.uniform(0.9, 1.3);
    }

    std::vector<Occluder> occluders() const
    {
        // Built anew from the current offsets, distances included, so a move by eitherSide shows
        // only if its f calls this again.
        std::vector<Occluder> all;
        for (std::size_t k = 0; k < offsets.size(); ++k)
            all.emplace_back(offsets[k], norm(offsets[k]), radii[k]);
        return all;
    }

    /// What `f` gives with sphere `k` moved by `step` along `axis` and by as much back; the sphere is put
    /// home again after.
    template <class F>
    auto eitherSide(int k, int axis, double step, const F& f)
    {
        double& coordinate = offsets[k][axis];
        const double home = coordinate;
        coordinate = home + step;
        auto ahead = f();
        coordinate = home - step;
        auto behind = f();
        coordinate = home;
        return std::pair{std::move(ahead), std::move(behind)};
    }
};

TEST(ExposedArea, SlopesAgreeWithDifferences)
{
    constexpr double step = 1e-6;
    Random random(11);
    for (const int count : {1, 2, 3, 5, 8, 14, 25}) {
        for (int trial = 0; trial < 6; ++trial) {
            Scatter scatter(random, count);
            const double radius = scatter.radius;
            const auto exposed = [&](double r) { return ExposedArea().solidAngle(scatter.occluders(), r); };
            const std::vector<Occluder> occluders = scatter.occluders();
            std::vector<Vec3> slopes(count);
            const double byRadius = ExposedAreaSlopes().compute(occluders, radius, slopes);
            const double scale = std::max(1.0, std::abs(byRadius));
            EXPECT_NEAR(byRadius, (exposed(radius + step) - exposed(radius - step)) / (2 * step),
                        1e-6 * scale)
                << count << " spheres, trial " << trial;
            // Asked for some alone, the others still cover, but get no slope.
            std::vector<char> only(count);
            // Picks the even spheres. some starts at 1 below, so the zeros expected for the odd
            // ones must have been written by the call.
            for (int k = 0; k < count; k += 2)
                only[k] = 1;
            std::vector<Vec3> some(count, Vec3{1, 1, 1});
            ExposedAreaSlopes().compute(occluders, radius, some, only);
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(some[k], only[k] ? slopes[k] : Vec3{}) << count << " spheres, trial " << trial;
            for (int k = 0; k < count; ++k) {
                for (int axis = 0; axis < 3; ++axis) {
                    const auto [ahead, behind] =
                        scatter.eitherSide(k, axis, step, [&] { return exposed(radius); });
                    EXPECT_NEAR(slopes[k][axis], (ahead - behind) / (2 * step), 1e-6 * scale)
                        << count << " spheres, trial " << trial << ", sphere " << k << ", axis " << axis;
                }
            }
        }
    }
}

/// The second derivatives against central differences of the slopes, which are checked above.
TEST(ExposedArea, CurvatureAgreesWithDifferencesOfTheSlopes)
{
    constexpr double step = 1e-6;
    Random random(23);
    for (const int count : {1, 2, 3, 5, 8, 14, 25}) {
        for (int trial = 0; trial < 6; ++trial) {
            Scatter scatter(random, count);
            const double radius = scatter.radius;
            const auto occludersNow = [&] { return scatter.occluders(); };
            const auto slopesNow = [&](double r, double* byRadius = nullptr) {
                std::vector<Vec3> slopes(count);
                const double radial = ExposedAreaSlopes().compute(occludersNow(), r, slopes);
                if (byRadius)
                    *byRadius = radial;
                return slopes;
            };
            std::vector<Vec3> slopes(count), byRadius(count);
            // Block k * count + m tells how the slope of sphere k changes as sphere m moves; with
            // 3 spheres, k = 2 and m = 1 give block 7. Rows go with the slope, columns with the
            // move.
            std::vector<Mat3> curvature(count * count);
            double byRadiusTwice = 0;
            ExposedAreaSlopes().computeWithCurvature(occludersNow(), radius, slopes, curvature, byRadius,
                                                     byRadiusTwice);
            EXPECT_EQ(slopes, slopesNow(radius));
            double grownBy = 0, shrunkBy = 0;
            const std::vector<Vec3> grown = slopesNow(radius + step, &grownBy),
                                    shrunk = slopesNow(radius - step, &shrunkBy);
            EXPECT_NEAR(byRadiusTwice, (grownBy - shrunkBy) / (2 * step),
                        1e-6 * std::max(1.0, std::abs(byRadiusTwice)))
                << count << " spheres, trial " << trial;
            for (int k = 0; k < count; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(byRadius[k][axis], (grown[k][axis] - shrunk[k][axis]) / (2 * step),
                                1e-6 * std::max(1.0, norm(byRadius[k])))
                        << count << " spheres, trial " << trial << ", sphere " << k;
            // The tolerance depends on the largest entry, so all differences are taken before the
            // first comparison.
            double largest = 0;
            std::vector<Mat3> expected(count * count);
            for (int m = 0; m < count; ++m)
                for (int axis = 0; axis < 3; ++axis) {
                    const auto [ahead, behind] =
                        scatter.eitherSide(m, axis, step, [&] { return slopesNow(radius); });
                    for (int k = 0; k < count; ++k)
                        for (int row = 0; row < 3; ++row) {
                            const double entry = (ahead[k][row] - behind[k][row]) / (2 * step);
                            expected[k * count + m][row][axis] = entry;
                            largest = std::max(largest, std::abs(entry));
                        }
                }
            for (int k = 0; k < count; ++k)
                for (int m = 0; m < count; ++m)
                    for (int row = 0; row < 3; ++row)
                        for (int axis = 0; axis < 3; ++axis)
                            EXPECT_NEAR(curvature[k * count + m][row][axis],
                                        expected[k * count + m][row][axis], 1e-6 * std::max(1.0, largest))
                                << count << " spheres, trial " << trial << ", block " << k << ", " << m;
        }
    }
}

TEST(BornRadius, OfALoneAtomAndBesideOneSphere)
{
    EXPECT_NEAR((Spheres{{{}}, {1.6}}.bornRadius(0)), 1.6, 1e-9);

    // The sphere takes its integral of 1 / (4 pi r^4) from the inverse radius.
    const double a = 1.78, d = 4;
    // This gives 1.6248 and the routine about 1.6256, within the 2e-3 allowed. The formula needs
    // the sphere to stay clear of the atom, and 4 - 1.78 > 1.6.
    const double analytic = 1 / (1 / 1.6 - a / (2 * (d * d - a * a)) + std::log((d + a) / (d - a)) / (4 * d));
    Spheres pair{{{}, {d, 0, 0}}, {1.6, a}};
    EXPECT_NEAR(pair.bornRadius(0), analytic, 2e-3);
    EXPECT_NEAR(pair.bornRadius(0), 1.6256, 1e-4);
    EXPECT_EQ(pair.radii[0], 1.6);
    EXPECT_TRUE(std::isnan(pair.bornRadius(2)));

    const float xyz[] = {0, 0, 0, 4, 0, 0};
    float radii[] = {1.6f, 1.78f}, reach = 0;
    const int n = 2, k = 1;
    EXPECT_NEAR(effbornrad_sp_(&n, xyz, radii, &k), 1.6256, 1e-4);
    // The reach is the far side of the other sphere, 4 + 1.78.
    maxrad_sp_(&n, xyz, &k, radii, &reach);
    EXPECT_FLOAT_EQ(reach, 5.78f);
}

TEST(BornRadius, InsideAClusterEqualsAPlainIntegralOverShells)
{
    Random random(3);
    Spheres others;
    while (others.count() < 40)
        others.add(random.uniform(1.5, 6) * random.direction(), random.uniform(1.2, 2.1));
    const double own = 1.6, outer = 8.2, width = (outer - own) / 4000;
    // No sphere reaches past 6 + 2.1 = 8.1, so beyond outer all is open and the rest of the
    // integral of dr / r^2 is 1 / outer.
    double inverse = 1 / outer;
    // Midpoint rule over 4000 shells, each weighted by its open fraction. The + makes a temporary
    // of r, so a radius enlarged by the call cannot disturb the loop.
    for (double r = own + width / 2; r < outer; r += width)
        inverse += others.exposed(+r) / (4 * pi) * width / (r * r);

    others.add({}, own);
    EXPECT_NEAR(others.bornRadius(40) * inverse, 1, 2e-3);
}

} // namespace
} // namespace zq::test
