/*
 * Finds the rotation and shift that lay weighted mobile points on their fixed partners, by
 * minimizing a misfit over six pose parameters. calcFGH_R computes the misfit with its derivatives
 * and marks each pair. Superposer works on a search object that holds the current pose and its
 * misfit, and moves that pose by line searches along Newton or downhill directions. The line
 * search asks for first derivatives only, so the Hessian has to be computed anew before each later
 * Newton direction. The functions on transforms and frames stand apart from the search.
 */
#include "mechanics3/pharmacophore/superpose.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/lapack.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "mechanics3/pharmacophore/superpose_line_search.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace zq {
namespace {

constexpr double printedDegrees = 57.295827908797776;

/// Rx(a) Ry(b) Rz(c) and its derivatives by the angles.
class EulerRotation {
public:
    explicit EulerRotation(Vec3 angles)
    {
        // Replacing (c, s) by (-s, c) differentiates a rotation once, so the three factors of an
        // axis are its matrix and the first and second derivatives. The 1 on the axis is constant
        // and belongs to the first factor alone.
        for (int axis = 0; axis < 3; ++axis) {
            double c = std::cos(angles[axis]), s = std::sin(angles[axis]);
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            factors[axis][0][axis][axis] = 1;
            for (Mat3& factor : factors[axis]) {
                factor[u][u] = factor[v][v] = c;
                factor[u][v] = -s, factor[v][u] = s;
                s = std::exchange(c, -s);
            }
        }
    }

    /// Differentiated once by each axis that is given.
    Mat3 matrix(int first = -1, int second = -1) const
    {
        const auto factor = [&](int axis) -> const Mat3& {
            // An axis given twice counts twice: matrix(0, 0) takes the second derivative for axis
            // 0, while matrix(0, 1) takes first derivatives for axes 0 and 1. The default of -1
            // matches no axis.
            return factors[axis][(axis == first) + (axis == second)];
        };
        return factor(0) * factor(1) * factor(2);
    }

private:
    Mat3 factors[3][3]; ///< by axis and order of derivative
};

Vec3 anglesOf(const Pose& pose)
{
    return {pose[0], pose[1], pose[2]};
}

Vec3 shiftOf(const Pose& pose)
{
    return {pose[3], pose[4], pose[5]};
}

double norm(const Pose& pose)
{
    return std::sqrt(dot(pose, pose));
}

/// As a function of the squared distance.
Radial pairMisfit(double s, double f, MisfitForm form)
{
    // The two branches of the bounded form meet at s = f with value 1/3, slope 1/(3f) and no
    // curvature, so Newton's method sees no jump there. Farther out a pair pulls less and less: at
    // s = 4f, q is 1/4 and the value is 1 - 0.25 + 0.021 = 0.771.
    if (form == MisfitForm::Squares || s <= f) {
        const double slope = form == MisfitForm::Squares ? 1 / f : 1 / (3 * f);
        return {slope * s, slope, 0};
    }
    const double q = f / s;
    return {1 - q + q * q / 3, (q - 2 * q * q / 3) / s, 2 * (q * q - q) / (s * s)};
}

void printMarks(std::span<const CentrePair> pairs)
{
    for (const CentrePair& pair : pairs)
        ZQ_printf("%s", pair.isClose() ? "*" : " ");
}

class Superposer {
public:
    Superposer(std::span<CentrePair> pairs, const SuperposeOptions& settings)
        : options(settings), search{pairs, options.form}
    {
    }

    Superposition run()
    {
        search.evaluate(2);
        if (options.verbosity != 0)
            printStart();
        if (gradientNorm() < 5e-8) {
            if (options.verbosity != 0)
                ZQ_printf("exiting early %f %f\n", norm(search.pose), gradientNorm());
        } else {
            // Ends after 100 iterations, when the convergence tests have passed often enough in a
            // row, or after four stuck sweeps in a row.
            for (int iteration = 1; iteration <= 100 && passes <= 2 && stuckSweeps <= 3; ++iteration)
                iterate(iteration);
        }
        if (options.verbosity > 0)
            printResult();
        return {search.pose, search.misfit.value, gradientNorm(), stepLength};
    }

private:
    enum class Move : char { Newton = ' ', Gradient = 'G', Sweep = 'M' };
    using Tests = std::array<bool, 5>;

    double gradientNorm() const { return norm(search.misfit.gradient); }

    void iterate(int iteration)
    {
        constexpr int costlySearch = 5;
        // The angles are wrapped into -pi to pi before the pose is copied, so that dropping a full
        // turn does not count as distance travelled.
        for (int axis = 0; axis < 3; ++axis)
            search.pose[axis] = std::remainder(search.pose[axis], twoPi);
        const Pose before = search.pose;

        std::optional<Pose> newton;
        // When the last line search took five or more evaluations, a sweep takes the place of
        // Newton's step. After a sweep the count is that of its final search, which decides
        // whether Newton's method is tried again.
        if (evaluations < costlySearch) {
            if (iteration > 1)
                search.evaluate(2);
            lastNewtonMisfit = search.misfit.value;
            newton = newtonDirection();
        }
        const Move move = newton ? followNewton(*newton) : sweep();

        Pose travelled;
        std::ranges::transform(search.pose, before, travelled.begin(), std::minus());
        stepLength = norm(travelled);
        const Tests tests = judge();
        const bool stuck = iteration >= 12 && move == Move::Sweep && gradientNorm() < 1 && isMustFitApart();
        stuckSweeps = stuck ? stuckSweeps + 1 : 0;
        if (options.verbosity != 0)
            printIteration(iteration, tests, move);
    }

    /// Nothing when it would lead uphill.
    std::optional<Pose> newtonDirection() const
    {
        constexpr int order = 6, one = 1;
        std::array<double, order * order> matrix;
        // dgesv_ overwrites the matrix and the right side, hence the copy. It expects columns
        // where rows are stored, which makes no difference because the Hessian is symmetric.
        for (int row = 0; row < order; ++row)
            std::ranges::copy(search.misfit.hessian[row], matrix.begin() + order * row);
        Pose direction = downhill({0, 1, 2, 3, 4, 5});
        int pivots[order], info = 0;
        dgesv_(&order, &one, matrix.data(), &order, pivots, direction.data(), &order, &info);
        // A singular matrix, an uphill solution or one that holds NaN gives nothing, and the
        // caller sweeps instead.
        return info == 0 && dot(direction, search.misfit.gradient) <= 0 ? std::optional(direction)
                                                                        : std::nullopt;
    }

    Pose downhill(std::initializer_list<int> parameters) const
    {
        Pose direction{};
        for (int parameter : parameters)
            direction[parameter] = -search.misfit.gradient[parameter];
        return direction;
    }

    Move followNewton(const Pose& direction)
    {
        // After four Newton steps without a sweep in between, the fifth is given up for a search
        // down the gradient, which starts from the step length that the last search left.
        if (++newtonSteps > 4) {
            newtonSteps = 0;
            lineSearch(downhill({0, 1, 2, 3, 4, 5}));
            return Move::Gradient;
        }
        step = 1;
        lineSearch(direction);
        return Move::Newton;
    }

    /// Its own answer is not needed: the search keeps the best point it reached.
    void lineSearch(Pose direction)
    {
        int info = 0;
        mlinesal_(search, direction, step, info, evaluations);
    }

    // Searches shifts and angles apart, each time down the gradient that the previous search left.
    // The step is set to 1 once and then passes from search to search.
    Move sweep()
    {
        const auto descend = [&](std::initializer_list<int> parameters) { lineSearch(downhill(parameters)); };
        const auto steepestAngle = [&] {
            return std::ranges::max({0, 1, 2}, {},
                                    [&](int axis) { return std::abs(search.misfit.gradient[axis]); });
        };
        const std::initializer_list<int> angles{0, 1, 2}, shifts{3, 4, 5};
        newtonSteps = 0;
        step = 1;
        for (auto parameters : {shifts, shifts, angles, shifts})
            descend(parameters);
        descend({steepestAngle()});
        descend(angles);
        return Move::Sweep;
    }

    Tests judge()
    {
        // In a sweep the drop may span several iterations, as it is counted from the last one that
        // considered a Newton step.
        const double drop = lastNewtonMisfit - search.misfit.value, g = gradientNorm();
        const double scale = 1 + search.misfit.value, size = 1 + norm(search.pose);
        const Tests tests{drop < 5e-4 * scale && drop >= 0, stepLength < 5e-4 * size, g < 5e-4 * scale,
                          g < 0.005, stepLength < 0.005};
        const auto passed = std::ranges::count(tests, true);
        const bool tight = drop < 5e-6 * scale && stepLength < std::min(2.5e-5 * size, 2.5e-4) &&
                           g < std::min(2.5e-5 * scale, 2.5e-4);
        // The search ends when passes exceeds 2: at once with 9, after two iterations in a row
        // with four tests passed (2 + 2), or after three in a row with three tests, the first
        // among them (1 + 1 + 1). A worse iteration starts the count again.
        if (passed == 5 && tight)
            passes = 9;
        else
            passes = passed >= 4 ? passes + 2 : passed == 3 && tests[0] ? passes + 1 : 0;
        return tests;
    }

    bool isMustFitApart() const
    {
        const auto apart = [](const CentrePair& pair) { return pair.mustFit && !pair.isClose(); };
        return options.watchMustFit && std::ranges::any_of(search.pairs, apart);
    }

    void printStart() const
    {
        ZQ_printf("Start    : F%-3d = %12.8g (%8.3g) %30s [", 0, search.misfit.value,
                  1.0 * search.misfit.farCount, " ");
        printMarks(search.pairs);
        ZQ_printf("]\n");
    }

    void printIteration(int iteration, const Tests& tests, Move move) const
    {
        if (iteration == 1)
            ZQ_printf("Iteration: F%-3s = %12s (%3s) %9s %9s [%5s]   <%2s>  [%s]\n", "xxx", "Score", "S2",
                      "delx", "gnorm", "tests", "L", "matches...");
        const auto mark = [&](int test) { return tests[test] ? '1' + test : ' '; };
        ZQ_printf("Iteration: F%-3d = %12.7g (%3g) %9.3g %9.3g [%c%c%c%c%c]", iteration, search.misfit.value,
                  1.0 * search.misfit.farCount, stepLength, gradientNorm(), mark(0), mark(1), mark(2),
                  mark(3), mark(4));
        ZQ_printf(" %c <%2d>%c [", passes > 0 ? '0' + passes : " .xX"[std::min(stuckSweeps, 3)], evaluations,
                  static_cast<char>(move));
        printMarks(search.pairs);
        const Vec3 a = printedDegrees * anglesOf(search.pose), t = shiftOf(search.pose);
        ZQ_printf("] {%8.3f %8.3f %8.3f,  %9.4f %9.4f %9.4f}\n", a.x, a.y, a.z, t.x, t.y, t.z);
    }

    void printResult() const
    {
        printMarks(search.pairs);
        ZQ_printf("\n-------- %d\n", static_cast<int>(search.pairs.size()));
        const Vec3 t1 = options.mobileFrame.shift, a1 = printedDegrees * options.mobileFrame.angles;
        const Vec3 t2 = shiftOf(search.pose), a2 = printedDegrees * anglesOf(search.pose);
        ZQ_printf("Tran. #1 : %11.7g %11.7g %11.7g\n", t1.x, t1.y, t1.z);
        ZQ_printf("Rot.  #1 : %11.7g %11.7g %11.7g\n", a1.x, a1.y, a1.z);
        ZQ_printf("Rot.  #2 : %11.7g %11.7g %11.7g\n", a2.x, a2.y, a2.z);
        ZQ_printf("Tran. #2 : %11.7g %11.7g %11.7g\n", t2.x, t2.y, t2.z);
        ZQ_printf("Score(RMS) %11.7g\n", search.misfit.value);
    }

    // Held by reference, so the settings must outlive this object.
    const SuperposeOptions& options;
    PoseSearch search;
    double step = 1, stepLength = 0, lastNewtonMisfit = 0;
    int evaluations = 0; ///< of the last line search
    int newtonSteps = 0, passes = 0, stuckSweeps = 0;
};

/// The part of the Hessian that comes from the curvature of the rotation; `pulls` sums force times point.
void addRotationCurvature(Misfit& misfit, const EulerRotation& rotation, const Mat3& pulls)
{
    // Shifts move a point linearly, so only the angles have second derivatives. Because the pulls
    // are summed over the pairs beforehand, these six matrices are formed once for an evaluation
    // and not once for each pair.
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l <= k; ++l) {
            const Mat3 second = rotation.matrix(k, l);
            misfit.hessian[k][l] +=
                dot(second[0], pulls[0]) + dot(second[1], pulls[1]) + dot(second[2], pulls[2]);
        }
    }
    // Up to here only the lower triangle is filled, but the Newton solver reads the whole matrix.
    for (int k = 0; k < 6; ++k)
        for (int l = 0; l < k; ++l)
            misfit.hessian[l][k] = misfit.hessian[k][l];
}

} // namespace

Transform followedBy(const Transform& first, const Transform& second)
{
    return {second.rotation * first.rotation, second(first.translation)};
}

Transform inverseOf(const Transform& motion)
{
    return {transposed(motion.rotation), -motion.translation * motion.rotation};
}

std::array<double, 16> asColumns(const Transform& motion)
{
    const auto [x, y, z] = transposed(motion.rotation).rows;
    const Vec3 t = motion.translation;
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
}

Transform Trans4(const Pose& pose)
{
    return {EulerRotation(anglesOf(pose)).matrix(), shiftOf(pose)};
}

Transform Frame::motion() const
{
    const Mat3 rotation = EulerRotation(angles).matrix();
    // R(p + shift) = Rp + R shift: a Transform turns before it moves, so the shift has to be
    // turned as well.
    return {rotation, rotation * shift};
}

Frame orientMol(Vec3 origin, Vec3 onAxis, Vec3 inPlane)
{
    const Vec3 axis = onAxis - origin;
    // The turn about z brings the axis into the x-z plane, and the turn about y then lays it on
    // positive x. An axis of (0, 2, 0) gives -90 degrees about z and 0 about y, and ends at (2, 0,
    // 0).
    Frame frame{-origin, {0, std::atan2(axis.z, std::hypot(axis.x, axis.y)), -std::atan2(axis.y, axis.x)}};
    if (inPlane != origin) {
        // The angle about x is still 0 here, so the last turn is measured on the point as the
        // other two leave it. It brings y to a value that is not negative.
        const Vec3 turned = frame.motion()(inPlane);
        frame.angles.x = -std::atan2(turned.z, turned.y);
    }
    return frame;
}

double pairMisfitAt(double d, double radius, MisfitForm form)
{
    return pairMisfit(d * d, square(0.6 * radius), form).e;
}

Misfit calcFGH_R(int order, const Pose& pose, std::span<CentrePair> pairs, MisfitForm form)
{
    const EulerRotation rotation(anglesOf(pose));
    const Transform motion{rotation.matrix(), shiftOf(pose)};
    const Mat3 turns[] = {rotation.matrix(0), rotation.matrix(1), rotation.matrix(2)};

    Misfit misfit;
    Mat3 pulls;
    for (CentrePair& pair : pairs) {
        const Vec3 d = motion(pair.mobile) - pair.fixed;
        const double s = normSquared(d), f = square(0.6 * pair.radius);
        // With a radius of 1, f is 0.36: close reaches to a squared distance of 1.08, which is
        // 1.04 apart, and near to 4.32, which is 2.08 apart. The marks are set for order 0 too.
        pair.mark = s <= 3 * f ? Nearness::Close : s <= 12 * f ? Nearness::Near : Nearness::Far;
        misfit.farCount += !pair.isClose();
        const Radial term = pair.weight * pairMisfit(s, f, form);
        misfit.value += term.e;
        if (order == 0)
            continue;

        const Vec3 moves[] = {turns[0] * pair.mobile,
                              turns[1] * pair.mobile,
                              turns[2] * pair.mobile,
                              {1, 0, 0},
                              {0, 1, 0},
                              {0, 0, 1}};
        Pose slopes; // of s
        for (int k = 0; k < 6; ++k) {
            slopes[k] = 2 * dot(d, moves[k]);
            misfit.gradient[k] += term.d1 * slopes[k];
        }
        if (order == 1)
            continue;
        // The derivatives in term are by s, so the chain rule brings in the slopes of s below. The
        // share that comes from the second derivatives of the rotation is only gathered here and
        // is added after the loop.
        pulls += outer(2 * term.d1 * d, pair.mobile);
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l <= k; ++l)
                misfit.hessian[k][l] +=
                    term.d2 * slopes[k] * slopes[l] + 2 * term.d1 * dot(moves[k], moves[l]);
    }
    if (order >= 2)
        addRotationCurvature(misfit, rotation, pulls);
    return misfit;
}

Superposition doSuperR(std::span<CentrePair> pairs, const SuperposeOptions& options)
{
    return Superposer(pairs, options).run();
}

} // namespace zq
