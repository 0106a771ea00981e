// The steps of a job on its records, by handle, for hosts: geometry measures, the change of the internal
// coordinates, derivative comparisons, typing hints and the monitored-pair lists.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/minimizer/geometry_change.hpp"
#include "mechanics3/molecule/ff_overrides.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "mechanics3/nonbonded/contact_monitor.hpp"
#include "mechanics3/nonbonded/grid/expansion.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/derivative_checks.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"

#include <zqmin/engine_steps.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// Names under which hosts hold the engine's records. They must stay without members of their own,
// since `getMmContactList` and `getMmFFoverrides` hand out the molecule's plain vectors under
// them. What a `malloc...` entry returns goes back through the matching `release...`; what a
// `getMm...` entry returns belongs to the molecule and must not be released.
struct MmInternalCoordinates : zq::InternalCoordinates {};
struct MmContactList : std::vector<zq::PairNode> {};
struct MmFFoverride : zq::FFoverride {};
struct MmFFoverrideList : std::vector<zq::FFoverride> {};

namespace {

using zq::Vec3;

constexpr int failure = zq::code(zq::Status::Failed);

/// More atoms than any molecule holds: a count beyond it is a lost number.
constexpr int mostAtoms = 1 << 24;

/// The record's coordinates from the host, when they are all finite.
std::span<const Vec3> recordXyz(const MmForceField& ff, const double* xyz, const char* routine)
{
    // Three doubles to an atom. A negative atom count is raised to 0 first, as it would turn into
    // a huge unsigned number.
    const std::size_t count = 3 * static_cast<std::size_t>(std::max(ff.nAtoms, 0));
    // The empty span is the sign of refusal. Callers test for it, so a record without atoms is
    // turned down in the same way.
    if (!xyz || !zq::allFinite({xyz, count}, routine))
        return {};
    return zq::asPoints(xyz, ff.nAtoms);
}

bool isAtomOf(int atom, int atomCount)
{
    return atom >= 0 && atom < atomCount;
}

// The layout hosts rely on: bonds, angles, torsions, each with its maximum before its root mean
// square.
void writeChange(const zq::GeometryChange& change, double out[6])
{
    const double values[6] = {change.maxBond,  change.rmsBond,    change.maxAngle,
                              change.rmsAngle, change.maxTorsion, change.rmsTorsion};
    std::copy(values, values + 6, out);
}

// The host's blocks are stored row by row: `values[5]` is row 1, column 2.
zq::Mat3 blockOf(const double values[9])
{
    zq::Mat3 block;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            block[row][column] = values[3 * row + column];
    return block;
}

/// The image direction of one axis, as Add_Array is given it: +1, -1 or none.
int directionOn(const zq::PairNode& node, int axis)
{
    // Two bits per axis, with axis 0 in the highest pair. For 33, binary 10 00 01, axis 0 reads 2
    // and gives +1, axis 1 gives 0, and axis 2 reads 1 and gives -1. A pair of 3 also counts as no
    // direction.
    const int bits = (node.imageBits >> (2 * (2 - axis))) & 3;
    return bits == 2 ? 1 : bits == 1 ? -1 : 0;
}

} // namespace

// Returns NAN for bad input and 0 for a kind that isn't measured, so a host has to test for NAN
// and not for 0.
double measureCurStruct(const double* xyz, int atomCount, int a, int b, int c, int d, int kind)
{
    if (!xyz || atomCount <= 0 || atomCount > mostAtoms)
        return NAN;
    using enum zq::ConstraintKind;
    const zq::ConstraintKind which{kind};
    // Only the atoms a kind uses are checked. For a distance, `c` and `d` may hold anything.
    const int needed = which == Distance || kind == 6 ? 2 : which == Angle ? 3 : 4;
    const int atoms[4] = {a, b, c, d};
    // Leaves kinds 1, 2, 3, 6, 8, 9 and 10. For others the atoms aren't looked at, though the
    // coordinates must still be finite for the answer to be 0.
    const bool measured = kind >= 1 && kind <= 10 && kind != 4 && kind != 5 && kind != 7;
    for (int k = 0; measured && k < needed; ++k)
        if (!isAtomOf(atoms[k], atomCount)) {
            ZQ_printf("ERROR: measureCurStruct: atom %d is not among the %d atoms\n", atoms[k], atomCount);
            return NAN;
        }
    if (!zq::allFinite({xyz, 3 * static_cast<std::size_t>(atomCount)}, "measureCurStruct coordinates"))
        return NAN;
    if (!measured)
        return 0;
    // The `zq::` is needed here and in the entries below: the engine's routine has the same name
    // as the entry that wraps it.
    return zq::guardedOr(
        NAN, [&] { return zq::measureCurStruct(zq::asPoints(xyz, atomCount), a, b, c, d, which); });
}

int getinternalpars_(const double* xyz, double change[6], MmForceField* ff)
{
    if (!ff || !change)
        return failure;
    const auto points = recordXyz(*ff, xyz, "getinternalpars_ coordinates");
    if (points.empty())
        return failure;
    return zq::guarded([&] {
        zq::GeometryChange measured;
        // The initial values are written out before the measurement, so that `change` is filled
        // even if the call below is cut short by an exception. The two entries that follow write
        // it only after a complete measurement.
        writeChange(measured, change);
        zq::getinternalpars_(points, measured, *ff);
        writeChange(measured, change);
    });
}

int compare2originalPars(const double* xyz, double change[6], const MmForceField* ff)
{
    if (!ff || !change)
        return failure;
    const auto points = recordXyz(*ff, xyz, "compare2originalPars coordinates");
    if (points.empty())
        return failure;
    return zq::guarded([&] {
        zq::GeometryChange measured;
        zq::compare2originalPars(points, measured, *ff);
        writeChange(measured, change);
    });
}

MmInternalCoordinates* mallocInternalCoordinates(void)
{
    return zq::guardedOr<MmInternalCoordinates*>(nullptr, [] { return new MmInternalCoordinates; });
}

void releaseInternalCoordinates(MmInternalCoordinates* coordinates)
{
    delete coordinates;
}

// `current` receives this geometry's coordinates while `previous` is the one compared with, so a
// host keeps two handles and swaps them between calls. `previous` is not checked for null but
// passed on as it is.
int getinternalpars2_(const double* xyz, double change[6], MmInternalCoordinates* current,
                      const MmInternalCoordinates* previous, const MmForceField* ff)
{
    if (!ff || !change || !current)
        return failure;
    const auto points = recordXyz(*ff, xyz, "getinternalpars2_ coordinates");
    if (points.empty())
        return failure;
    // With one object in both roles, the old coordinates would be overwritten by the very call
    // that has to compare with them.
    if (previous == current) {
        ZQ_printf("ERROR: getinternalpars2_: the previous coordinates are the ones being measured\n");
        return failure;
    }
    return zq::guarded([&] {
        zq::GeometryChange measured;
        zq::getinternalpars2_(points, measured, *current, previous, *ff);
        writeChange(measured, change);
    });
}

// Errors give -1 and not the usual failure code, because the other values are the comparison's own
// result. `largest` is left untouched on an error.
int cmpDiffH(const MmForceField* ff, const double* xyz, int blockCode, int a, int b,
             const double numerical[9], const double analytic[9], int print, double* largest)
{
    if (!ff || !numerical || !analytic || !ff->mol) {
        ZQ_printf("ERROR: cmpDiffH: no record or no blocks\n");
        return -1;
    }
    // Both atoms serve as indices into the record, so they are checked before the coordinates are
    // read.
    if (!isAtomOf(a, ff->nAtoms) || !isAtomOf(b, ff->nAtoms)) {
        ZQ_printf("ERROR: cmpDiffH: atoms %d and %d are not both among the record's %d\n", a, b, ff->nAtoms);
        return -1;
    }
    const auto points = recordXyz(*ff, xyz, "cmpDiffH coordinates");
    if (points.empty() || !zq::allFinite({numerical, 9}, "cmpDiffH numerical block") ||
        !zq::allFinite({analytic, 9}, "cmpDiffH analytic block"))
        return -1;
    return zq::guardedOr(-1, [&] {
        double greatest = 0;
        const int differs = zq::cmpDiffH(*ff, points, blockCode, a, b, blockOf(numerical), blockOf(analytic),
                                         print != 0, greatest);
        zq::setIfGiven(largest, greatest);
        return differs;
    });
}

// Finds the row of a bond whichever way round its atoms are given, or -1. Each row must hold its
// lower atom first. With rows (0,1), (0,4), (2,3), (2,5) and atoms 5 and 2, the search stops at
// row 2, the first that starts with 2, and the scan then finds row 3.
int bondRow(int a, int b, const int* pairs, int count, const int* /*firstRow*/)
{
    if (!pairs || count < 0 || a < 0 || b < 0)
        return -1;
    const int low = std::min(a, b), high = std::max(a, b);
    // The rows are sorted by their first atom: find the first of `low`, then look along its run.
    int first = 0, past = count;
    // Throughout, the rows before `first` start below `low` and those from `past` on don't. When
    // the two meet, `first` is the start of the run, or the place where it would be.
    while (first < past) {
        // Written as a difference because `first + past` could overflow for a very long list.
        const int middle = first + (past - first) / 2;
        if (pairs[2 * middle] < low)
            first = middle + 1;
        else
            past = middle;
    }
    // The second atoms within a run need not be sorted, so the run is read through to its end. Of
    // duplicate rows the first is returned.
    for (int row = first; row < count && pairs[2 * row] == low; ++row)
        if (pairs[2 * row + 1] == high)
            return row;
    return -1;
}

int fillM(double harmonics[72], double x, double y, double z)
{
    if (!harmonics || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return failure;
    return zq::guarded([&] {
        zq::Expansion expansion;
        zq::fillM(expansion, x, y, z);
        // Each complex term takes two places, real part first: term 5 goes to 10 and 11. The
        // host's 72 places hold 36 terms, which `Expansion::size` must not exceed.
        for (int k = 0; k < zq::Expansion::size; ++k) {
            harmonics[2 * k] = expansion.terms[k].real();
            harmonics[2 * k + 1] = expansion.terms[k].imag();
        }
    });
}

int addHint(int atom, const char* text, MmMolecule* m)
{
    if (!m || !text)
        return failure;
    // -1 is let through although it names no atom; any other number has to be an atom of the
    // molecule.
    if (atom != -1 && !m->hasAtom(atom)) {
        ZQ_printf("ERROR: addHint: the molecule has no atom %d\n", atom);
        return failure;
    }
    return zq::guarded([&] { zq::addHint(atom, text, *m); });
}

int cleanHints(MmMolecule* m)
{
    return zq::guarded(m, [&] { zq::cleanHints(*m); });
}

const char* getHintStr(int index, const MmMolecule* m)
{
    return m ? zq::getHintStr(index, m->hintStrings) : nullptr;
}

const char* getIaxHintStr(int code, const MmMolecule* m)
{
    return m ? zq::getIaxHintStr(code, m->hintStrings) : nullptr;
}

// Gives direct access to a list of the molecule, 0 for the collisions and 1 for the hydrogen
// bonds. What a host changes through the handle changes the molecule, and the handle is of no use
// once the molecule is gone.
MmContactList* getMmContactList(MmMolecule* m, int which)
{
    if (!m || (which != 0 && which != 1))
        return nullptr;
    std::vector<zq::PairNode>& list = which == 0 ? m->contacts.collisionPairs : m->contacts.hbondPairs;
    return static_cast<MmContactList*>(&list);
}

MmContactList* mallocContactList(void)
{
    return zq::guardedOr<MmContactList*>(nullptr, [] { return new MmContactList; });
}

void releaseContactList(MmContactList* list)
{
    delete list;
}

// -1 tells a missing list from an empty one, which gives 0.
int contactListSize(const MmContactList* list)
{
    return list ? static_cast<int>(list->size()) : -1;
}

int getContact(const MmContactList* list, int index, int ids[4], int directions[3], double* weight)
{
    if (!list || !ids || index < 0 || index >= std::ssize(*list))
        return failure;
    // Counts from the back: in a list of 5, index 0 is element 4 and index 4 is element 0. A host
    // that walks upwards therefore sees the stored order reversed.
    const zq::PairNode& node = (*list)[list->size() - 1 - static_cast<std::size_t>(index)];
    const int values[4] = {node.groupA, node.groupB, node.atomA, node.atomB};
    std::copy(values, values + 4, ids);
    // `directions` may be null, in which case the loop doesn't start; `ids` is required.
    for (int axis = 0; directions && axis < 3; ++axis)
        directions[axis] = directionOn(node, axis);
    zq::setIfGiven(weight, node.pairWeight);
    return 0;
}

// `pairWeight` stands between the X direction and the other two. Callers have to keep to that
// order, since the compiler converts silently between int and double.
int Add_Array(MmContactList* list, int groupA, int groupB, int atomA, int atomB, int directionX,
              double pairWeight, int directionY, int directionZ)
{
    if (!list)
        return failure;
    return zq::guarded([&] {
        zq::Add_Array(*list, groupA, groupB, atomA, atomB, directionX, pairWeight, directionY, directionZ);
    });
}

int Free_Array(MmContactList* list)
{
    return zq::guarded(list, [&] { zq::Free_Array(*list); });
}

MmFFoverride* mallocFFoverride(void)
{
    return zq::guardedOr<MmFFoverride*>(nullptr, [] { return new MmFFoverride; });
}

void releaseFFoverride(MmFFoverride* rule)
{
    delete rule;
}

MmFFoverrideList* getMmFFoverrides(MmMolecule* m)
{
    return m ? static_cast<MmFFoverrideList*>(&m->ffOverrides) : nullptr;
}

int ffOverrideCount(const MmFFoverrideList* list)
{
    return list ? static_cast<int>(list->size()) : -1;
}

// -1 means there is no such rule, whereas 0 means the rule is there and its count is zero.
int ffOverrideUses(const MmFFoverrideList* list, int index)
{
    if (!list || index < 0 || index >= std::ssize(*list))
        return -1;
    return (*list)[static_cast<std::size_t>(index)].useCount;
}

int parseFFoverride(const char* text, MmFFoverride* rule, char* errorText, int errorSize)
{
    if (!text || !rule)
        return failure;
    return zq::guarded([&] {
        std::string why;
        const zq::Status status = zq::parseFFoverride(text, *rule, why);
        if (errorText && errorSize > 0) {
            // One place is kept for the terminator, which `std::string::copy` doesn't write. With
            // `errorSize` 8, a message of 20 characters is cut to 7. The text is written whatever
            // the status, so an old message doesn't linger in the host's buffer.
            const std::size_t kept = std::min(why.size(), static_cast<std::size_t>(errorSize) - 1);
            why.copy(errorText, kept);
            errorText[kept] = '\0';
        }
        return status;
    });
}

int addFFoverride(MmFFoverrideList* list, const MmFFoverride* rule)
{
    if (!list || !rule)
        return failure;
    return zq::guarded([&] { return zq::addFFoverride(list, *rule); });
}

int applyFFoverrides(MmForceField* ff, MmFFoverrideList* rules, const char* termName)
{
    if (!ff)
        return failure;
    // No list means nothing to apply, which is a success. The record is checked first, so a null
    // `ff` fails even then.
    if (!rules)
        return 0;
    return zq::guarded([&] { return zq::applyFFoverrides(*ff, *rules, termName ? termName : ""); });
}

int fixCons(MmForceField* ff, int consCount)
{
    if (!ff || !ff->mol)
        return failure;
    // `first` below has no range check of its own, so the count must lie between 0 and the number
    // of constraints.
    if (consCount < 0 || consCount > ff->mol->consCount()) {
        ZQ_printf("ERROR: fixCons: the molecule has %d constraints, not %d\n", ff->mol->consCount(),
                  consCount);
        return failure;
    }
    return zq::guarded([&] {
        // Hands over only the leading constraints: with 3 out of 5, numbers 0 to 2 are passed on
        // and the last two are left out.
        return zq::fixCons(*ff, std::span(ff->mol->cons).first(static_cast<std::size_t>(consCount)));
    });
}
