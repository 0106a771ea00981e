// The float forms compute in double too; only their tolerance is coarser.

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/energy/born_radii.hpp"
#include "mechanics3/energy/exposed_area.hpp"
#include "mechanics3/energy/sm5_tensions.hpp"
#include "mechanics3/energy/solvation_neighbours.hpp"

#include <zqmin/solvation.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

namespace zq {
namespace {

template <class Real>
constexpr double toleranceOf =
    std::is_same_v<Real, float> ? ExposedArea::floatTolerance : ExposedArea::doubleTolerance;

// Bad arguments and failures caught by guardedOr both come back as this NaN. It compares unequal
// even to itself, so a caller has to test for it with isnan.
template <class Real>
constexpr Real noAnswer = std::numeric_limits<Real>::quiet_NaN();

// The index is a ptrdiff_t so that index * stride is not computed in int, where a large array
// could overflow. Index 2 with stride 4 reads elements 8, 9 and 10.
template <class Real>
Vec3 pointAt(const Real* xyz, std::ptrdiff_t index = 0, int stride = 3)
{
    xyz += index * stride;
    return {xyz[0], xyz[1], xyz[2]};
}

// The stride selects the input's meaning. At 3 the rows are positions, and the centre is
// subtracted from them; above 3 they are already offsets from the centre, with the distance as
// fourth number, and `centre` is not read.
template <class Real>
Real solidAngle(const Real* xyz, int count, int stride, const Real* radii, Real& radius, const Real* centre)
{
    // With a count of zero or less the loop reads no row, so null arrays and a null centre are
    // accepted then.
    if (stride < 3 || (count > 0 && (!xyz || !radii || (stride == 3 && !centre))))
        return noAnswer<Real>;
    return guardedOr(noAnswer<Real>, [&] {
        std::vector<Occluder> occluders;
        for (std::ptrdiff_t j = 0; j < count; ++j) {
            const Vec3 offset = pointAt(xyz, j, stride) - (stride == 3 ? pointAt(centre) : Vec3{});
            // A caller's own distance may be rounded, and the direction must be a unit vector all the same.
            occluders.emplace_back(offset, norm(offset), radii[j]);
            if (stride > 3)
                occluders.back().distance = xyz[j * stride + 3];
        }
        // The calculation works on a double copy of the radius. The caller's value is written only
        // after solidAngle returns, so an exception leaves it as it was.
        double enlarged = radius;
        const double exposed = ExposedArea(toleranceOf<Real>).solidAngle(occluders, enlarged);
        radius = static_cast<Real>(enlarged);
        return static_cast<Real>(exposed);
    });
}

// `atom` counts from zero here. Of the caller's radii only radii[atom] can change, since the
// integrator works on a double copy of the array.
template <class Real>
Real bornRadius(int count, const Real* xyz, Real* radii, int atom)
{
    if (!xyz || !radii)
        return noAnswer<Real>;
    // This also turns away a count of zero or less, so the range radii to radii + count below is
    // valid and not empty.
    if (atom < 0 || atom >= count)
        return noAnswer<Real>;
    return guardedOr(noAnswer<Real>, [&] {
        std::vector<Vec3> points;
        for (int j = 0; j < count; ++j)
            points.push_back(pointAt(xyz, j));
        std::vector<double> coulombRadii(radii, radii + count);
        std::vector<BornIntegrator::Shell> shells;
        const double effective =
            BornIntegrator(toleranceOf<Real>).radiusOf(atom, points, coulombRadii, shells);
        radii[atom] = static_cast<Real>(coulombRadii[atom]);
        return static_cast<Real>(effective);
    });
}

// The radius of the smallest sphere about the atom that holds all the spheres. With a radius of
// 1.5 for the atom and a second sphere of radius 1.2 at distance 3.0, the result is max(1.5, 4.2)
// = 4.2.
template <class Real>
Real enclosingRadius(int count, const Real* xyz, int atom, const Real* radii)
{
    if (atom < 0 || atom >= count || !xyz || !radii)
        return noAnswer<Real>;
    double reach = radii[atom];
    for (int j = 0; j < count; ++j)
        reach = std::max(reach, distance(pointAt(xyz, atom), pointAt(xyz, j)) + radii[j]);
    return static_cast<Real>(reach);
}

} // namespace
} // namespace zq

// Only the pointers dereferenced here are tested here. The arrays go on untested, because
// solidAngle alone knows from the count and stride which of them are needed. `r` is both input and
// output.
double areal1n_(const double* xyz, const int* n, const int* ld, const double* radii, double* r,
                const double* centre)
{
    if (!zq::allGiven(n, ld, r))
        return zq::noAnswer<double>;
    return zq::solidAngle(xyz, *n, *ld, radii, *r, centre);
}

// The area is computed before `area` is tested, so `r` is updated even when `area` is null.
void areac_(const double* xyz, const int* n, const int* ld, const double* radii, double* r,
            const double* centre, double* area)
{
    zq::setIfGiven(area, areal1n_(xyz, n, ld, radii, r, centre));
}

float areal1n_sp_(const float* xyz, const int* n, const int* ld, const float* radii, float* r,
                  const float* centre)
{
    if (!zq::allGiven(n, ld, r))
        return zq::noAnswer<float>;
    return zq::solidAngle(xyz, *n, *ld, radii, *r, centre);
}

void areac_sp_(const float* xyz, const int* n, const int* ld, const float* radii, float* r,
               const float* centre, float* area)
{
    zq::setIfGiven(area, areal1n_sp_(xyz, n, ld, radii, r, centre));
}

// `k` counts from one: 1 becomes atom 0, while 0 becomes -1, which the range test in bornRadius
// answers with NaN. On success rho[k - 1] is written back.
double effbornrad_(const int* n, const double* xyz, double* rho, const int* k)
{
    return zq::allGiven(n, k) ? zq::bornRadius(*n, xyz, rho, *k - 1) : zq::noAnswer<double>;
}

float effbornrad_sp_(const int* n, const float* xyz, float* rho, const int* k)
{
    return zq::allGiven(n, k) ? zq::bornRadius(*n, xyz, rho, *k - 1) : zq::noAnswer<float>;
}

// As in effbornrad_, `k` counts from one. A failure is reported by storing NaN in `rmax`, not by
// leaving the old value there.
void maxrad_(const int* n, const double* xyz, const int* k, const double* radii, double* rmax)
{
    zq::setIfGiven(rmax,
                   zq::allGiven(n, k) ? zq::enclosingRadius(*n, xyz, *k - 1, radii) : zq::noAnswer<double>);
}

void maxrad_sp_(const int* n, const float* xyz, const int* k, const float* radii, float* rmax)
{
    zq::setIfGiven(rmax,
                   zq::allGiven(n, k) ? zq::enclosingRadius(*n, xyz, *k - 1, radii) : zq::noAnswer<float>);
}

// Either derivative pointer may be null; the value is returned regardless.
double COT(double* d1, double* d2, double R, double DR, double Rbar)
{
    const zq::Radial value = zq::cutoffSwitch(R, DR, Rbar);
    if (d1)
        *d1 = value.d1;
    if (d2)
        *d2 = value.d2;
    return value.e;
}

// Gives the area of the sphere at `xi` that lies inside the one at `xj`, so swapping the atoms
// changes the result when the radii differ. It uses overlapArea without the blending near contact.
// One null pointer leaves all the outputs untouched.
void Hassel_b(const double* xi, const double* xj, double pair[5], double* b, double* db, double* d2b,
              double ri, double rj, double rs)
{
    if (!zq::allGiven(xi, xj, pair, b, db, d2b))
        return;
    const zq::Arm arm(zq::pointAt(xi) - zq::pointAt(xj));
    // The layout of `pair` is the vector from xj to xi, then its length, then the inverse length.
    std::ranges::copy(std::array{arm.vector.x, arm.vector.y, arm.vector.z, arm.r, arm.inverse}, pair);
    const zq::Radial overlap = zq::overlapArea(arm, ri + rs, rj + rs);
    *b = overlap.e;
    *db = overlap.d1;
    *d2b = overlap.d2;
}
