// The combination rules of the buffered 14-7 form (Halgren, J. Am. Chem. Soc. 114, 7827).

#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"

#include <cmath>

namespace zq {
namespace {

VdwPair combine(const TypeProps& a, const TypeProps& b)
{
    if (a.anum == 0 && b.anum == 0)
        return {0.001, 1e-5};

    const double ra = vdwDiameter(a), rb = vdwDiameter(b);
    const bool hasDonor = a.daMark == 'D' || b.daMark == 'D';
    double rStar = (ra + rb) / 2;
    if (!hasDonor)
        rStar *= 1 + 0.2 * (1 - std::exp(-12 * square((ra - rb) / (ra + rb))));

    // Slater and Kirkwood's dispersion coefficient.
    const double c6 = 181.16 * a.vdwG * b.vdwG * a.alpha * b.alpha /
                      (std::sqrt(a.alpha / a.vdwN) + std::sqrt(b.alpha / b.vdwN));
    VdwPair pair{rStar, c6 / square(rStar * rStar * rStar)};
    if (hasDonor && (a.daMark == 'A' || b.daMark == 'A'))
        pair = {0.8 * pair.rStar, 0.5 * pair.eps};
    if (a.anum == 0 || b.anum == 0)
        pair = {0.05 * pair.rStar, 0.5 * pair.eps};
    return pair;
}

} // namespace

double vdwDiameter(const TypeProps& props)
{
    return props.vdwA * std::sqrt(std::sqrt(props.alpha));
}

std::vector<int> buildMmffVdwTable(_MMFFprops& ff)
{
    return buildVdwTable(ff.vdw, ff.atomTypes,
                         [&](int a, int b) { return combine(ff.aProps[a], ff.aProps[b]); });
}

} // namespace zq
