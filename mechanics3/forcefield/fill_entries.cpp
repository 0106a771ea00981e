// The fill of a force-field record for one force field, by handle, for hosts. The record holds its molecule,
// atom count, typing inputs and settings, so the atomic numbers, bond tables and run flags that the fills are
// given are the record's own; the coordinates are the caller's, three numbers an atom of the record.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/forcefield/charmm/charmm.hpp"
#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/generic/generic.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/forcefield/setup.hpp"
#include "mechanics3/forcefield/sketch/sketch.hpp"
#include "mechanics3/forcefield/sybyl/sybyl.hpp"

#include <zqmin/engine_steps.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr int failure = zq::code(zq::Status::Failed);

/// Runs one fill on the record afresh, as fillFF_ runs each of its attempts, after checking what the host
/// passed: its atom count, when given, must be the record's, and its coordinates finite.
template <class Fill>
int refill(const char* routine, const int* nAtoms, int* types, const double* xyz, int* nonStandard,
           MmForceField* ff, Fill fill)
{
    if (!ff || !xyz || !ff->mol)
        return failure;
    if ((nAtoms && *nAtoms != ff->nAtoms) || ff->nAtoms != ff->mol->natoms()) {
        ZQ_printf("ERROR: %s: the atom count %d is not that of the force-field record (%d)\n", routine,
                  nAtoms ? *nAtoms : ff->mol->natoms(), ff->nAtoms);
        return failure;
    }
    const std::size_t values = 3 * static_cast<std::size_t>(std::max(ff->nAtoms, 0));
    if (!zq::allFinite({xyz, values}, routine))
        return failure;
    return zq::guarded([&] {
        zq::FieldBuild build{*ff->mol, *ff, zq::asPoints(xyz, ff->nAtoms)};
        zq::startAfresh(build);
        const zq::Status status = fill(build);
        zq::setIfGiven(nonStandard, !zq::failed(status) && build.nonStandard);
        for (int atom = 0; types && atom < ff->nAtoms && atom < std::ssize(ff->atomTypes); ++atom)
            types[atom] = ff->atomTypes[atom];
        return status;
    });
}

} // namespace

int fillMerck(const int* nAtoms, const int* /*elements*/, int* types, const MmBondTable* /*bondTable*/,
              const double* xyz, const int* /*runFlags*/, double /*aromOopSum*/, int* nonStandard,
              MmForceField* ff)
{
    return refill("fillMerck", nAtoms, types, xyz, nonStandard, ff, zq::fillMerck);
}

int fillAmber(const int* nAtoms, const int* /*elements*/, int* types, const MmBondTable* /*bondTable*/,
              const double* xyz, const int* /*runFlags*/, double /*aromOopSum*/, int* nonStandard,
              MmForceField* ff)
{
    return refill("fillAmber", nAtoms, types, xyz, nonStandard, ff, zq::fillAmber);
}

int fillCharmm(const int* nAtoms, const int* /*elements*/, int* types, const MmBondTable* /*bondTable*/,
               const double* xyz, const int* /*runFlags*/, int* nonStandard, MmForceField* ff)
{
    return refill("fillCharmm", nAtoms, types, xyz, nonStandard, ff, zq::fillCharmm);
}

int fillMM4ext(const int* nAtoms, const int* /*elements*/, int* types, const MmBondTable* /*bondTable*/,
               const double* xyz, const int* /*runFlags*/, int* nonStandard, MmForceField* ff)
{
    return refill("fillMM4ext", nAtoms, types, xyz, nonStandard, ff, zq::fillMM4ext);
}

int fillSybyl(const double* /*xBondTable*/, const int* /*runFlags*/, const double* xyz, int* nonStandard,
              MmForceField* ff)
{
    return refill("fillSybyl", nullptr, nullptr, xyz, nonStandard, ff, zq::fillSybyl);
}

int fillX(const double* /*xBondTable*/, const int* /*runFlags*/, const double* xyz, MmForceField* ff)
{
    return refill("fillX", nullptr, nullptr, xyz, nullptr, ff, zq::fillX);
}

int fill2DFF(const int* atomCount, const int* /*elements*/, int* types, const MmBondTable* /*bondTable*/,
             const double* xyz, MmForceField* ff)
{
    return refill("fill2DFF", atomCount, types, xyz, nullptr, ff, zq::fill2DFF);
}
