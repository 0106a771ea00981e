/*
 * Reads a matrix as a scale times a turn about an axis. The matrix is first taken for a proper
 * rotation; a negative determinant or an axis without unit length shows that it is not one. It is
 * then negated, read again and reported with its angle advanced by π and its scale negated.
 * Results end in a standard form that settles the sign of axis and angle.
 */
#include "property/auxil/axis_angle.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace zq {
namespace {

// The diagonal depends only on squares of the axis components, so it cannot tell the tried signs
// apart.
double offDiagonalMisfit(const Mat3& a, const Mat3& b)
{
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j)
                sum += (a[i][j] - b[i][j]) * (a[i][j] - b[i][j]);
    return sum;
}

/// Near a half-turn the antisymmetric part vanishes: the diagonal gives the sizes, and the signs are tried.
Vec3 axisNearHalfTurn(const Mat3& unscaled, double cosine, double angle)
{
    Vec3 size;
    // Diagonal entry i of a rotation is cos + (1 - cos)·u², with u the axis component i. For
    // diag(-1, -1, 1) the cosine is -1 and the sizes are 0, 0 and 1.
    for (int i = 0; i < 3; ++i)
        size[i] = std::sqrt(std::abs(unscaled[i][i] - cosine) / (1 - cosine));

    Vec3 best = size;
    double leastMisfit = std::numeric_limits<double>::infinity();
    for (double x : {size.x, -size.x})
        for (double y : {size.y, -size.y})
            for (double z : {size.z, -size.z}) {
                const double misfit = offDiagonalMisfit(rotationAbout({x, y, z}, angle), unscaled);
                if (misfit < leastMisfit) {
                    leastMisfit = misfit;
                    best = {x, y, z};
                }
            }
    return best;
}

/// Takes the matrix for a proper rotation. If it is not one, the axis is seldom of unit length.
AxisAngle readAsRotation(const Mat3& matrix, Vec3 axisOfIdentity)
{
    const double scale = norm(transposed(matrix)[0]);
    const Mat3 m = (1 / scale) * matrix;
    const double cosine = (m[0].x + m[1].y + m[2].z - 1) / 2;
    // Rounding can push the cosine past ±1, where acos gives NaN, so such values become 0 or π
    // directly.
    const double angle = cosine * cosine + 1e-10 <= 1 ? std::acos(cosine) : cosine > 0 ? 0 : pi;
    if (angle < 1e-4)
        return {axisOfIdentity, 0, scale};
    if (angle > pi - 0.1)
        return {axisNearHalfTurn(m, cosine, angle), angle, scale};
    return {Vec3{m[2].y - m[1].z, m[0].z - m[2].x, m[1].x - m[0].y} / (2 * std::sin(angle)), angle, scale};
}

bool hasUnitAxis(const AxisAngle& reading)
{
    return std::abs(norm(reading.axis) - 1) <= 1e-6;
}

double largestComponent(Vec3 v)
{
    return std::max({v.x, v.y, v.z}, [](double a, double b) { return std::abs(a) < std::abs(b); });
}

AxisAngle inStandardForm(AxisAngle reading)
{
    const double largest = largestComponent(reading.axis);
    reading.axis = std::abs(largest) < 1e-12 ? Vec3{} : normalized(reading.axis);
    if (largestComponent(reading.axis) < 0) {
        reading.axis = -reading.axis;
        reading.angle = -reading.angle;
    }
    if (reading.angle > pi)
        reading.angle -= 2 * pi;
    // Both signs of π are the same half-turn: axis -z with π was flipped to z with -π, and becomes
    // π here.
    if (reading.angle - 1e-6 < -pi && reading.angle > -pi - 1e-3)
        reading.angle = pi;
    return reading;
}

constexpr Vec3 defaultAxis{0, 0, 1};

} // namespace

AxisAngle axisAngleOf(const Mat3& matrix)
{
    if (!readsAsImproper(matrix))
        return inStandardForm(readAsRotation(matrix, defaultAxis));
    const AxisAngle negated = axisAngleOfNegated(-matrix);
    // A mirror in the xy plane negates to a half-turn about z, so the sum 2π folds to 0: axis z,
    // angle 0, scale -1.
    const double angle = pi + negated.angle;
    return inStandardForm({negated.axis, angle >= 2 * pi - 1e-10 ? 0 : angle, -negated.scale});
}

AxisAngle axisAngleOfNegated(const Mat3& matrix)
{
    AxisAngle reading = readAsRotation(matrix, {});
    if (!hasUnitAxis(reading)) {
        // The negated inversion is the identity, read here with a zero axis. Setting π makes
        // axisAngleOf report angle 0 with that zero axis, which tells it from a mirror.
        if (reading.angle == 0)
            reading.angle = pi;
        else
            reading.scale = 0;
    }
    return inStandardForm(reading);
}

// For the inversion, the trace of -3 gives cosine -2 and three sizes of √(1/3), a unit axis, so
// only the determinant gives it away.
bool readsAsImproper(const Mat3& matrix)
{
    // The length of the axis alone would let the inversion and S6 pass for rotations.
    return determinant(matrix) < 0 || !hasUnitAxis(readAsRotation(matrix, defaultAxis));
}

} // namespace zq
