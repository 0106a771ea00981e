// The non-bonded potentials as functions of distance, each with its first two derivatives. They are free of
// branches, so that loops over them vectorise, and a derivative that is not used costs nothing.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/job_opts.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace zq {

inline constexpr double coulombConstant = 332.0716; ///< kcal A / (mol e^2)
inline constexpr double mmffElecScale14 = 0.75;

/// Added to a distance, it keeps coincident atoms from dividing by zero.
inline constexpr double leastDistance = 1e-16;

struct Radial {
    double e = 0, d1 = 0, d2 = 0; ///< the energy, dE/dr and d2E/dr2

    [[gnu::always_inline]] friend constexpr Radial operator+(Radial a, Radial b)
    {
        return {a.e + b.e, a.d1 + b.d1, a.d2 + b.d2};
    }
    [[gnu::always_inline]] friend constexpr Radial operator*(double s, Radial a)
    {
        return {s * a.e, s * a.d1, s * a.d2};
    }
};

/// The second derivatives of a radial form by either end of the vector `d`, whose length is `r`.
constexpr Mat3 radialBlock(Vec3 d, double r, Radial form)
{
    const double slope = form.d1 / r;
    return outer((form.d2 - slope) / (r * r) * d, d) + Mat3::diagonal(slope);
}

/// `condition ? a : b`, member by member, which is the form that vectorises.
[[gnu::always_inline]] constexpr Radial select(bool condition, Radial a, Radial b)
{
    return {condition ? a.e : b.e, condition ? a.d1 : b.d1, condition ? a.d2 : b.d2};
}

/// u / r, where u is the Coulomb constant times both charges.
struct PlainCoulomb {
    static constexpr double buffer = 0;

    [[gnu::always_inline]] static constexpr Radial at(double r, double u) { return atInverse(1 / r, u); }

    [[gnu::always_inline]] static constexpr Radial atInverse(double inverse, double u)
    {
        const double e = u * inverse;
        return {e, -e * inverse, 2 * e * inverse * inverse};
    }
};

/// MMFF's form, which keeps opposite charges from collapsing onto each other.
struct BufferedCoulomb {
    static constexpr double buffer = 0.05;

    [[gnu::always_inline]] static constexpr Radial at(double r, double u)
    {
        return PlainCoulomb::at(r + buffer, u);
    }
};

struct LennardJones {
    [[gnu::always_inline]] static constexpr Radial at(double r, double rStar, double eps)
    {
        const double inverse = 1 / r, s = rStar * inverse, x = s * s * s * s * s * s, ex = eps * x;
        return {ex * (x - 2), 12 * ex * (1 - x) * inverse, ex * (156 * x - 84) * inverse * inverse};
    }
};

/// The 6-12 form with a harder core: eps (x^2 - 2 x + x^3 / 30), where x = (R* / r)^6.
struct LennardJones18 {
    [[gnu::always_inline]] static constexpr Radial at(double r, double rStar, double eps)
    {
        const double inverse = 1 / r, s = rStar * inverse, x = s * s * s * s * s * s;
        // Uncapped, the derivatives would overflow for atoms that coincide.
        const double capped = x < 1e70 ? x : 1e70, core = eps * capped * capped * capped * (1.0 / 30);
        return LennardJones::at(r, rStar, eps) +
               Radial{core, -18 * core * inverse, 342 * core * inverse * inverse};
    }
};

/// Halgren, J. Am. Chem. Soc. 114, 7827.
struct Buffered14_7 {
    /// What the form takes from R* alone, formed as `at` forms it.
    struct Powers {
        double buffered = 0, seventh = 0, bufferedSeventh = 0; ///< 1.07 R*, R*^7 and 1.12 R*^7

        [[gnu::always_inline]] static constexpr Powers of(double rStar)
        {
            const double seventh = seventhPower(rStar);
            return {1.07 * rStar, seventh, 1.12 * seventh};
        }
    };

    [[gnu::always_inline]] static constexpr Radial at(double r, double rStar, double eps)
    {
        return at(r, rStar, eps, Powers::of(rStar));
    }

    [[gnu::always_inline]] static constexpr Radial at(double r, double rStar, double eps,
                                                      const Powers& powers)
    {
        const double u = 1 / (r + 0.07 * rStar);
        const double a = eps * seventhPower(powers.buffered * u);

        const double r5 = r * r * r * r * r;
        const double s = 1 / (r5 * r * r + 0.12 * powers.seventh);
        const double w = powers.bufferedSeventh * s, p = 7 * r5 * r * s;
        const double b = w - 2, b1 = -w * p, b2 = w * (2 * p * p - 42 * r5 * s);
        return {a * b, a * (b1 - 7 * u * b), a * (b2 - 14 * u * b1 + 56 * u * u * b)};
    }

private:
    [[gnu::always_inline]] static constexpr double seventhPower(double x)
    {
        return (x * x * x) * (x * x * x) * x;
    }
};

/// The polynomial that takes van der Waals energy to zero, at `depth` inside VDW2: see VdwPair::tail.
[[gnu::always_inline]] constexpr Radial vdwTail(double depth, double t0, double t1, double t2)
{
    const double p3 = -t0 * depth, p4 = p3 * t1 * depth, p5 = p4 * t2 * depth;
    return {(p3 + p4 + p5) * depth * depth, -(3 * p3 + 4 * p4 + 5 * p5) * depth, 6 * p3 + 12 * p4 + 20 * p5};
}

/// Where the two potentials are brought to zero. As constructed, neither ever is.
struct Cutoffs {
    static constexpr double never = 1e32;

    double vdw = never, vdw2 = never;
    double farElect = never, farElect2 = never;
    ElecSmoothing smoothing;

    static Cutoffs of(const _MMFFprops& ff)
    {
        return {ff.ranges.vdw, ff.ranges.vdw2, ff.ranges.farElect, ff.ranges.farElect2, ff.elecSmoothing};
    }

    // The tests are so turned that a distance of NaN gives an energy of NaN.

    template <class Vdw>
    [[gnu::always_inline]] constexpr Radial vdwAt(double r, double rStar, double eps,
                                                  const std::array<double, 3>& tail) const
    {
        const Radial outer = vdwTail(r < vdw2 ? vdw2 - r : 0, tail[0], tail[1], tail[2]);
        return select((r > vdw) | (r >= vdw2), outer, Vdw::at(r, rStar, eps));
    }

    /// The least of VDW, the Coulomb cut-off and its end, or NaN if one of them is.
    [[gnu::always_inline]] constexpr double nearestReach() const
    {
        double reach = vdw;
        for (const double bound : {farElect, farElect2})
            reach = bound < reach || bound != bound ? bound : reach;
        return reach;
    }

    /// Whether a pair at `r` is short of both cut-offs, where neither the tail nor the smoothing reaches it;
    /// not for NaN.
    [[gnu::always_inline]] constexpr bool reachesNeither(double r) const
    {
        return (r <= nearestReach()) & (r < vdw2);
    }

    /// The farthest distance that reaches neither, so that for every distance r (never negative)
    /// reachesNeither(r) is r <= shortReach(): the largest number below VDW2 stands for the strict test, and
    /// NaN, which no distance passes, for a bound of NaN or a VDW2 that no distance is short of.
    constexpr double shortReach() const
    {
        const double reach = nearestReach();
        const double belowVdw2 = vdw2 > 0 ? std::bit_cast<double>(std::bit_cast<std::uint64_t>(vdw2) - 1)
                                          : std::numeric_limits<double>::quiet_NaN();
        return reach < belowVdw2 || reach != reach ? reach : belowVdw2;
    }

    // The forms short of both cut-offs, with the numbers of vdwAt and coulombAt. The pair kernels let the
    // compiler fuse multiply-adds, and written plainly these led it to fuse other products into sums, which
    // moved the last bits. So each derivative here ends in a sum, as in coulombAt, and the van der Waals form
    // passes through the test against VDW2, as in vdwAt: then the same products are fused as there.

    /// coulombAt for such a pair: the smoothing leaves only its shift, and adds zero to the derivatives.
    template <class Coulomb>
    [[gnu::always_inline]] constexpr Radial coulombInside(double r, double u) const
    {
        const Radial plain = Coulomb::at(r, u);
        return {plain.e - u * smoothing.shift, plain.d1 + u * 0.0, plain.d2 + u * 0.0};
    }

    /// vdwAt for such a pair, given the form there: the tail, which it never reaches, is zero.
    [[gnu::always_inline]] constexpr Radial vdwInside(double r, Radial form) const
    {
        return select(r >= vdw2, Radial{}, form);
    }

    template <class Coulomb>
    [[gnu::always_inline]] constexpr Radial coulombAt(double r, double u) const
    {
        u = r > farElect2 ? 0 : u;
        const double f = r > farElect ? r - farElect : 0, gf = smoothing.g * f, hf = smoothing.h * f;
        const Radial bend{gf * f * f * (1 + hf) - smoothing.shift, gf * f * (3 + 4 * hf), gf * (6 + 12 * hf)};
        return Coulomb::at(r, u) + u * bend;
    }
};

/// Which potentials a force field uses.
enum class PairForms {
    VdwOnly,  ///< LennardJones
    Buffered, ///< Buffered14_7 and BufferedCoulomb
    SixTwelve ///< LennardJones18 and PlainCoulomb
};

constexpr PairForms pairFormsOf(ForceField f)
{
    using enum ForceField;
    if (f == MmffUnbuffered || f == MmffUnbufferedPlus || f == Charmm || isAmber(f))
        return PairForms::SixTwelve;
    return f == XOnly || f == Sybyl || f == Sketch ? PairForms::VdwOnly : PairForms::Buffered;
}

constexpr bool isPolarisable(ForceField f)
{
    return f == ForceField::MmffUnbufferedPlus || (isAmber(f) && f != ForceField::Amber98);
}

/// The forms of this record: without charges, MMFF falls back to van der Waals alone.
PairForms pairFormsOf(const _MMFFprops& ff);

} // namespace zq
