// The geometry kit for hosts, over plain arrays of either precision. The engine itself uses geometry.hpp.
// Results are formed by value and stored last, which lets an output be one of the inputs.

#include "ZQUtils/utils/geometry.hpp"

#include <zqmin/vectors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace zq {
namespace {

template <class T>
using Triple = std::array<T, 3>;

/// A null array makes a routine of the kit do nothing and answer NaN, or 0 for failure.
template <class... T>
bool present(const T*... arrays)
{
    return ((arrays != nullptr) && ...);
}

// Nine numbers row by row. Vectors are rows that stand on the left of a matrix, so in a 4 x 4
// matrix the translation is in elements 12 to 14.
template <class T>
using Matrix3 = std::array<T, 9>;

template <class T>
constexpr Matrix3<T> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The copy is what lets a caller pass the same array as input and output.
template <int n = 3, class T>
std::array<T, n> load(const T* from)
{
    std::array<T, n> values;
    std::copy_n(from, n, values.begin());
    return values;
}

template <class From, std::size_t n, class To>
void store(const std::array<From, n>& values, To* to)
{
    std::ranges::transform(values, to, [](From x) { return static_cast<To>(x); });
}

template <int n, class T>
T inner(const T* a, const T* b)
{
    // Starting from the first product instead of 0 lets a sum of negative zeros stay -0.0, a case
    // that enclosedAngle has to handle.
    T sum = a[0] * b[0];
    for (int i = 1; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

template <class T>
Triple<T> towards(const T* from, const T* to)
{
    return {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
}

template <class T>
Triple<T> crossProduct(Triple<T> a, Triple<T> b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// A vector that is too short becomes zero.
template <int n, class T>
bool divideByLength(T* v, double tolerance)
{
    const T length = std::sqrt(inner<n>(v, v));
    // Zero is tested by itself because a tolerance of 0 would otherwise let a zero length through
    // to the division.
    const bool tooShort = length < tolerance || length == 0;
    for (int i = 0; i < n; ++i)
        v[i] = tooShort ? 0 : v[i] / length;
    return !tooShort;
}

/// A long vector is scaled down first, so that its squares cannot overflow.
template <int n, class T>
bool normalise(T* v)
{
    T largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(v[i]));
    // For floats, (3e20, 4e20, 0) has squares beyond the range of the type. Divided by 4e20 it is
    // (0.75, 1, 0) with length 1.25, and the result is (0.6, 0.8, 0). Shorter vectors are left
    // alone, so the test for a degenerate length sees their true size.
    if (largest > 1000)
        for (int i = 0; i < n; ++i)
            v[i] /= largest;
    return divideByLength<n>(v, degenerateLength);
}

// Works on its own copy and drops the success flag, so callers must expect a zero vector where the
// input has no usable direction.
template <class T>
Triple<T> unit(Triple<T> v)
{
    normalise<3>(v.data());
    return v;
}

template <class T>
T enclosedAngle(Triple<T> a, Triple<T> b)
{
    // The length of the cross product and the dot product go to atan2 together, which stays
    // accurate near 0 and pi, where an arc cosine loses digits.
    const Triple<T> normal = crossProduct(a, b);
    const T sine = std::sqrt(inner<3>(normal.data(), normal.data()));
    const T cosine = inner<3>(a.data(), b.data());
    // A zero vector can leave a cosine of -0.0, which atan2 would take for pi.
    return sine == 0 && cosine == 0 ? 0 : std::atan2(sine, cosine);
}

/// A (rows x n) times B (n x n), summed in the precision of B.
template <int rows, int n, class A, class B>
std::array<B, rows * n> multiply(const A* a, const B* b)
{
    // The braces zero the array, which the loops need because they only add to it.
    std::array<B, rows * n> product{};
    // Row i of A picks rows k of B and adds them up, so the inner loop runs along consecutive
    // elements. Each term is multiplied in the wider of the two types and rounded to B before it
    // is added.
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                product[n * i + j] += static_cast<B>(a[n * i + k] * b[n * k + j]);
    return product;
}

template <int n, class T>
std::array<T, n * n> transpose(const T* m)
{
    std::array<T, n * n> result;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            result[n * j + i] = m[n * i + j];
    return result;
}

template <class T>
std::array<T, 16> padded(const Matrix3<T>& m)
{
    return {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
}

// The axis must have unit length, as it is used unchanged and any other length gives a matrix that
// is no pure rotation. Applied to row vectors, a quarter turn about z takes (1, 0, 0) to (0, -1,
// 0).
template <class T>
Matrix3<T> rotation(Triple<T> axis, T angle)
{
    const auto [x, y, z] = axis;
    const T c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {x * x * t + c,     x * y * t - z * s, x * z * t + y * s, //
            x * y * t + z * s, y * y * t + c,     y * z * t - x * s, //
            x * z * t - y * s, y * z * t + x * s, z * z * t + c};
}

// For the same axis and angle this is the transpose of what rotation() gives, so it turns row
// vectors the other way: a quarter turn about z takes (1, 0, 0) to (0, 1, 0). Only lower-case
// letters name an axis; anything else gives the identity.
template <class T>
Matrix3<T> axisRotation(char axis, T angle)
{
    const T c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 'x':
        return {1, 0, 0, 0, c, s, 0, -s, c};
    case 'y':
        return {c, 0, -s, 0, 1, 0, s, 0, c};
    case 'z':
        return {c, s, 0, -s, c, 0, 0, 0, 1};
    default:
        return identity<T>;
    }
}

// A box along the coordinate axes whose faces count as inside. On each axis low must not exceed
// high, or no point is within the span.
struct Box {
    Vec3 low, high;

    bool spans(Vec3 point, int axis) const { return point[axis] >= low[axis] && point[axis] <= high[axis]; }
    bool holds(Vec3 point) const { return spans(point, 0) && spans(point, 1) && spans(point, 2); }

    /// The fraction of the segment at which it meets a face, negative on the way in; 0 for a miss.
    double crossing(Vec3 from, Vec3 to, int axis, bool upper) const
    {
        const double face = upper ? high[axis] : low[axis];
        const double t = (face - from[axis]) / (to[axis] - from[axis]);
        const Vec3 point = from + t * (to - from);
        // The condition is negated as a whole so that a NaN is a miss too; a segment parallel to
        // the face divides by zero and gives NaN or an infinity. The start itself, t = 0, does not
        // count as a crossing, because 0 already means a miss.
        if (!(t > 0 && t <= 1 && spans(point, (axis + 1) % 3) && spans(point, (axis + 2) % 3)))
            return 0;
        // With faces at x = 0 and x = 1, a segment from x = -1 to x = 3 meets the lower face on
        // its way in, giving -0.25, and the upper on its way out, giving 0.5.
        return (upper ? from[axis] > face : from[axis] < face) ? -t : t;
    }
};

} // namespace

namespace single_precision {
using Real = float;
#define TWIN(name) name
#include "ZQUtils/utils/vector_twins.hpp"
#undef TWIN
} // namespace single_precision

namespace double_precision {
using Real = double;
// Calls between the twins also go through TWIN, so V_Distd calls V_Magd and the work stays in
// double precision. The surrounding namespace keeps this Real apart from the float one.
#define TWIN(name) name##d
#include "ZQUtils/utils/vector_twins.hpp"
#undef TWIN
} // namespace double_precision

} // namespace zq

void vangle3d_(const double p1[3], const double p2[3], const double p3[3], double* angle)
{
    if (angle)
        *angle = p1 && p2 && p3 ? V_Angle3d(p1, p2, p3) : std::numeric_limits<double>::quiet_NaN();
}

void vdihedrald_(const double p1[3], const double p2[3], const double p3[3], const double p4[3],
                 double* angle)
{
    if (angle)
        *angle =
            p1 && p2 && p3 && p4 ? V_Dihedrald(p1, p2, p3, p4) : std::numeric_limits<double>::quiet_NaN();
}

// Answers 1 if both ends are inside, 0 if no face is met, and otherwise the signed fraction from
// Box::crossing.
double V_IntersectBox(const double p0[3], const double p1[3], double xmin, double xmax, double ymin,
                      double ymax, double zmin, double zmax)
{
    if (!zq::present(p0, p1))
        return std::numeric_limits<double>::quiet_NaN();
    const zq::Box box{{xmin, ymin, zmin}, {xmax, ymax, zmax}};
    const zq::Vec3 from{p0[0], p0[1], p0[2]}, to{p1[0], p1[1], p1[2]};
    if (box.holds(from) && box.holds(to))
        return 1;
    // The upper face of each axis is tried before the lower, x before y before z, and the first
    // one met gives the answer. For a segment that crosses two faces the result therefore depends
    // on this order.
    for (int axis = 0; axis < 3; ++axis)
        for (bool upper : {true, false})
            if (const double t = box.crossing(from, to, axis, upper); t != 0)
                return t;
    return 0;
}

void V_DtoFMat3(const double from[9], float to[9])
{
    if (!zq::present(from, to))
        return;
    zq::store(zq::load<9>(from), to);
}

void V_DtoFMat4(const double from[16], float to[16])
{
    if (!zq::present(from, to))
        return;
    zq::store(zq::load<16>(from), to);
}

void V_FtoDMat3(const float from[9], double to[9])
{
    if (!zq::present(from, to))
        return;
    zq::store(zq::load<9>(from), to);
}

void V_FtoDMat4(const float from[16], double to[16])
{
    if (!zq::present(from, to))
        return;
    zq::store(zq::load<16>(from), to);
}

void V_MultMat4df(const double a[16], const float b[16], float product[16])
{
    if (!zq::present(a, b, product))
        return;
    zq::store(zq::multiply<4, 4>(a, b), product);
}

void V_MultMat4x4_1x4d(const double m[16], const double v[4], double u[4])
{
    if (!zq::present(m, v, u))
        return;
    // Here the vector is a column on the right of m, which equals a row on the left of its
    // transpose. The temporary transpose lives until the whole statement ends, so its data stays
    // valid. Unlike V_Trans44, nothing is divided by w.
    zq::store(zq::multiply<1, 4>(v, zq::transpose<4>(m).data()), u);
}

void V_EmViewport(double m[16], int x, int y, int width, int height)
{
    if (!zq::present(m))
        return;
    constexpr double depthRange = 16776192;
    // Maps x and y from -1..1 so that whole numbers fall on pixel centres: with x = 0 and width =
    // 100 the ends land on -0.5 and 99.5. Depth 1 goes to 0 and depth -1 to minus twice
    // depthRange.
    const std::array<double, 16> viewport{width / 2.0,
                                          0,
                                          0,
                                          0, //
                                          0,
                                          height / 2.0,
                                          0,
                                          0, //
                                          0,
                                          0,
                                          depthRange,
                                          0, //
                                          x + (width - 1.0) / 2,
                                          y + (height - 1.0) / 2,
                                          -depthRange,
                                          1};
    zq::store(viewport, m);
}
