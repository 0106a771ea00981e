// Carries a Cartesian Hessian into another frame, for hosts that keep their own.
#include <zqmin/molecule.h>
#include <zqmin/records/vec3.hpp>

#include <cstddef>
#include <span>

void rothess(const double rotation[9], int atomCount, double* hessian)
{
    if (!rotation || !hessian || atomCount < 1)
        return;
    const auto r = zq::asPoints(rotation, 3);
    const zq::Mat3 turn{{r[0], r[1], r[2]}};
    const zq::Mat3 inverse = transposed(turn);

    // Seen as triples, each row of the Hessian has one for every atom.
    const std::size_t n = atomCount;
    const std::span<zq::Vec3> triples = zq::asPoints(hessian, 3 * n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const auto row = [&](int axis) -> zq::Vec3& { return triples[(3 * i + axis) * n + j]; };
            const zq::Mat3 block = inverse * zq::Mat3{{row(0), row(1), row(2)}} * turn;
            for (int axis = 0; axis < 3; ++axis)
                row(axis) = block[axis];
        }
}
