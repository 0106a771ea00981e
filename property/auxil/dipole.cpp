/*
 * Sums the charges and the charge-weighted positions in one pass and converts the moment to Debye;
 * the plain-array entry point checks its pointers, wraps them as spans and stores the results.
 */
#include "property/auxil/dipole.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cstddef>

using namespace zq;

namespace zq {

ChargeMoments chargeMoments(std::span<const Vec3> xyz, std::span<const double> charges)
{
    constexpr double debyePerElectronAngstrom = 4.80256555632;
    constexpr double negligibleChargeSquared = 1e-10;

    double charge = 0;
    Vec3 moment;
    for (std::size_t atom = 0; atom < charges.size(); ++atom) {
        charge += charges[atom];
        moment += charges[atom] * xyz[atom];
    }
    // The square catches noise of either sign: a sum of 5e-6 squares to 2.5e-11 and reads 0, while
    // 2e-5 squares to 4e-10 and is kept.
    return {square(charge) < negligibleChargeSquared ? 0 : charge, debyePerElectronAngstrom * moment};
}

} // namespace zq

void getDipole(int atomCount, const double* xyz, const double* charges, double* netCharge, double* dipole)
{
    if (!dipole || (!xyz && charges && atomCount > 0))
        return;
    const std::size_t count = charges ? std::max(atomCount, 0) : 0;
    const ChargeMoments moments = chargeMoments(asPoints(xyz, count), {charges, count});
    asPoints(dipole, 1).front() = moments.dipole;
    if (netCharge)
        *netCharge = moments.netCharge;
}

namespace zq {

} // namespace zq
