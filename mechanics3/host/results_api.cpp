// The host's calls on a molecule that reach into typing, the force fields, the search and the properties.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/typing/lone_pairs.hpp"
#include "property/property_step.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/zqmin.h>

#include <atomic>
#include <optional>
#include <span>

using namespace zq;

namespace {

Status readEntry(std::span<const double> perAtom, int atom, double& value)
{
    // The signed size suits the signed index. Negative indices are not caught here; the caller has
    // tested the atom with hasAtom().
    if (atom >= std::ssize(perAtom))
        return Status::Failed;
    value = perAtom[atom];
    return Status::Ok;
}

Status readAtomProperty(const MmMolecule& m, int what, int atom, double& value)
{
    value = 0;
    if (!m.hasAtom(atom))
        return Status::Failed;
    if (what == MM_ATOM_LONE_PAIRS)
        return Status{getAtomLPcount(&m, atom, &value)};
    // Both charges live in the force field record. Without one, the request falls through to the
    // failure at the end.
    if (what == MM_ATOM_FORMAL_CHARGE && m.ff)
        return readEntry(m.ff->formalCharges, atom, value);
    if (what == MM_ATOM_PARTIAL_CHARGE && m.ff)
        return readEntry(m.ff->partialCharges, atom, value);
    return Status::Failed;
}

} // namespace

int getMmAtomProp(const MmMolecule* m, int what, int index, double* value)
{
    return guarded(m, [&] {
        if (!value)
            return Status::Failed;
        *value = 0;
        // The host's number is turned into an index here. A number that names no atom fails, with
        // the value already set to 0.
        const std::optional<int> atom = atomFromHost(*m, index);
        return atom ? readAtomProperty(*m, what, *atom, *value) : Status::Failed;
    });
}

int convertMmFolds(MmMolecule* m)
{
    return guarded(m, [&] {
        // Empty folds make this a no-op, and so does a second call, because the folds are cleared
        // once they have been converted.
        if (m->folds.bondFolds.empty())
            return;
        m->runFlags3.set(RunFlag3::FoldsConverted);
        BRToMol(*m, m->folds.bondFolds, m->folds.atomFolds);
        m->folds = {};
    });
}

int getMmProp(MmMolecule* m, const char* formula, char* text, int reserved, double* value)
{
    return BDformulaParse2(formula, text, reserved, value, m);
}

int doMMprops(MmMolecule* m)
{
    return guarded(m, [&] {
        // A record from before the atom count changed would be read past its end.
        if (!m->ff || m->ff->nAtoms != m->natoms())
            return Status::Failed;
        // The empty span says that there is no start fingerprint to go with the properties.
        doProps(*m->ff, m->xyz, {}, nullptr);
        return Status::Ok;
    });
}

int freeFFstatics()
{
    static constinit std::atomic<int> callCount{0};
    // Several threads may call at once, but only one of them sees the count 1 and frees the
    // tables. Later calls free nothing and just return their number, 2, 3 and so on.
    const int count = ++callCount;
    if (count == 1) {
        freeFmercks();
        freeFambers();
    }
    return count;
}
