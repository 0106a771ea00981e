// The internal coordinates that bonded terms depend on, with their derivatives in closed form. None of them
// changes when the atoms move together, so each is written as a function of its arms: the vectors from the
// term's second atom, the pivot, to the others. `first` and `second` are the derivatives by those arms.
#pragma once

#include <zqmin/records/energy.hpp>
#include <zqmin/records/vec3.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace zq {

template <std::size_t arms>
using ArmVectors = std::array<Vec3, arms>;

/// The upper triangle of a symmetric matrix of blocks, row by row.
template <std::size_t arms>
using ArmBlocks = std::array<Mat3, arms*(arms + 1) / 2>;

/// a bᵀ + b aᵀ
constexpr Mat3 symmetricOuter(Vec3 a, Vec3 b)
{
    const double xy = a.x * b.y + a.y * b.x, xz = a.x * b.z + a.z * b.x, yz = a.y * b.z + a.z * b.y;
    return {{{2 * a.x * b.x, xy, xz}, {xy, 2 * a.y * b.y, yz}, {xz, yz, 2 * a.z * b.z}}};
}

/// `scale` times the projection on the plane at right angles to the unit vector.
constexpr Mat3 across(Vec3 unit, double scale)
{
    return Mat3::diagonal(scale) - outer(scale * unit, unit);
}

/// A vector with its length. That of coincident atoms has an inverse length of 0, and so no direction.
struct Arm : BondLength {
    Vec3 vector;

    Arm(Vec3 v, BondLength known) : BondLength(known), vector(v) {}
    explicit Arm(Vec3 v) : BondLength{norm(v)}, vector(v) { inverse = r > 0 ? 1 / r : 0; }

    Vec3 unit() const { return inverse * vector; }

    // The length as a coordinate.
    ArmVectors<1> first() const { return {unit()}; }
    ArmBlocks<1> second() const { return {across(unit(), inverse)}; }
};

/// The second derivative by an arm of its cosine with a fixed direction, given the first.
inline Mat3 cosineCurvature(const Arm& arm, double cosine, Vec3 slope)
{
    const Vec3 scaled = arm.inverse * arm.unit();
    return symmetricOuter(0.5 * cosine * scaled - slope, scaled) -
           Mat3::diagonal(cosine * arm.inverse * arm.inverse);
}

/// The cosine of the angle between two arms.
struct AngleCosine {
    Arm u, v;
    double value = dot(u.vector, v.vector) * u.inverse * v.inverse;

    Vec3 byU() const { return u.inverse * (v.unit() - value * u.unit()); }
    Vec3 byV() const { return v.inverse * (u.unit() - value * v.unit()); }
    ArmVectors<2> first() const { return {byU(), byV()}; }

    /// Hands each block of `second` to `take(index, block)`, for loops down columns, which must not build
    /// arrays.
    template <class Take>
    void forEachSecond(Take take) const
    {
        const Vec3 slopeU = byU(), slopeV = byV();
        take(std::integral_constant<int, 0>{}, cosineCurvature(u, value, slopeU));
        take(std::integral_constant<int, 1>{},
             across(u.unit(), u.inverse * v.inverse) - outer(v.inverse * slopeU, v.unit()));
        take(std::integral_constant<int, 2>{}, cosineCurvature(v, value, slopeV));
    }

    ArmBlocks<2> second() const
    {
        ArmBlocks<2> blocks;
        forEachSecond([&](auto index, const Mat3& block) { blocks[index] = block; });
        return blocks;
    }
};

/// The signed dihedral angle of the chain i-j-k-l, in the form that has no singularity at 0 or 180 degrees
/// (Blondel and Karplus, J. Comput. Chem. 17, 1132).
class Dihedral {
public:
    /// From j to i, from k to j and from k to l.
    Dihedral(Vec3 nearArm, const Arm& centralArm, Vec3 farArm)
        : a(nearArm), d(farArm), b(centralArm), m(cross(a, b.vector)), n(cross(d, b.vector)),
          mSquared(normSquared(m)), nSquared(normSquared(n)), inverseMN(1 / std::sqrt(mSquared * nSquared))
    {
    }

    /// The squared distances of the end atoms from the axis. The angle exists only when neither is 0.
    double nearOffsetSquared() const { return mSquared * b.inverse * b.inverse; }
    double farOffsetSquared() const { return nSquared * b.inverse * b.inverse; }

    double cos() const { return dot(m, n) * inverseMN; }
    double sin() const { return b.r * dot(d, m) * inverseMN; }

    Vec3 byI() const { return -(b.r * inverseMN * inverseMN) * nSquared * m; }
    Vec3 byL() const { return b.r * inverseMN * inverseMN * mSquared * n; }
    Vec3 byK() const { return along(a) * byI() + (along(d) - 1) * byL(); }
    ArmVectors<3> first() const { return {byI(), byK(), byL()}; }

    /// Hands each block of `second` to `take(index, block)`, for loops down columns, which must not build
    /// arrays.
    template <class Take>
    void forEachSecond(Take take) const
    {
        const Vec3 slopeI = byI(), slopeL = byL();
        const double inverseSquared = b.inverse * b.inverse, s = along(a), t = along(d) - 1;
        const Vec3 axis = inverseSquared * b.vector;
        const Vec3 nearOffset = a - along(a) * b.vector, farOffset = d - along(d) * b.vector;
        // Each number is formed where it is first needed, which keeps fewer of them alive at once.
        const Vec3 p = -normSquared(slopeI) * nearOffset;
        const Mat3 ii = symmetricOuter(slopeI, p);
        take(std::integral_constant<int, 0>{}, ii);
        take(std::integral_constant<int, 1>{}, s * ii + outer(axis, slopeI));
        take(std::integral_constant<int, 2>{}, Mat3{});
        const Vec3 q = -normSquared(slopeL) * farOffset;
        take(std::integral_constant<int, 3>{},
             symmetricOuter(slopeI, s * (axis + s * p) - 0.5 * inverseSquared * nearOffset) +
                 symmetricOuter(slopeL, t * (axis + t * q) - 0.5 * inverseSquared * farOffset));
        const Mat3 ll = symmetricOuter(slopeL, q);
        take(std::integral_constant<int, 4>{}, t * ll + outer(slopeL, axis));
        take(std::integral_constant<int, 5>{}, ll);
    }

    ArmBlocks<3> second() const
    {
        ArmBlocks<3> blocks;
        forEachSecond([&](auto index, const Mat3& block) { blocks[index] = block; });
        return blocks;
    }

private:
    double along(Vec3 arm) const { return dot(arm, b.vector) * b.inverse * b.inverse; }

    Vec3 a, d;
    Arm b;
    Vec3 m, n;
    double mSquared, nSquared, inverseMN;
};

/// The signed height of the first arm above the plane of the other two.
struct Height {
    Vec3 r, p, q;
    Arm normal{cross(p, q)};
    double value = dot(r, normal.unit());

    Vec3 byR() const { return normal.unit(); }
    Vec3 byP() const { return -dot(r, dualOfP()) * normal.unit(); }
    Vec3 byQ() const { return -dot(r, dualOfQ()) * normal.unit(); }
    ArmVectors<3> first() const { return {byR(), byP(), byQ()}; }

    /// Hands each block of `second` to `take(index, block)`, for loops down columns, which must not build
    /// arrays.
    template <class Take>
    void forEachSecond(Take take) const
    {
        const Vec3 e = normal.unit(), pd = dualOfP(), qd = dualOfQ();
        const double a = dot(r, pd), b = dot(r, qd);
        take(std::integral_constant<int, 0>{}, Mat3{});
        take(std::integral_constant<int, 1>{}, outer(-pd, e));
        take(std::integral_constant<int, 2>{}, outer(-qd, e));
        take(std::integral_constant<int, 3>{}, symmetricOuter(e, a * pd - 0.5 * value * normSquared(pd) * e));
        take(std::integral_constant<int, 4>{}, outer(e, b * pd) + outer(a * qd - value * dot(pd, qd) * e, e));
        take(std::integral_constant<int, 5>{}, symmetricOuter(e, b * qd - 0.5 * value * normSquared(qd) * e));
    }

    ArmBlocks<3> second() const
    {
        ArmBlocks<3> blocks;
        forEachSecond([&](auto index, const Mat3& block) { blocks[index] = block; });
        return blocks;
    }

    // The dual basis of the plane: a vector's products with these are its components along p and q.
    Vec3 dualOfP() const { return normal.inverse * cross(q, normal.unit()); }
    Vec3 dualOfQ() const { return normal.inverse * cross(normal.unit(), p); }
};

/// The sine of the Wilson angle, which an arm makes with the plane of the other two.
struct WilsonSine {
    Arm arm;
    Height height;
    double value = height.value * arm.inverse;

    WilsonSine(const Arm& rising, Vec3 p, Vec3 q) : arm(rising), height{rising.vector, p, q} {}

    Vec3 byArm() const { return arm.inverse * (height.byR() - value * arm.unit()); }
    Vec3 byP() const { return arm.inverse * height.byP(); }
    Vec3 byQ() const { return arm.inverse * height.byQ(); }
    ArmVectors<3> first() const { return {byArm(), byP(), byQ()}; }

    /// Hands each block of `second` to `take(index, block)`, for loops down columns, which must not build
    /// arrays.
    template <class Take>
    void forEachSecond(Take take) const
    {
        const Vec3 slopeArm = byArm(), slopeP = byP(), slopeQ = byQ();
        height.forEachSecond([&](auto index, const Mat3& block) {
            if constexpr (index == 0)
                take(index, cosineCurvature(arm, value, slopeArm));
            else if constexpr (index == 1)
                take(index, arm.inverse * (block - outer(arm.unit(), slopeP)));
            else if constexpr (index == 2)
                take(index, arm.inverse * (block - outer(arm.unit(), slopeQ)));
            else
                take(index, arm.inverse * block);
        });
    }

    ArmBlocks<3> second() const
    {
        ArmBlocks<3> blocks;
        forEachSecond([&](auto index, const Mat3& block) { blocks[index] = block; });
        return blocks;
    }
};

} // namespace zq
