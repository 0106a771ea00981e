// A point or direction in space and a 3 x 3 matrix, with the arithmetic that formulas need.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace zq {

// Value type: the operators take and return copies, and the compound forms such as += are built on
// the binary ones. A default Vec3 is the origin.
struct Vec3 {
    double x = 0, y = 0, z = 0;

    // Nothing checks the range: 0 gives x, 1 gives y, and any other index gives z.
    constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, double s) { return s * a; }
    friend constexpr Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
    constexpr Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    constexpr Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    constexpr Vec3& operator*=(double s) { return *this = s * *this; }
    constexpr Vec3& operator/=(double s) { return *this = *this / s; }
    // Compares exactly, with no tolerance: 0.0 equals -0.0, and a point with a NaN coordinate
    // differs even from itself.
    friend constexpr bool operator==(Vec3, Vec3) = default;
};

constexpr double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed, so x cross y is +z. Swapping the arguments flips the sign, and parallel vectors
// give zero.
constexpr Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double normSquared(Vec3 a)
{
    return dot(a, a);
}

inline double norm(Vec3 a)
{
    return std::sqrt(normSquared(a));
}

inline double distance(Vec3 a, Vec3 b)
{
    return norm(a - b);
}

/// The unit vector along `a`; the zero vector stays as it is.
inline Vec3 normalized(Vec3 a)
{
    const double length = norm(a);
    // The test is also false for a NaN length, so such a vector comes back unchanged, as the zero
    // vector does without a division by zero.
    return length > 0 ? a / length : a;
}

inline bool isFinite(Vec3 a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

/// Stored by rows: m[i][j] is row i, column j. Acts on column vectors.
struct Mat3 {
    // Each row defaults to zero, so Mat3{} is the zero matrix and not the identity.
    Vec3 rows[3];

    static constexpr Mat3 diagonal(double d) { return {{{d, 0, 0}, {0, d, 0}, {0, 0, d}}}; }
    static constexpr Mat3 identity() { return diagonal(1); }

    // Unlike the index of a Vec3, the row must be 0, 1 or 2, since it goes straight into the
    // array.
    constexpr Vec3& operator[](int row) { return rows[row]; }
    constexpr const Vec3& operator[](int row) const { return rows[row]; }

    constexpr Mat3& operator+=(const Mat3& b) { return *this = *this + b; }
    constexpr Mat3& operator-=(const Mat3& b) { return *this = *this - b; }
    friend constexpr bool operator==(const Mat3&, const Mat3&) = default;

    friend constexpr Mat3 operator+(const Mat3& a, const Mat3& b)
    {
        return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}};
    }

    friend constexpr Mat3 operator-(const Mat3& a, const Mat3& b)
    {
        return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
    }

    friend constexpr Mat3 operator*(double s, const Mat3& a) { return {{s * a[0], s * a[1], s * a[2]}}; }
    friend constexpr Mat3 operator-(const Mat3& a) { return -1.0 * a; }

    friend constexpr Vec3 operator*(const Mat3& a, Vec3 v)
    {
        return {dot(a[0], v), dot(a[1], v), dot(a[2], v)};
    }

    /// A row vector times the matrix, which is the transpose times the vector.
    friend constexpr Vec3 operator*(Vec3 v, const Mat3& a) { return v.x * a[0] + v.y * a[1] + v.z * a[2]; }

    // Row i of the product is row i of a times b, through the row-vector overload above. The
    // product acts on a column vector with b first, then a.
    friend constexpr Mat3 operator*(const Mat3& a, const Mat3& b) { return {{a[0] * b, a[1] * b, a[2] * b}}; }
};

constexpr Mat3 transposed(const Mat3& a)
{
    return {{{a[0].x, a[1].x, a[2].x}, {a[0].y, a[1].y, a[2].y}, {a[0].z, a[1].z, a[2].z}}};
}

/// The matrix a bᵀ.
constexpr Mat3 outer(Vec3 a, Vec3 b)
{
    // Row i is a[i] * b: (1, 2, 3) and (4, 5, 6) give (8, 10, 12) as row 1.
    return {{a.x * b, a.y * b, a.z * b}};
}

constexpr double determinant(const Mat3& a)
{
    // The triple product of the rows: 1 for a rotation, -1 for a reflection, 0 when the rows are
    // linearly dependent.
    return dot(a[0], cross(a[1], a[2]));
}

constexpr double trace(const Mat3& a)
{
    return a[0].x + a[1].y + a[2].z;
}

// Hosts and BLAS see a run of points as plain doubles, x, y, z in turn.
static_assert(sizeof(Vec3) == 3 * sizeof(double) && sizeof(Mat3) == 9 * sizeof(double));

// A view, not a copy: writes reach the points, whose storage must outlive it. Coordinate k of
// point i is at 3 * i + k, so two points give six doubles.
inline std::span<double> flat(std::span<Vec3> points)
{
    return {reinterpret_cast<double*>(points.data()), 3 * points.size()};
}

inline std::span<const double> constFlat(std::span<const Vec3> points)
{
    return {reinterpret_cast<const double*>(points.data()), 3 * points.size()};
}

// The inverse view: `count` is in points, so `xyz` must hold 3 * count doubles.
inline std::span<Vec3> asPoints(double* xyz, std::size_t count)
{
    return {reinterpret_cast<Vec3*>(xyz), count};
}

inline std::span<const Vec3> asPoints(const double* xyz, std::size_t count)
{
    return {reinterpret_cast<const Vec3*>(xyz), count};
}

} // namespace zq
