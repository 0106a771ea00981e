// The property step on a molecule's force-field record, by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "property/property_step.hpp"

#include <zqmin/engine_steps.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>

// `xyz` holds three values per atom and `chiralCodes`, if given, one code per atom; without codes
// no fingerprint is stored. The null test on the molecule must precede its use for the atom count.
int doProps(MmForceField* ff, const double* xyz, const int* chiralCodes, int /*flag*/)
{
    if (!ff || !xyz || !ff->mol)
        return zq::code(zq::Status::Failed);
    const int atoms = ff->mol->natoms();
    // The step indexes arrays of both the record and the molecule with the same atom numbers, so
    // their counts must agree.
    if (ff->nAtoms != atoms) {
        ZQ_printf("ERROR: doProps: the record has %d atoms and its molecule %d\n", ff->nAtoms, atoms);
        return zq::code(zq::Status::Failed);
    }
    // Widened before multiplying, so that three times the count cannot overflow an int.
    const std::size_t values = 3 * static_cast<std::size_t>(std::max(atoms, 0));
    if (!zq::allFinite({xyz, values}, "doProps coordinates"))
        return zq::code(zq::Status::Failed);
    const std::span<const int> codes =
        chiralCodes ? std::span<const int>(chiralCodes, static_cast<std::size_t>(atoms))
                    : std::span<const int>();
    return zq::guarded([&] { zq::doProps(*ff, zq::asPoints(xyz, atoms), codes, nullptr); });
}
