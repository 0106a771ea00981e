// The host's calls that edit a molecule or read it back and need nothing but the record.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/bonds.hpp"
#include "mechanics3/molecule/constraints.hpp"

#include <zqmin/molecule.h>
#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

using namespace zq;

namespace {

constexpr int noSuchThing = -1;

std::optional<int> movableFor(int freeze)
{
    return freeze == 0 ? std::nullopt : std::optional(freeze == 1 ? frozenAtom : freeze);
}

std::optional<MmConstraint> hostConstraint(ConstraintAtoms ids, int kind, double goal)
{
    if (std::ranges::min(ids) < 0)
        return std::nullopt;
    std::ranges::transform(ids, ids.begin(), fromHostId);
    return makeConstraint(ids, ConstraintKind{kind}, goal);
}

Status setFold(MmMolecule& m, std::vector<int>& folds, int count, int id, int fold)
{
    if (id < 1 || id > count)
        return Status::Failed;
    m.folds.bondFolds.resize(m.bondCapacity());
    m.folds.atomFolds.resize(m.maxAtoms);
    folds[fromHostId(id)] = fold;
    return Status::Ok;
}

} // namespace

int setMmFileNames(MmMolecule* m, const FileNameContext* context)
{
    return guarded(m, [&] { m->fileNameContext = context; });
}

int setMmAtom(MmMolecule* m, int id, int element, const char* label, const char* hint, const double xyz[3],
              int freeze)
{
    return guarded(m, [&] {
        if (id < 1 && m->messageLevel() > 0)
            ZQ_printf("bad atom id %d\n", id);
        if (!xyz || !acceptsElement(element))
            return Status::Failed;
        const Vec3 position = asPoints(xyz, 1).front();
        if (!acceptsPosition(position))
            return Status::Failed;
        // An atom that the molecule has already is found where the host's numbering left it.
        const int hostIndex = fromHostId(id);
        const int atom = atomFromHost(*m, hostIndex).value_or(hostIndex);
        if (hostIndex != noAtom && atom == noAtom)
            return Status::Failed;
        const auto givenLabel = label ? std::optional(textOf(label)) : std::nullopt;
        return setAtom(*m, atom, {element, position, givenLabel, textOf(hint), movableFor(freeze)});
    });
}

int modMmAtom(MmMolecule* m, int id, int offset, const double xyz[3], const double* charge)
{
    return guarded(m, [&] {
        const int named = id <= m->natoms() ? atomFromHost(*m, fromHostId(id)).value_or(noAtom) : noAtom;
        if (named == noAtom || offset < -named || offset >= m->natoms() - named)
            return Status::Failed;
        const int atom = named + offset;
        if (xyz && !acceptsPosition(asPoints(xyz, 1).front()))
            return Status::Failed;
        if (charge && !std::isfinite(*charge)) {
            ZQ_printf("ERROR: a partial charge must be a finite number\n");
            return Status::Failed;
        }
        if (xyz)
            m->xyz[atom] = asPoints(xyz, 1).front();
        if (charge && m->ff && atom < std::ssize(m->ff->partialCharges))
            m->ff->partialCharges[atom] = *charge;
        return Status::Ok;
    });
}

int getMmAtom(const MmMolecule* m, int index, double xyz[3])
{
    if (!m || !xyz)
        return noSuchThing;
    const int atom = atomFromHost(*m, index).value_or(noAtom);
    if (!m->hasAtom(atom))
        return noSuchThing;
    asPoints(xyz, 1).front() = m->xyz[atom];
    return index;
}

int indexByLabel(const MmMolecule* m, const char* label)
{
    const int atom = m && label ? atomByLabel(*m, label) : noAtom;
    return atom == noAtom ? noSuchThing : hostIndexOf(*m, atom);
}

int remapFrozenAts(MmMolecule* m, int count, void* /*spare*/, double* xyz, int* values)
{
    if (m && count < 0)
        return refuseCall("remapFrozenAts", "a negative count of atoms");
    return guarded(m, [&] {
        const AtomRange range = freezeRange(m->jobOpts, count);
        if (range.size() == 0)
            return;
        if (xyz)
            moveToEnd(asPoints(xyz, count), range);
        if (values)
            moveToEnd(std::span(values, count), range);
        if (m->bonds.empty())
            moveFrozenAtomsToEnd(*m);
    });
}

int setMmBond(MmMolecule* m, int idA, int idB, int type)
{
    return guarded(m, [&] { return addHostBond(*m, fromHostId(idA), fromHostId(idB), BondType{type}); });
}

int delMmBond(MmMolecule* m, int idA, int idB)
{
    return m && removeBond(*m, fromHostId(idA), fromHostId(idB));
}

int modInputBond(MmMolecule* m, int indexA, int indexB, int type)
{
    return guardedOr(noSuchThing, [&] {
        return m && acceptsHostBondType(BondType{type}) && changeBondType(*m, indexA, indexB, BondType{type})
                   ? 0
                   : noSuchThing;
    });
}

int setMmCons(MmMolecule* m, int a, int b, int c, int d, int kind, double goal)
{
    return guarded(m, [&] {
        const auto constraint = hostConstraint({a, b, c, d}, kind, goal);
        return constraint ? addConstraint(*m, *constraint) : Status::Failed;
    });
}

int resetMmCons(MmMolecule* m, int count)
{
    return guarded(m, [&] { return truncateConstraints(*m, count); });
}

int setMmDynCons(MmMolecule* m, int a, int b, int c, int d, int kind, double goal, double limit1,
                 double limit2, int steps)
{
    return guarded(m, [&] {
        auto coordinate = hostConstraint({a, b, c, d}, kind, goal);
        if (!coordinate)
            return Status::Failed;
        coordinate->limit1 = limit1;
        coordinate->limit2 = limit2;
        coordinate->steps = steps;
        return addDrivenCoordinate(*m, *coordinate);
    });
}

int setMmBondFold(MmMolecule* m, int bond, int fold)
{
    return guarded(m, [&] { return setFold(*m, m->folds.bondFolds, m->bondCapacity(), bond, fold); });
}

int setMmAtomFold(MmMolecule* m, int id, int fold)
{
    return guarded(m, [&] { return setFold(*m, m->folds.atomFolds, m->maxAtoms, id, fold); });
}
