/*
 * Checks rigid superposition of paired points against answers reached another way: finite
 * differences for derivatives, known motions to undo, closed forms for the least squares, and
 * random motions for lower bounds. Most tests build a seeded point set, disturb or move a copy,
 * zip the two into a list of pairs and hand that list to the code under test. The alignment leaves
 * its close or far verdict in the pairs themselves, so a list has to be built afresh for each
 * case. The line search tests instead drive one search object through several calls, and each call
 * starts from the pose and derivatives that the previous statements left in it.
 */
#include "mechanics3/pharmacophore/align.hpp"
#include "mechanics3/pharmacophore/motion_bounds.hpp"
#include "mechanics3/pharmacophore/superpose_line_search.hpp"

#include "ZQUtils/utils/lapack.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/molecules.hpp"
#include "tests/support/random.hpp"

#include <zqmin/pharmacophore.h>

#include <gmock/gmock.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;

// Equal seeds have to give equal points, because callers build the fixed and the mobile set in
// separate calls and count on the same starting molecule.
TestMolecule eightPoints(unsigned seed)
{
    return TestMolecule{.atomicNumbers = std::vector(8, 6), .xyz = std::vector<Vec3>(8)}.displaced(4, seed);
}

// Pairs atoms by index, so the mobile molecule needs at least as many atoms as the fixed one.
std::vector<CentrePair> paired(const TestMolecule& fixed, const TestMolecule& mobile)
{
    std::vector<CentrePair> pairs;
    for (int k = 0; k < fixed.atomCount(); ++k)
        pairs.push_back({fixed.xyz[k], mobile.xyz[k], 0.8 + 0.1 * k, 2 - 0.2 * k});
    return pairs;
}

TEST(Misfit, DerivativesMatchDifferencesOnBothBranches)
{
    // The second seed drives the noise alone. Without noise the pairs would coincide at the test
    // pose and the gradient would have nothing to measure.
    auto pairs = paired(eightPoints(1), eightPoints(1).displaced(0.4, 2));
    const Pose pose{0.7, -0.4, 1.9, 0.3, -0.2, 0.1};
    // Moving the mobile points by the inverse pose makes the given pose nearly the right answer,
    // so the pairs lie close there while all six parameters are away from zero.
    for (CentrePair& pair : pairs)
        pair.mobile = inverseOf(Trans4(pose))(pair.mobile);
    // A rotation keeps lengths, so this offset is still 2 long once the pose is applied. It puts
    // one pair on the far branch and leaves the other seven on the near one.
    pairs[0].mobile.x += 2;

    for (MisfitForm form : {MisfitForm::Squares, MisfitForm::Bounded}) {
        // The first argument is the order of derivatives wanted: 2 fills the Hessian too, while
        // the calls with 1 below need just the value and the gradient.
        const Misfit exact = calcFGH_R(2, pose, pairs, form);
        EXPECT_EQ(exact.farCount, 1);
        for (int k = 0; k < 6; ++k) {
            const auto at = [&](double step) {
                Pose moved = pose;
                moved[k] += step;
                return calcFGH_R(1, moved, pairs, form);
            };
            // Central differences: the two poses lie 2e-6 apart, which is the divisor below. The
            // tolerances scale with the length of the gradient or Hessian row, since single
            // entries may be near zero.
            const Misfit ahead = at(1e-6), behind = at(-1e-6);
            EXPECT_NEAR((ahead.value - behind.value) / 2e-6, exact.gradient[k],
                        1e-6 * std::sqrt(dot(exact.gradient, exact.gradient)));
            // Row k of the Hessian is the change of the whole gradient along parameter k, so the
            // two evaluations already made serve for six entries.
            for (int l = 0; l < 6; ++l)
                EXPECT_NEAR((ahead.gradient[l] - behind.gradient[l]) / 2e-6, exact.hessian[k][l],
                            1e-6 * std::sqrt(dot(exact.hessian[k], exact.hessian[k])));
        }
    }
}

TEST(Alignment, UndoesARigidMotionThroughTheHostsLayout)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const TestMolecule fixed = eightPoints(seed), mobile = fixed.movedRigidly(seed);
        std::vector<alignCenter4> centres;
        for (int k = 0; k < 8; ++k) {
            const Vec3 f = fixed.xyz[k], m = mobile.xyz[k];
            centres.push_back({{6, 0, {f.x, f.y, f.z}, {m.x, m.y, m.z}}});
        }
        double t[16];
        int close = 0;
        // Odd seeds pass 1 and even seeds pass -1, so both settings meet ten different motions.
        ASSERT_EQ(alignCoords4(8, centres.data(), 0, seed % 2 ? 1 : -1, nullptr, nullptr, t, &close, 0), 0);
        // The sixteen numbers hold a row-vector transform: a point multiplies the 3 by 3 block
        // from the left, and the shift sits in elements 12 to 14. Reading the block transposed
        // would turn the points the opposite way.
        const Mat3 columns{{{t[0], t[1], t[2]}, {t[4], t[5], t[6]}, {t[8], t[9], t[10]}}};
        // A determinant of 1 rules out a mirror image, which could also bring points together but
        // is no rigid motion.
        EXPECT_NEAR(determinant(columns), 1, 1e-12);
        EXPECT_EQ(close, 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_LT(distance(mobile.xyz[k] * columns + Vec3{t[12], t[13], t[14]}, fixed.xyz[k]), 1e-3)
                << seed;
    }
}

TEST(Alignment, PointsThatAreNotFiniteAreRefusedBeforeAnyWork)
{
    const CapturedOutput quiet;
    const TestMolecule fixed = eightPoints(3), mobile = fixed.movedRigidly(3);
    // Index 0 spoils a fixed coordinate of the first point and index 7 the last mobile coordinate,
    // element 3 * 7 + 2 = 23 of 24, so a check that stops short or covers one set is noticed.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        for (int k : {0, 7}) {
            std::vector<alignCenter4> centres;
            std::vector<double> fixedFlat, mobileFlat, radii(8, 1.0);
            for (int j = 0; j < 8; ++j) {
                const Vec3 f = fixed.xyz[j], m = mobile.xyz[j];
                centres.push_back({{6, 0, {f.x, f.y, f.z}, {m.x, m.y, m.z}}});
                fixedFlat.insert(fixedFlat.end(), {f.x, f.y, f.z});
                mobileFlat.insert(mobileFlat.end(), {m.x, m.y, m.z});
            }
            (k == 0 ? centres[k].centre.fixed[1] : centres[k].centre.mobile[2]) = bad;
            (k == 0 ? fixedFlat[1] : mobileFlat[3 * k + 2]) = bad;
            // The value -7 is a marker: finding it unchanged at the end shows that a refused call
            // wrote neither the score nor the count.
            double score = -7, t[16] = {};
            int close = -7;
            EXPECT_EQ(alignCoords4(8, centres.data(), 0, 1, &score, nullptr, t, &close, 0), 1);
            std::vector<alignCenter3> plain;
            for (const alignCenter4& c : centres)
                plain.push_back(c.centre);
            EXPECT_EQ(alignCoords3(8, plain.data(), 0, 1, &score, nullptr, t, &close), 1);
            EXPECT_EQ(alignCoordsA(8, 1, 1, fixedFlat.data(), mobileFlat.data(), radii.data(), 1, nullptr, 0,
                                   8, nullptr, nullptr, nullptr, nullptr, &score, nullptr, t, &close, 0),
                      1);
            EXPECT_EQ(score, -7);
            EXPECT_EQ(close, -7);
        }
}

/// The closed form, from the singular values of the covariance (Kabsch, Acta Cryst. A32, 922).
double leastSquaresOptimum(std::span<const CentrePair> pairs)
{
    // Has to match the scaling of the misfit under test, where a squared distance is divided by
    // (0.6 * radius)^2. At radius 1 and weight 1 that is a factor of 1 / 0.36.
    const auto weight = [](const CentrePair& pair) {
        return pair.weight / (0.36 * pair.radius * pair.radius);
    };
    double total = 0, spread = 0;
    Vec3 fixedMean, mobileMean;
    for (const CentrePair& pair : pairs)
        total += weight(pair), fixedMean += weight(pair) * pair.fixed,
            mobileMean += weight(pair) * pair.mobile;
    Mat3 covariance;
    for (const CentrePair& pair : pairs) {
        const Vec3 f = pair.fixed - fixedMean / total, m = pair.mobile - mobileMean / total;
        spread += weight(pair) * (normSquared(f) + normSquared(m));
        covariance += weight(pair) * outer(f, m);
    }
    // The eigenvalues of this product are the squares of the covariance's singular values. It is
    // symmetric, so row or column storage makes no difference to LAPACK.
    Mat3 gram = transposed(covariance) * covariance;
    double squares[3], work[20];
    int order = 3, workSize = 20, info = 0;
    dsyev_("N", "U", &order, flat(gram.rows).data(), &order, squares, work, &workSize, &info, 1, 1);
    // LAPACK returns eigenvalues in ascending order, so squares[0] belongs to the smallest
    // singular value. That one takes the sign of the determinant, because a proper rotation cannot
    // use a reflection: values 3, 2 and 1 with a negative determinant add up to 4, not 6.
    return spread - 2 * (std::copysign(std::sqrt(squares[0]), determinant(covariance)) +
                         std::sqrt(squares[1]) + std::sqrt(squares[2]));
}

TEST(Alignment, ReachesTheLeastSquaresOptimumOfNoisyPoints)
{
    // One aligner serves all twenty problems, so state carried over from an earlier one would show
    // up as a wrong misfit.
    Aligner aligner;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        auto pairs =
            paired(eightPoints(seed), eightPoints(seed).displaced(0.2, seed + 50).movedRigidly(seed));
        // The noise keeps the optimum above zero, which the ratio needs.
        EXPECT_NEAR(aligner.alignWithDefaults(pairs, {}).misfit / leastSquaresOptimum(pairs), 1, 1e-3)
            << seed;
    }
}

TEST(Alignment, TheSearchLeavesAnOutlierBehindWhereverItStands)
{
    // Trying each position shows that the result does not hang on the outlier's place in the list,
    // for instance on which pairs a search takes first.
    for (int outlier = 0; outlier < 8; ++outlier) {
        auto pairs = paired(eightPoints(3), eightPoints(3).movedRigidly());
        pairs[outlier].mobile.y += 10;
        EXPECT_EQ(Aligner().alignWithDefaults(pairs, {AlignMethod::Search}).closeCount, 7);
        EXPECT_FALSE(pairs[outlier].isClose());
    }
}

TEST(Alignment, RefusesImpossibleMustFitDistancesAndAcceptsNoPoints)
{
    // The fixed points are 3 apart and the mobile ones 6. A rigid motion keeps both distances, so
    // a mismatch of 3 remains to be shared, more than two pairs of radius 1 can absorb.
    std::vector<CentrePair> pairs{{{}, {}, 1, 1, true}, {{3, 0, 0}, {6, 0, 0}, 1, 1, true}};
    Alignment result;
    // The expected text has to match the program's output letter for letter, spelling included.
    EXPECT_THAT(outputOf([&] {
                    result = Aligner().alignWithDefaults(
                        pairs, {.method = AlignMethod::MustFitFirst, .verbosity = 5});
                }),
                testing::HasSubstr("Skiping search"));
    EXPECT_FALSE(result.found);

    // With no pairs there is no mean to divide by, and the answer has to be the identity with zero
    // misfit.
    result = Aligner().alignWithDefaults({}, {AlignMethod::Search});
    EXPECT_EQ(result.misfit, 0);
    EXPECT_EQ(result.transform.rotation, Mat3::identity());
}

/// The weighted sum of squares after turning the mobile points by `rotation` and shifting them the best way.
double squaresAfter(std::span<const WeightedPair> pairs, const Mat3& rotation)
{
    double total = 0, sum = 0;
    Vec3 shift;
    for (const WeightedPair& pair : pairs)
        total += pair.weight, shift = shift + pair.weight * (pair.fixed - rotation * pair.mobile);
    // For a given rotation the best shift is the weighted mean of what is left between fixed and
    // turned points.
    shift = (1 / total) * shift;
    for (const WeightedPair& pair : pairs)
        sum += pair.weight * normSquared(rotation * pair.mobile + shift - pair.fixed);
    return sum;
}

/// The same least from the eigenvalues of C^T C by the library, C the weighted centred cross products.
double squaresByEigenvalues(std::span<const WeightedPair> pairs)
{
    double total = 0, squares = 0;
    Vec3 x0, y0;
    for (const WeightedPair& pair : pairs)
        total += pair.weight, x0 = x0 + pair.weight * pair.mobile, y0 = y0 + pair.weight * pair.fixed;
    x0 = (1 / total) * x0, y0 = (1 / total) * y0;
    Mat3 cross;
    for (const WeightedPair& pair : pairs) {
        squares += pair.weight * (normSquared(pair.mobile - x0) + normSquared(pair.fixed - y0));
        cross += outer(pair.weight * (pair.mobile - x0), pair.fixed - y0);
    }
    const Mat3 product = transposed(cross) * cross;
    double a[9], w[3], work[64];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[3 * i + j] = product[i][j];
    const int n = 3, lwork = 64;
    int info = 0;
    dsyev_("N", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    // All three roots are added without a sign, so mirror images count as motions here, unlike in
    // the closed form above. Two pairs give a cross matrix of rank one and three pairs at most
    // rank two; their zero eigenvalues can round to slightly below zero, hence the clamps.
    return squares - 2 * (std::sqrt(std::max(w[0], 0.0)) + std::sqrt(std::max(w[1], 0.0)) + std::sqrt(w[2]));
}

TEST(MotionBounds, TheLeastSquaresOverMotionsIsExactAndNeverAboveAnyMotion)
{
    Random random(17);
    const Mat3 turn = random.rotation();
    // Flips z and has determinant -1, so the reflected set can be matched exactly by a motion with
    // a mirror but in general not by a rotation.
    const Mat3 mirror = Mat3::diagonal(1) - 2 * outer(Vec3{0, 0, 1}, Vec3{0, 0, 1});
    for (int count : {2, 3, 4, 6, 9}) {
        std::vector<WeightedPair> noisy, moved, reflected;
        for (int k = 0; k < count; ++k) {
            const Vec3 x = random.point(4);
            const double w = random.uniform(0.3, 2);
            noisy.push_back({x, turn * x + Vec3{1, -2, 3} + random.point(1.5), w});
            moved.push_back({x, turn * x + Vec3{1, -2, 3}, w});
            reflected.push_back({x, turn * (mirror * x) - Vec3{2, 0, 1}, w});
        }
        EXPECT_NEAR(leastSquaresOverMotions(moved), 0, 1e-9) << count;
        EXPECT_NEAR(leastSquaresOverMotions(reflected), 0, 1e-9) << count;
        // Rounded down by at most a few parts in 1e7 of the sums of squares, and never up.
        double scale = 0;
        for (const WeightedPair& pair : noisy)
            scale += pair.weight * (normSquared(pair.mobile) + normSquared(pair.fixed));
        // The result serves as a lower bound, so the two sides are judged differently: above the
        // exact value it may exceed by rounding alone, below it there is some slack.
        const double least = leastSquaresOverMotions(noisy), exact = squaresByEigenvalues(noisy);
        EXPECT_LE(least, exact + 1e-9) << count;
        EXPECT_GE(least, exact - 3e-7 * scale) << count;
        for (int trial = 0; trial < 2000; ++trial) {
            const Mat3 r = random.rotation();
            ASSERT_LE(least, squaresAfter(noisy, r)) << count;
            ASSERT_LE(least, squaresAfter(noisy, r * mirror)) << count;
        }
        if (count == 2) { // two pairs can only disagree in their distance
            // The best motion splits the mismatch in inverse proportion to the weights. With both
            // weights 1 and d = 2, each end is off by 1 and the sum is 1 * 1 / 2 * 4 = 2.
            const double w1 = noisy[0].weight, w2 = noisy[1].weight;
            const double d =
                distance(noisy[0].mobile, noisy[1].mobile) - distance(noisy[0].fixed, noisy[1].fixed);
            EXPECT_LE(least, w1 * w2 / (w1 + w2) * d * d + 1e-12);
            EXPECT_GE(least, w1 * w2 / (w1 + w2) * d * d - 3e-7 * scale);
        }
    }
}

TEST(MotionBounds, APairStaysAsFarAsTheMotionsThatHoldTheOthersAllow)
{
    Random random(5);
    const Mat3 turn = random.rotation();
    const Vec3 shift{2, 1, -1};
    const auto onto = [&](Vec3 x) { return turn * x + shift; };
    std::vector<WeightedPair> held;
    for (Vec3 x : {Vec3{0, 0, 0}, Vec3{5, 0, 0}, Vec3{1, 4, 0}})
        held.push_back({x, onto(x) + random.point(0.3), 1.0}); // within 1 A each
    const WeightedPair loose{{3, 2, 0.5}, onto({3, 2, 0.5}) + Vec3{0, 0, 3}, 1};
    // The limit 3 is three held pairs times a squared distance of 1, the largest weighted sum they
    // may reach together.
    const double bound = leastSquaredDistanceWhileHeld(held, 3, loose);
    EXPECT_GT(bound, 1.0); // the held points can turn the loose one by much less than 3 A
    // The unperturbed motion keeps the held pairs within their limit and leaves the loose pair
    // exactly 3 apart, so a valid bound cannot exceed 9.
    EXPECT_LT(bound, 9.0);
    int allowed = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const Vec3 axis = random.direction();
        const double angle = random.uniform(0, 0.4);
        // The cross-product matrix of the axis; the next line is Rodrigues' formula, which turns
        // by up to 0.4 radians on top of the true rotation.
        const Mat3 k{{{0, -axis.z, axis.y}, {axis.z, 0, -axis.x}, {-axis.y, axis.x, 0}}};
        const Mat3 r = (Mat3::identity() + std::sin(angle) * k + (1 - std::cos(angle)) * (k * k)) * turn;
        const Vec3 t = shift + random.point(1.5);
        double sum = 0;
        for (const WeightedPair& pair : held)
            sum += pair.weight * normSquared(r * pair.mobile + t - pair.fixed);
        // Motions that break the held pairs' limit say nothing about the bound and are skipped.
        if (sum > 3)
            continue;
        ++allowed;
        ASSERT_GE(normSquared(r * loose.mobile + t - loose.fixed), bound);
    }
    // Guards against an empty proof: if nearly all samples were rejected, the assertion in the
    // loop would hardly have been tried.
    EXPECT_GT(allowed, 1000);
}

TEST(SuperposeLineSearch, AnswersHowItEnded)
{
    // One pair 1 A apart along x: along a shift in x the misfit is (1 - t)^2 / f, with f = 0.36.
    std::vector<CentrePair> pairs{{{1, 0, 0}, {}, 1, 1}};
    PoseSearch search{pairs, MisfitForm::Squares};
    // The search starts from the value and gradient already stored, so they must be brought up to
    // date whenever the pose is set by hand.
    search.evaluate(1);
    int info = -1, evaluations = -1;
    double step = 1;
    Pose half{0, 0, 0, 0.5, 0, 0};
    // The minimum lies at step 2; step 1 falls by three quarters of the first slope, which passes.
    EXPECT_EQ(mlinesal_(search, half, step, info, evaluations), 7);
    EXPECT_EQ(std::tuple(info, evaluations, step), std::tuple(1, 1, 1.0));
    EXPECT_NEAR(search.misfit.value, 0.25 / 0.36, 1e-12);

    // Uphill, and along one parameter: the repair leaves nothing, so the negative gradient serves.
    search.pose = {};
    // The first search moved the pose, so it is put back to zero and evaluated again before the
    // gradient is taken as a direction.
    search.evaluate(1);
    const Pose gradient = search.misfit.gradient;
    Pose uphill = gradient;
    step = 1;
    const int code = mlinesal_(search, uphill, step, info, evaluations);
    EXPECT_GT(code, 10);
    EXPECT_LT(code, 19);
    EXPECT_EQ(info, 1);
    // The direction is replaced in the caller's array, not just inside the search.
    EXPECT_THAT(uphill, ElementsAre(0, 0, 0, -gradient[3], 0, 0));
    EXPECT_LT(search.misfit.value, 0.5 / 0.36);

    // A shift of 1 makes the pair coincide, so the gradient is zero and offers no replacement
    // direction; the search ends without an evaluation.
    search.pose = {0, 0, 0, 1, 0, 0};
    search.evaluate(1);
    Pose any{1};
    EXPECT_EQ(mlinesal_(search, any, step, info, evaluations), -7);
    EXPECT_EQ(std::pair(info, evaluations), std::pair(7, 0));
    step = 0;
    EXPECT_EQ(mlinesal_(search, any, step, info, evaluations), 0);
    EXPECT_EQ(info, 0);
}

TEST(SuperposeLineSearch, TrialStepsAndWorkArrays)
{
    struct Case {
        double fy, dy;
        int kind;
    };
    // From a low end at 0 (value 0, slope -1) to a trial at 1: higher, lower but rising, lower and flatter.
    for (const auto [fa, da, kind] : {Case{1, 0, 1}, Case{-0.5, 0.5, 2}, Case{-0.5, -0.5, 3}}) {
        // The routine gets these by address and may move the interval ends, so each case starts
        // from fresh values.
        double ax = 0, fx = 0, dx = -1, ay = 0, fy = 0, dy = -1, a = 1;
        int bracketed = 0;
        const double least = 0, most = 5;
        EXPECT_EQ(newstpal_(&ax, &fx, &dx, &ay, &fy, &dy, &a, &fa, &da, &bracketed, &least, &most), kind);
        // The flag is -1 when set. A higher value or a changed slope sign traps the minimum
        // between 0 and 1; otherwise the step has to grow, up to the limit of 5.
        EXPECT_EQ(bracketed, kind < 3 ? -1 : 0) << kind;
        EXPECT_GT(a, kind < 3 ? 0 : 1) << kind;
        EXPECT_LE(a, kind < 3 ? 1 : 5) << kind;
    }

    const int n = 6, m = 2, enough = 80, intsEnough = 69, short1 = 79;
    int info = 0;
    EXPECT_EQ(divwrkal_(&n, &m, &enough, &intsEnough, &info), 20);
    // Offsets count from 1 and come from the split just made, so they are read before the failing
    // call.
    EXPECT_THAT(alignWorkOffsets().reals, ElementsAre(1, 7, 13, 19, 25, 31, 39));
    EXPECT_THAT(alignWorkOffsets().integers, ElementsAre(1, 7, 13, 20, 28));
    // One real too few: the answer is now the size needed, 80, and info turns negative.
    EXPECT_EQ(divwrkal_(&n, &m, &short1, &intsEnough, &info), 80);
    EXPECT_EQ(info, -1);
}

} // namespace
} // namespace zq::test
