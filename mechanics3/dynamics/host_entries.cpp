// The steps of a dynamics run that a host may take on its own.
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/motion.hpp"

#include <zqmin/dynamics.h>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

int initForces(MmMolecule* m)
{
    // Without a set-up there is no gradient to start from.
    if (!m || !m->dynamicsRun.find())
        return zq::code(zq::Status::Failed);
    return zq::guarded([&] { zq::initForces(*m); });
}

void wrapMolecule(MmMolecule* m, double* xyz, const double margin[3], int* moved)
{
    if (!m || !margin || !zq::allFinite({margin, 3}, "wrapMolecule margins"))
        return;
    const zq::Vec3 margins{margin[0], margin[1], margin[2]};
    zq::guarded([&] {
        if (!xyz) {
            zq::wrapMolecule(*m, margins, moved);
            return;
        }
        // The host's coordinates take the molecule's place for the while.
        const std::span<zq::Vec3> host = zq::asPoints(xyz, m->xyz.size());
        if (!zq::allFinite({xyz, 3 * host.size()}, "wrapMolecule coordinates"))
            return;
        std::vector<zq::Vec3> own(host.begin(), host.end());
        std::swap(own, m->xyz);
        zq::wrapMolecule(*m, margins, moved);
        std::ranges::copy(m->xyz, host.begin());
        m->xyz = std::move(own);
    });
}
