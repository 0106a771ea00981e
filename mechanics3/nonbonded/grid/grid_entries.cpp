// The multipole translations for hosts, over expansions of 72 numbers, and the sorted grid that a
// force-field record holds, built and queried through the record.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"

#include <zqmin/term_kernels.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int refused = zq::code(zq::Status::Failed);

/// Runs `translate(expansion, result, shift)` on copies, so that `out` may be `in`.
template <class Translate>
int translated(const char* routine, const double* in, double* out, const double* shift, Translate translate)
{
    // Missing arrays are refused before any number is read, then numbers that are not finite. In
    // both cases `out` keeps its contents.
    if (!in || !out || !shift) {
        ZQ_printf("ERROR: %s: an expansion or the shift is missing\n", routine);
        return refused;
    }
    if (!zq::allFinite({shift, 3}, routine) || !zq::allFinite({in, 72}, routine))
        return refused;
    return zq::guarded([&] {
        // The result starts from zero coefficients, so `out` is overwritten and not added to.
        // Copying bytes works because an Expansion is exactly 72 doubles, real part first. `out`
        // is touched only after the translation has returned.
        zq::Expansion expansion, result;
        std::memcpy(static_cast<void*>(&expansion), in, sizeof expansion);
        translate(expansion, result, zq::Vec3{shift[0], shift[1], shift[2]});
        std::memcpy(out, static_cast<const void*>(&result), sizeof result);
    });
}

} // namespace

int M2M(const double* in, double* out, const double* shift)
{
    return translated("M2M", in, out, shift, zq::M2M);
}

int M2L(const double* in, double* out, const double* shift)
{
    return translated("M2L", in, out, shift, zq::M2L);
}

namespace {

/// The host's charge groups, first and last atoms from 0, when they lie within `atomCount` atoms in order;
/// none when the host passes none.
std::optional<std::vector<zq::ChargeGroup>>
hostGroups(const char* routine, int groupCount, const int* groupFirst, const int* groupLast, int atomCount)
{
    // An empty list and no list mean different things to the callers: empty stands for a host
    // without groups, whose atoms are then the entries, and nullopt for groups that were refused.
    std::vector<zq::ChargeGroup> groups;
    if (!groupFirst || !groupLast || groupCount <= 0)
        return groups;
    groups.resize(groupCount);
    for (int g = 0; g < groupCount; ++g) {
        groups[g].first = groupFirst[g], groups[g].last = groupLast[g];
        // Both ends are inclusive. Among 3 atoms a group from 0 to 2 passes and one from 0 to 3 is
        // refused. A group has at least one atom.
        if (groupFirst[g] < 0 || groupLast[g] < groupFirst[g] || groupLast[g] >= atomCount) {
            zq::refuseCall(routine, "a charge group outside the atoms");
            return std::nullopt;
        }
    }
    return groups;
}

/// The checks that building or sorting the record's grid share.
bool gridInput(const char* routine, const MmForceField* ff, int groupCount, int atomCount, const double* xyz)
{
    // refuseCall() reports and hands back a status code; comparing that with 0 turns it into this
    // function's false.
    if (!ff || !xyz)
        return zq::refuseCall(routine, "no record or no coordinates") == 0;
    if (atomCount < 0 || atomCount > ff->nAtoms || groupCount < 0 || groupCount > atomCount)
        return zq::refuseCall(routine, "an atom or group count outside the record") == 0;
    // The count is widened before it is used, so that tripling it cannot overflow an int.
    return zq::allFinite({xyz, 3 * static_cast<std::size_t>(atomCount)}, routine);
}

zq::SortGrid& gridOf(MmForceField& ff)
{
    return ff.gridWork.get().grid;
}

} // namespace

// Everything the host passes is checked before the record's grid is reached, so a refused call
// leaves an existing grid alone. `bounds` may be null; otherwise it holds two points of three
// numbers each.
int setupSortGrid(MmForceField* ff, int groupCount, const int* groupFirst, const int* groupLast,
                  int atomCount, const double* xyz, double cellWidth, const double* bounds, int farMethod,
                  int periodic)
{
    if (!gridInput("setupSortGrid", ff, groupCount, atomCount, xyz))
        return refused;
    // Written as a negated condition, so that NaN is refused along with infinity, zero and
    // negative widths.
    if (!(std::isfinite(cellWidth) && cellWidth > 0))
        return zq::refuseCall("setupSortGrid", "a cell width that is not a positive number");
    if (bounds && !zq::allFinite({bounds, 6}, "setupSortGrid bounds"))
        return refused;
    const auto groups = hostGroups("setupSortGrid", groupCount, groupFirst, groupLast, atomCount);
    if (!groups)
        return refused;
    std::optional<zq::GridBounds> box;
    if (bounds)
        box = zq::GridBounds{{bounds[0], bounds[1], bounds[2]}, {bounds[3], bounds[4], bounds[5]}};
    return zq::guarded([&] {
        return zq::setupSortGrid(gridOf(*ff), *groups, zq::asPoints(xyz, atomCount), cellWidth, box,
                                 farMethod != 0, periodic != 0);
    });
}

int cleanOctGrid(MmForceField* ff)
{
    if (!ff)
        return zq::refuseCall("cleanOctGrid", "no record");
    return zq::guarded([&] { return zq::cleanOctGrid(gridOf(*ff)); });
}

// Refusals answer -1 and not the usual status code, because the normal answer is a number of its
// own.
int resortOctGridGroups(MmForceField* ff, int groupCount, const int* groupFirst, const int* groupLast,
                        int atomCount, const double* xyz)
{
    if (!gridInput("resortOctGridGroups", ff, groupCount, atomCount, xyz))
        return -1;
    const auto groups = hostGroups("resortOctGridGroups", groupCount, groupFirst, groupLast, atomCount);
    if (!groups)
        return -1;
    zq::SortGrid& grid = gridOf(*ff);
    // Without groups each atom is an entry. The number must match the one the grid was built with:
    // a grid over 50 groups cannot be sorted again with 49.
    const int entries = groups->empty() ? atomCount : groupCount;
    if (grid.cellCount() == 0 || entries != static_cast<int>(grid.entries.size())) {
        zq::refuseCall("resortOctGridGroups", "the record's grid was not built for these entries");
        return -1;
    }
    return zq::guardedOr(
        -1, [&] { return zq::resortOctGridGroups(grid, *groups, zq::asPoints(xyz, atomCount)); });
}

// Answers -1 when there is no record or the check itself breaks off; otherwise the grid's own
// answer is passed on.
int checkOctExtremes(MmForceField* ff)
{
    if (!ff) {
        zq::refuseCall("checkOctExtremes", "no record");
        return -1;
    }
    return zq::guardedOr(-1, [&] { return zq::checkOctExtremes(gridOf(*ff)); });
}

int nearCells(MmForceField* ff, int a, int b)
{
    if (!ff) {
        zq::refuseCall("nearCells", "no record");
        return -1;
    }
    const zq::SortGrid& grid = gridOf(*ff);
    // A grid that was never built has no cells, so any index is refused here and needs no test of
    // its own.
    if (a < 0 || b < 0 || a >= grid.cellCount() || b >= grid.cellCount()) {
        zq::refuseCall("nearCells", "a cell outside the record's grid");
        return -1;
    }
    // Three answers: 1 for near, 0 for not near, -1 for a failure. A caller must not use the
    // result as a plain truth value.
    return zq::guardedOr(-1, [&] { return zq::nearCells(grid, a, b) ? 1 : 0; });
}
