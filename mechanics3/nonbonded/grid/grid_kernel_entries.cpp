// The grid kernels for hosts. Each checks the host's arrays against the record, lends the record the host's
// charges, van der Waals tables and Hessian arrays for the call, refreshes the group centres from the host's
// coordinates, evaluates, and hands back what was written. Afterwards the record is as it was, but for what
// a routine is there to write: the expansions of the tree, or the list of near pairs.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/lent_hessian.hpp"
#include "mechanics3/nonbonded/grid/cell_classes.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/grid/group_kernels.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"

#include <zqmin/grid_kernels.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using zq::AtomShare;
using zq::Derivatives;
using zq::GroupPairRequest;
using zq::GroupPairSum;
using zq::levelOf;
using zq::Mat3;
using zq::SortGrid;
using zq::Swapped;
using zq::Vec3;

constexpr int refused = zq::code(zq::Status::Failed);
/// Beyond any record's blocks within its groups; it keeps the sums below from overflowing.
constexpr int maxGroupBlock = 1 << 28;

// Reports and answers false, so that a check can refuse and return in one statement.
bool refuse(const char* routine, const char* why)
{
    zq::refuseCall(routine, why);
    return false;
}

// Six numbers per atom. The host's values are read and not replaced by zeros, because the kernels
// add to the blocks and the sums go back to the host.
std::vector<Mat3> readUpper(const double* values, int atoms)
{
    std::vector<Mat3> blocks(atoms);
    for (int a = 0; a < atoms; ++a)
        blocks[a] = zq::fromUpperTriangle(values + 6 * a);
    return blocks;
}

void writeUpper(const std::vector<Mat3>& blocks, double* values)
{
    for (std::size_t a = 0; a < blocks.size(); ++a)
        zq::toUpperTriangle(blocks[a], values + 6 * a);
}

// Nine numbers per block, row by row: number 5 goes to row 1, column 2. writeBlocks() is the exact
// reverse.
std::vector<Mat3> readBlocks(const double* values, int count)
{
    std::vector<Mat3> blocks(count);
    for (int b = 0; b < count; ++b)
        for (int k = 0; k < 9; ++k)
            blocks[b][k / 3][k % 3] = values[9 * b + k];
    return blocks;
}

void writeBlocks(std::span<const Mat3> blocks, double* values)
{
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (int k = 0; k < 9; ++k)
            values[9 * b + k] = blocks[b][k / 3][k % 3];
}

// Looks the work up without creating any, so a query leaves a record without a grid as it is. Null
// stands for no record, no work and a grid without cells alike.
const SortGrid* gridOf(const MmForceField* ff)
{
    const zq::GridWork* work = ff ? ff->gridWork.find() : nullptr;
    return work && work->grid.cellCount() > 0 ? &work->grid : nullptr;
}

/// The record behind a routine's `grid`: built, and the same as its `ff` when it takes one.
const SortGrid* builtGrid(const char* routine, const MmForceField* grid, const MmForceField* ff)
{
    // The comma operator drops the false of refuse() and gives the null pointer. A null `ff`
    // passes: some routines take none, and the others test it themselves.
    if (!grid)
        return refuse(routine, "no record for the grid"), nullptr;
    if (ff && ff != grid)
        return refuse(routine, "the grid is not the record's own"), nullptr;
    const SortGrid* sorted = gridOf(grid);
    if (!sorted)
        refuse(routine, "the record holds no sorted grid");
    return sorted;
}

bool isEntry(const SortGrid& grid, int entry)
{
    return entry >= 0 && entry < std::ssize(grid.entries);
}

/// A cell's head: an entry, or -1 for an empty cell.
bool headsInside(const char* routine, const SortGrid& grid, int ownHead, const int* heads, int nHeads)
{
    // A negative count is refused first, since callers later copy `nHeads` numbers from `heads`.
    if (nHeads < 0)
        return refuse(routine, "a cell count below 0");
    if (nHeads > 0 && !heads)
        return refuse(routine, "no heads for the cells counted");
    // The round with k = -1 stands for the cell's own head, so that it goes through the same test
    // as the others.
    for (int k = -1; k < nHeads; ++k) {
        const int head = k < 0 ? ownHead : heads[k];
        if (head != zq::noEntry && !isEntry(grid, head))
            return refuse(routine, "a head that is no entry of the grid");
    }
    return true;
}

/// The Hessian arrays that a kernel over groups writes, and where they are kept during the call.
struct HessianArrays {
    // `mapFlag` asks for the full Hessian in `H`, `groupFlag` for the blocks within groups. The
    // list kernels use `mapFlag` for the blocks of the record's list instead.
    int mapFlag = 0, groupFlag = 0;
    // First one block of nine numbers for each atom, then the blocks of the record's Hessian map.
    double* H = nullptr;
    // Six numbers per atom, the upper triangle. Needed whenever a Hessian is asked for, with or
    // without `H`.
    double* diag = nullptr;
    double* groupBlocks = nullptr;
    // For each group the index of its first block in `groupBlocks`, or -1 for a group without
    // blocks there.
    const int* groupStart = nullptr;
};

/// One call of a kernel over groups: its checks, what it lends the record, and what it hands back.
class GroupKernelCall {
public:
    // Takes the record unchecked, so null is allowed here. accepts() has to run before the other
    // checks and before run(), as those use the record freely.
    GroupKernelCall(const char* name, MmForceField* record) : routine(name), ff(record) {}

    /// The checks of every kernel over groups; `vdwTables` is 0 for the electrostatic ones.
    bool accepts(const double* xyz, const double* charges, int gradFlag, double* g)
    {
        // The gradient pointer is kept only when a gradient is asked for. From here on it doubles
        // as the flag, and an array passed without the flag is never touched.
        x = xyz, q = charges, gradient = gradFlag ? g : nullptr;
        if (!ff || !ff->mol)
            return refuse(routine, "no force-field record");
        if (!x || !q)
            return refuse(routine, "no coordinates or no charges");
        const SortGrid* sorted = gridOf(ff);
        const auto& groups = ff->mol->chargeGroups.groups;
        if (groups.empty())
            return refuse(routine, "the record has no charge groups");
        if (walksGrid && !sorted)
            return refuse(routine, "the record holds no sorted grid");
        // The entries of the grid must be the record's charge groups, equal in number, order and
        // atoms. A grid built over single atoms or over older groups is refused, because the index
        // of an entry is used as that of a group.
        if (walksGrid && !std::ranges::equal(sorted->entries, groups, [](auto entry, const auto& group) {
                return entry == static_cast<const zq::AtomRange&>(group);
            }))
            return refuse(routine, "the record's grid does not sort its charge groups");
        if (gradFlag && !g)
            return refuse(routine, "a gradient is asked for without its array");
        const auto atoms = static_cast<std::size_t>(ff->nAtoms);
        return zq::allFinite({x, 3 * atoms}, routine) && zq::allFinite({q, atoms}, routine);
    }

    /// The host's types and tables, when the record has van der Waals types.
    bool takesVdw(const int* types, const double* rStar, const double* eps, const double* tail)
    {
        // The number of classes and the tail's range come from the record, only the numbers in the
        // tables from the host. `wantsTail` must be set before this runs.
        const int m = ff->vdw.nVdwClasses;
        table.nVdwClasses = m;
        table.tailStart = ff->vdw.tailStart, table.tailEnd = ff->vdw.tailEnd;
        // Without van der Waals classes the host's tables are not looked at and may be null.
        if (m == 0 || ff->vdw.empty())
            return true;
        if (!types || !rStar || !eps || (wantsTail && !tail))
            return refuse(routine, "no van der Waals types or tables");
        table.vdwClassOfAtom.assign(types, types + ff->nAtoms);
        // Types index the tables, so one out of range would read outside them.
        if (std::ranges::any_of(table.vdwClassOfAtom, [m](int type) { return type < 0 || type >= m; }))
            return refuse(routine, "a van der Waals type outside the record's");
        const auto places = static_cast<std::size_t>(m) * m;
        if (!zq::allFinite({rStar, places}, routine) || !zq::allFinite({eps, places}, routine) ||
            (wantsTail && !zq::allFinite({tail, 3 * places}, routine)))
            return false;
        table.resize(m);
        // The host's tables are full squares, but only the places with t at or above s are taken.
        // For 3 classes, s = 1 and t = 2 give place 5, and the tail's three numbers start at 15.
        // The places below the diagonal are tested for being finite and otherwise unused.
        for (int s = 0; s < m; ++s)
            for (int t = s; t < m; ++t) {
                const int k = t + m * s;
                zq::VdwPair pair{rStar[k], eps[k]};
                if (wantsTail)
                    pair.tail = {tail[3 * k], tail[3 * k + 1], tail[3 * k + 2]};
                table.set(s, t, pair);
            }
        return true;
    }

    /// The arrays that the Hessian needs, checked against the record.
    bool takesHessian(int gradFlag, int hessFlag, const HessianArrays& arrays)
    {
        hessian = arrays;
        // Below the Hessian level none of the arrays is looked at, and a host may pass null for
        // all of them.
        level = levelOf(gradFlag, hessFlag);
        if (level != Derivatives::Hessian)
            return true;
        if (!hessian.diag)
            return refuse(routine, "a Hessian is asked for without its diagonal blocks");
        if (hessian.mapFlag && !hessian.H)
            return refuse(routine, "a Hessian is asked for without its array");
        // The number of blocks in `H` is taken from the record's map, so the map has to exist
        // before anything is read from there.
        if (hessian.mapFlag && !ff->hessian.map.exists())
            return refuse(routine, "the record has no block Hessian");
        // Blocks within groups are optional: without the array the call goes on. `groupFlag` still
        // reaches the kernel, as `switchedHessian`.
        if (!hessian.groupFlag || !hessian.groupBlocks)
            return true;
        if (!hessian.groupStart)
            return refuse(routine, "group blocks without their starts");
        const auto& groups = ff->mol->chargeGroups.groups;
        starts.assign(hessian.groupStart, hessian.groupStart + groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // One block for each pair of atoms in the group. A group of three atoms that starts at
            // block 10 uses 10 to 12, so the array must hold at least 13 blocks.
            const int pairs = groups[g].size() * (groups[g].size() - 1) / 2;
            // The pairs are subtracted from the limit and not added to the start, which could
            // overflow for a start near the largest int.
            if (starts[g] < -1 || starts[g] > maxGroupBlock - pairs)
                return refuse(routine, "a group's first block outside the blocks");
            // The highest block used by any group gives the number of blocks read from the host
            // and written back.
            if (starts[g] >= 0)
                groupBlockCount = std::max(groupBlockCount, starts[g] + pairs);
        }
        return true;
    }

    /// The host's shares: N numbers, or 2N with the van der Waals ones.
    bool takesShares(double* values, bool withVdw)
    {
        // The electrostatic shares come first and the van der Waals ones after all of them: with 3
        // atoms, those of atom 1 are at places 1 and 4. The present values are read in, since the
        // kernels add to them.
        if (!values)
            return refuse(routine, "no array for the energy shares");
        shareValues = values, sharesWithVdw = withVdw;
        shares.resize(ff->nAtoms);
        for (int a = 0; a < ff->nAtoms; ++a)
            shares[a] = {values[a], withVdw ? values[ff->nAtoms + a] : 0};
        return true;
    }

    // Cleared for the kernels without a tail, so that a null `tail` is no reason to refuse.
    bool wantsTail = true;
    bool walksGrid = true; ///< the list kernels walk the record's list instead

    /// Runs `evaluate(xyz, request)` with the host's arrays lent to the record.
    template <class Evaluate>
    int run(Evaluate evaluate)
    {
        // The kernel works on copies that start with the host's values. Nothing is written back
        // before `evaluate` returns, so a kernel that throws leaves the host's arrays as they
        // were.
        return zq::guarded([&] {
            const int atoms = ff->nAtoms;
            std::vector<Vec3> g = gradient ? std::vector<Vec3>(zq::asPoints(gradient, atoms).begin(),
                                                               zq::asPoints(gradient, atoms).end())
                                           : std::vector<Vec3>{};
            std::vector<Mat3> diagonal =
                level == Derivatives::Hessian ? readUpper(hessian.diag, atoms) : std::vector<Mat3>{};
            std::vector<Mat3> inner =
                groupBlockCount > 0 ? readBlocks(hessian.groupBlocks, groupBlockCount) : std::vector<Mat3>{};
            const bool mapped = level == Derivatives::Hessian && hessian.mapFlag;
            const int blocks = mapped ? ff->hessian.map.hessBlockCount() : 0;
            {
                const auto xyz = zq::asPoints(x, atoms);
                // This and the other Swapped objects put the host's data into the record and give
                // the record's own back when the block ends, also when the kernel throws.
                Swapped charges(ff->partialCharges, std::vector<double>(q, q + atoms));
                // A purely electrostatic call never fills the table and lends it as it was
                // constructed.
                Swapped vdw(ff->vdw, table);
                // Lends the groups a copy of themselves. refreshGroups() then moves the centres of
                // the copy, and the record's own centres return unchanged. The order of these two
                // lines matters.
                Swapped groups(ff->mol->chargeGroups.groups, ff->mol->chargeGroups.groups);
                zq::refreshGroups(*ff, xyz);
                // Without blocks from the host the record's own starts are lent, which changes
                // nothing.
                Swapped groupStarts(ff->hessian.groupBlockStart,
                                    groupBlockCount > 0 ? starts : ff->hessian.groupBlockStart);
                Swapped onDiagonal(ff->hessian.diagonal,
                                   mapped ? readBlocks(hessian.H, atoms) : std::vector<Mat3>{});
                std::vector<Mat3> pairBlocks =
                    mapped ? readBlocks(hessian.H + 9 * atoms, blocks) : std::vector<Mat3>{};
                // One block more is lent than the map counts. Only the first `blocks` go back to
                // the host, so whatever lands in the extra one is dropped.
                pairBlocks.emplace_back();
                Swapped offDiagonal(ff->hessian.offDiagonal,
                                    mapped ? std::move(pairBlocks) : std::vector<Mat3>{});

                GroupPairRequest request{level, g};
                // Empty unless takesShares() has run; then the request asks for no shares.
                request.shares = shares;
                request.offDiagonal = mapped;
                request.diagonal = diagonal;
                request.switchedHessian = hessian.groupFlag != 0;
                request.groupBlocks = inner;
                const GroupPairSum sum = evaluate(xyz, request);
                result = sum;
                // Has to happen inside this block: at its end the lent blocks are taken out of the
                // record again. The other results live in the copies above and can wait.
                if (mapped) {
                    writeBlocks(onDiagonal.lent(), hessian.H);
                    writeBlocks(std::span(offDiagonal.lent()).first(blocks), hessian.H + 9 * atoms);
                }
            }
            if (gradient)
                std::memcpy(gradient, static_cast<const void*>(g.data()), sizeof(Vec3) * g.size());
            if (level == Derivatives::Hessian)
                writeUpper(diagonal, hessian.diag);
            if (!inner.empty())
                writeBlocks(inner, hessian.groupBlocks);
            // Without an array for shares the condition is false at once.
            for (std::size_t a = 0; shareValues && a < shares.size(); ++a) {
                shareValues[a] = shares[a].elec;
                if (sharesWithVdw)
                    shareValues[shares.size() + a] = shares[a].vdw;
            }
        });
    }

    // For the routine that lends the tables itself instead of going through run().
    const zq::VdwTable& vdwTable() const { return table; }

    // Set by run() and meaningful only when that has answered 0.
    GroupPairSum result;

private:
    const char* routine;
    MmForceField* ff;
    const double* x = nullptr;
    const double* q = nullptr;
    // Null unless a gradient was asked for.
    double* gradient = nullptr;
    zq::VdwTable table;
    Derivatives level = Derivatives::None;
    HessianArrays hessian;
    std::vector<int> starts;
    int groupBlockCount = 0;
    std::vector<AtomShare> shares;
    double* shareValues = nullptr;
    bool sharesWithVdw = false;
};

// Overwrites the host's numbers, where L2P and P2P add to theirs. The pair count is cut off at the
// largest int instead of wrapping round. `Evdw` is null for the electrostatic kernels.
void store(const GroupPairSum& sum, int* pairCount, double* Eelec, double* Evdw)
{
    *pairCount = static_cast<int>(std::min<long long>(sum.pairCount, 2'147'483'647));
    *Eelec = sum.elec;
    if (Evdw)
        *Evdw = sum.vdw;
}

bool outputsGiven(const char* routine, int* pairCount, double* Eelec, double* Evdw, bool withVdw)
{
    if (!pairCount || !Eelec || (withVdw && !Evdw))
        return refuse(routine, "no place for the pair count or the energies");
    return true;
}

// ---- Near cells

template <class Kernel>
int nearCall(const char* routine, Kernel kernel, const MmForceField* grid, int* pairCount, const double* x,
             const double* q, const int* types, const double* rStar, const double* eps, const double* tail,
             bool wantsTail, int gradFlag, int hessFlag, const HessianArrays& arrays, double* Eelec,
             double* Evdw, double* g, MmForceField* ff)
{
    // Shared by the routines that pair all near cells of the grid in one go.
    GroupKernelCall call(routine, ff);
    call.wantsTail = wantsTail;
    // The order counts. builtGrid() lets a null record pass, accepts() then refuses it, and only
    // after that may takesVdw() and takesHessian() look inside it.
    if (!builtGrid(routine, grid, ff) || !outputsGiven(routine, pairCount, Eelec, Evdw, true) ||
        !call.accepts(x, q, gradFlag, g) || !call.takesVdw(types, rStar, eps, tail) ||
        !call.takesHessian(gradFlag, hessFlag, arrays))
        return refused;
    // Cannot be null here: builtGrid() found a grid in `grid`, and `ff` is that same record.
    const SortGrid& sorted = *gridOf(ff);
    const int status = call.run([&](std::span<const Vec3> xyz, const GroupPairRequest& request) {
        return kernel(sorted, xyz, request, *ff);
    });
    // After a failure the host's count and energies keep their old values.
    if (status == 0)
        store(call.result, pairCount, Eelec, Evdw);
    return status;
}

// ---- Cells with cells

int cellCall(const char* routine, zq::CellKernel kernel, const MmForceField* grid, int ownHead,
             const int* heads, int nHeads, int* pairCount, const double* x, const double* q, const int* types,
             const double* rStar, const double* eps, const double* tail, int gradFlag, int hessFlag,
             const HessianArrays& arrays, double* Eelec, double* Evdw, double* g, double* shares,
             bool withVdw, MmForceField* ff)
{
    // The shares have a van der Waals half exactly when the kernel computes such energies.
    const bool sharesWithVdw = withVdw;
    GroupKernelCall call(routine, ff);
    const SortGrid* sorted = builtGrid(routine, grid, ff);
    // `sorted` is tested first because headsInside() dereferences it. The tables are checked only
    // for kernels that use them; the electrostatic routines pass null for all four. Null shares
    // mean that none are wanted.
    if (!sorted || !outputsGiven(routine, pairCount, Eelec, Evdw, withVdw) ||
        !headsInside(routine, *sorted, ownHead, heads, nHeads) || !call.accepts(x, q, gradFlag, g) ||
        (withVdw && !call.takesVdw(types, rStar, eps, tail)) ||
        !call.takesHessian(gradFlag, hessFlag, arrays) ||
        (shares && !call.takesShares(shares, sharesWithVdw)))
        return refused;
    // An empty cell has no pairs. The call succeeds and sets the pair count, but leaves energies,
    // gradient and shares as they are.
    if (ownHead == zq::noEntry) {
        *pairCount = 0;
        return 0;
    }
    const std::vector<int> listed(heads, heads + nHeads);
    const int status = call.run([&](std::span<const Vec3> xyz, const GroupPairRequest& request) {
        return kernel(*sorted, ownHead, listed, xyz, request, *ff);
    });
    if (status == 0)
        store(call.result, pairCount, Eelec, Evdw);
    return status;
}

// ---- The record's list of near pairs

zq::GridEntries entriesOf(int selector)
{
    // Any number other than 1 and 2 selects the whole list.
    return selector == 1   ? zq::GridEntries::Near
           : selector == 2 ? zq::GridEntries::Touching
                           : zq::GridEntries::All;
}

/// Whether the list names the record's groups and holds a block for each of their atom pairs.
bool soundGridList(const char* routine, const MmForceField& ff)
{
    const auto& list = ff.hessian.gridPairs;
    const auto& groups = ff.mol->chargeGroups.groups;
    const auto count = std::ssize(groups);
    // There is one start more than there are rows, the last one closing the final row: two rows
    // with 3 and 2 entries have starts 0, 3 and 5. A list without rows may have that single start
    // or none.
    if (list.rowStart.size() != list.rowGroup.size() + 1 &&
        !(list.rowGroup.empty() && list.rowStart.size() <= 1))
        return refuse(routine, "the record's list of near pairs is not whole");
    // Checks indices and the order of the starts before they are used, so that the loop over the
    // entries stays inside the list.
    for (std::size_t row = 0; row < list.rowGroup.size(); ++row) {
        if (list.rowGroup[row] < 0 || list.rowGroup[row] >= count || list.rowStart[row] < 0 ||
            list.rowStart[row] > list.rowStart[row + 1] || list.rowStart[row + 1] > std::ssize(list.entries))
            return refuse(routine, "the record's list of near pairs is not whole");
        // An entry needs a block for each pair of atoms from its two groups. Groups of 3 and 4
        // atoms take 12 blocks, counted from `firstBlock`, and all must exist in the list.
        for (int e = list.rowStart[row]; e < list.rowStart[row + 1]; ++e) {
            const auto& entry = list.entries[e];
            if (entry.group < 0 || entry.group >= count || entry.firstBlock < 0 ||
                entry.firstBlock + groups[list.rowGroup[row]].size() * groups[entry.group].size() >
                    std::ssize(list.blocks))
                return refuse(routine, "the record's list of near pairs is not whole");
        }
    }
    return true;
}

int listCall(const char* routine, zq::GridListKernel kernel, int selector, int* pairCount, const double* x,
             const double* q, const int* types, const double* rStar, const double* eps, const double* tail,
             bool wantsTail, int gradFlag, int hessFlag, const HessianArrays& arrays, double* Eelec,
             double* Evdw, double* g, double* shares, MmForceField* ff)
{
    GroupKernelCall call(routine, ff);
    call.wantsTail = wantsTail;
    // The list names groups directly, so no sorted grid is required.
    call.walksGrid = false;
    // For these kernels the map flag means the blocks of the record's list. It is cleared for
    // takesHessian() and run(), which would otherwise demand and lend `H`.
    HessianArrays withoutMap = arrays;
    withoutMap.mapFlag = 0;
    // accepts() must precede soundGridList(), which reads the groups through the molecule that
    // accepts() has tested.
    if (!outputsGiven(routine, pairCount, Eelec, Evdw, true) || !call.accepts(x, q, gradFlag, g) ||
        !soundGridList(routine, *ff) || !call.takesVdw(types, rStar, eps, tail) ||
        !call.takesHessian(gradFlag, hessFlag, withoutMap) || (shares && !call.takesShares(shares, true)))
        return refused;
    const bool listBlocks = arrays.mapFlag != 0;
    const int status = call.run([&](std::span<const Vec3> xyz, const GroupPairRequest& request) {
        // Puts the flag back that was taken out above. The blocks of the list are not among the
        // things lent, so what the kernel adds there stays in the record after the call.
        GroupPairRequest listed = request;
        listed.offDiagonal = listBlocks;
        return kernel(entriesOf(selector), xyz, listed, *ff);
    });
    if (status == 0)
        store(call.result, pairCount, Eelec, Evdw);
    return status;
}

} // namespace

// Passes everything on: tail, Hessian map and blocks within groups. `grid` and `ff` must be the
// same record.
int EGnb6_12s_e_GridNear(const MmForceField* grid, int* pairCount, const double* x, const double* q,
                         const int* types, const double* rStar, const double* eps, const double* tail,
                         int gradFlag, int hessFlag, int mapFlag, int groupFlag, double* Eelec, double* Evdw,
                         double* g, double* H, double* diag, double* groupBlocks, const int* groupStart,
                         MmForceField* ff)
{
    return nearCall("EGnb6_12s_e_GridNear", zq::EGnb6_12s_e_GridNear, grid, pairCount, x, q, types, rStar,
                    eps, tail, true, gradFlag, hessFlag,
                    {mapFlag, groupFlag, H, diag, groupBlocks, groupStart}, Eelec, Evdw, g, ff);
}

// Has no tail to pass, so the tail is declared unwanted; a null one would be refused otherwise.
int EGnb6_12_e_GridNear(const MmForceField* grid, int* pairCount, const double* x, const double* q,
                        const int* types, const double* rStar, const double* eps, int gradFlag, int hessFlag,
                        int mapFlag, int groupFlag, double* Eelec, double* Evdw, double* g, double* H,
                        double* diag, double* groupBlocks, const int* groupStart, MmForceField* ff)
{
    return nearCall("EGnb6_12_e_GridNear", zq::EGnb6_12_e_GridNear, grid, pairCount, x, q, types, rStar, eps,
                    nullptr, false, gradFlag, hessFlag,
                    {mapFlag, groupFlag, H, diag, groupBlocks, groupStart}, Eelec, Evdw, g, ff);
}

// The Hessian flag is 0, hence the empty set of arrays is never examined.
int EGnb6_12s_e_GridNear_noH(const MmForceField* grid, int* pairCount, const double* x, const double* q,
                             const int* types, const double* rStar, const double* eps, const double* tail,
                             int gradFlag, double* Eelec, double* Evdw, double* g, MmForceField* ff)
{
    return nearCall("EGnb6_12s_e_GridNear_noH", zq::EGnb6_12s_e_GridNear_noH, grid, pairCount, x, q, types,
                    rStar, eps, tail, true, gradFlag, 0, {}, Eelec, Evdw, g, ff);
}

int EGnb6_12s_e_GridNear_sort(double touchFactor, const MmForceField* grid, int* pairCount, const double* x,
                              const double* q, const int* types, const double* rStar, const double* eps,
                              int gradFlag, int listFlag, double* Eelec, double* Evdw, double* g,
                              MmForceField* ff)
{
    const char* routine = "EGnb6_12s_e_GridNear_sort";
    // Tested here because the factor goes straight to the kernel, past the checks that the
    // routines share.
    if (!std::isfinite(touchFactor) || touchFactor < 0)
        return zq::refuseCall(routine, "a touch factor that is not a number of 0 or more");
    return nearCall(
        routine,
        [listFlag, touchFactor](const SortGrid& sorted, std::span<const Vec3> xyz,
                                const GroupPairRequest& request, _MMFFprops& record) {
            // The list is the record's own and is not lent for the call, so it stays after the
            // call for the list routines to walk. Without the flag an existing list is not passed
            // on and not changed.
            auto* list = listFlag ? &record.hessian.gridPairs : nullptr;
            const GroupPairSum sum =
                zq::EGnb6_12s_e_GridNear_sort(touchFactor, sorted, xyz, request, list, record);
            // The number of blocks is known only once the kernel has counted the pairs. All start
            // as zero, ready to be added to.
            if (list)
                list->blocks.assign(static_cast<std::size_t>(sum.pairCount), Mat3{});
            return sum;
        },
        grid, pairCount, x, q, types, rStar, eps, nullptr, false, gradFlag, 0, {}, Eelec, Evdw, g, ff);
}

int EGnb6_12s_e_GridPair(const MmForceField* grid, int ownHead, const int* heads, int nHeads, int* pairCount,
                         const double* x, const double* q, const int* types, const double* rStar,
                         const double* eps, const double* tail, int gradFlag, int hessFlag, int mapFlag,
                         int groupFlag, double* Eelec, double* Evdw, double* g, double* H, double* diag,
                         double* groupBlocks, const int* groupStart, double* shares, MmForceField* ff)
{
    const char* routine = "EGnb6_12s_e_GridPair";
    // Tested here because the shared code takes null shares to mean that none are wanted. The
    // array needs 2N numbers, with the van der Waals shares in the second half.
    if (!shares)
        return zq::refuseCall(routine, "no array for the energy shares");
    return cellCall(routine, zq::EGnb6_12s_e_GridPair, grid, ownHead, heads, nHeads, pairCount, x, q, types,
                    rStar, eps, tail, gradFlag, hessFlag,
                    {mapFlag, groupFlag, H, diag, groupBlocks, groupStart}, Eelec, Evdw, g, shares, true, ff);
}

// Computes neither Hessian nor shares, and so passes 0 and null for them.
int EGnb6_12s_e_GridPair_noH(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                             int* pairCount, const double* x, const double* q, const int* types,
                             const double* rStar, const double* eps, const double* tail, int gradFlag,
                             double* Eelec, double* Evdw, double* g, MmForceField* ff)
{
    return cellCall("EGnb6_12s_e_GridPair_noH", zq::EGnb6_12s_e_GridPair_noH, grid, ownHead, heads, nHeads,
                    pairCount, x, q, types, rStar, eps, tail, gradFlag, 0, {}, Eelec, Evdw, g, nullptr, true,
                    ff);
}

// Electrostatics alone: the tables and `Evdw` are passed as null, and the shares are N numbers
// instead of 2N.
int EGnb_e_GridPair(const MmForceField* grid, int ownHead, const int* heads, int nHeads, int* pairCount,
                    const double* x, const double* q, int gradFlag, int hessFlag, int mapFlag, int groupFlag,
                    double* Eelec, double* g, double* H, double* diag, double* groupBlocks,
                    const int* groupStart, double* shares, MmForceField* ff)
{
    if (!shares)
        return zq::refuseCall("EGnb_e_GridPair", "no array for the energy shares");
    return cellCall("EGnb_e_GridPair", zq::EGnb_e_GridPair, grid, ownHead, heads, nHeads, pairCount, x, q,
                    nullptr, nullptr, nullptr, nullptr, gradFlag, hessFlag,
                    {mapFlag, groupFlag, H, diag, groupBlocks, groupStart}, Eelec, nullptr, g, shares, false,
                    ff);
}

// The same checks as for EGnb_e_GridPair, but without Hessian and shares.
int EGnb_e_GridPair_noH(const MmForceField* grid, int ownHead, const int* heads, int nHeads, int* pairCount,
                        const double* x, const double* q, int gradFlag, double* Eelec, double* g,
                        MmForceField* ff)
{
    return cellCall("EGnb_e_GridPair_noH", zq::EGnb_e_GridPair_noH, grid, ownHead, heads, nHeads, pairCount,
                    x, q, nullptr, nullptr, nullptr, nullptr, gradFlag, 0, {}, Eelec, nullptr, g, nullptr,
                    false, ff);
}

// Takes no Hessian but does want shares, N numbers to which the kernel adds.
int EGnb_e_GridPair_noH_partE(const MmForceField* grid, int ownHead, const int* heads, int nHeads,
                              int* pairCount, const double* x, const double* q, int gradFlag, double* Eelec,
                              double* g, double* shares, MmForceField* ff)
{
    if (!shares)
        return zq::refuseCall("EGnb_e_GridPair_noH_partE", "no array for the energy shares");
    return cellCall("EGnb_e_GridPair_noH_partE", zq::EGnb_e_GridPair_noH_partE, grid, ownHead, heads, nHeads,
                    pairCount, x, q, nullptr, nullptr, nullptr, nullptr, gradFlag, 0, {}, Eelec, nullptr, g,
                    shares, false, ff);
}

// The unnamed argument stands in the place of `H` and is ignored: second derivatives between
// groups go to the blocks of the record's list when `listFlag` is set.
int EGnb6_12s_e_GridPairList(int selector, int* pairCount, const double* x, const double* q, const int* types,
                             const double* rStar, const double* eps, const double* tail, int gradFlag,
                             int hessFlag, int listFlag, int groupFlag, double* Eelec, double* Evdw,
                             double* g, const double*, double* diag, double* groupBlocks,
                             const int* groupStart, double* shares, MmForceField* ff)
{
    if (!shares)
        return zq::refuseCall("EGnb6_12s_e_GridPairList", "no array for the energy shares");
    return listCall("EGnb6_12s_e_GridPairList", zq::EGnb6_12s_e_GridPairList, selector, pairCount, x, q,
                    types, rStar, eps, tail, true, gradFlag, hessFlag,
                    {listFlag, groupFlag, nullptr, diag, groupBlocks, groupStart}, Eelec, Evdw, g, shares,
                    ff);
}

// Selects entries as the routine above does, but leaves the blocks of the list alone, as no
// Hessian is asked for.
int EGnb6_12s_e_GridPairList_noH(int selector, int* pairCount, const double* x, const double* q,
                                 const int* types, const double* rStar, const double* eps, const double* tail,
                                 int gradFlag, double* Eelec, double* Evdw, double* g, MmForceField* ff)
{
    return listCall("EGnb6_12s_e_GridPairList_noH", zq::EGnb6_12s_e_GridPairList_noH, selector, pairCount, x,
                    q, types, rStar, eps, tail, true, gradFlag, 0, {}, Eelec, Evdw, g, nullptr, ff);
}

// Has no tail, yet the shares include the van der Waals half, so the array needs 2N numbers.
int EGnb12s_e_GridPairList_noH(int selector, int* pairCount, const double* x, const double* q,
                               const int* types, const double* rStar, const double* eps, int gradFlag,
                               double* Eelec, double* Evdw, double* g, double* shares, MmForceField* ff)
{
    if (!shares)
        return zq::refuseCall("EGnb12s_e_GridPairList_noH", "no array for the energy shares");
    return listCall("EGnb12s_e_GridPairList_noH", zq::EGnb12s_e_GridPairList_noH, selector, pairCount, x, q,
                    types, rStar, eps, nullptr, false, gradFlag, 0, {}, Eelec, Evdw, g, shares, ff);
}

namespace {

/// The coordinates and charges of the record's atoms, finite; `charges` may be absent when `chargesOptional`.
bool atomArrays(const char* routine, const MmForceField& ff, const double* x, const double* q,
                bool chargesOptional)
{
    // For the routines that do not go through GroupKernelCall::accepts(). The record must have
    // been tested before.
    if (!x || (!q && !chargesOptional))
        return refuse(routine, "no coordinates or no charges");
    const auto atoms = static_cast<std::size_t>(ff.nAtoms);
    return zq::allFinite({x, 3 * atoms}, routine) && (!q || zq::allFinite({q, atoms}, routine));
}

// Copies 72 doubles, which the size of an Expansion is fixed to.
zq::Expansion expansionOf(const double* values)
{
    zq::Expansion expansion;
    std::memcpy(static_cast<void*>(&expansion), values, sizeof expansion);
    return expansion;
}

} // namespace

// Writes into the tree of the record's grid, and this is meant to last: nothing is lent or put
// back here.
int generateMultipoles(MmForceField* grid, const double* x, const double* q)
{
    const char* routine = "generateMultipoles";
    if (!builtGrid(routine, grid, nullptr) || !atomArrays(routine, *grid, x, q, true))
        return refused;
    SortGrid& sorted = grid->gridWork.get().grid;
    // A grid can be sorted without having a tree, so finding it built is not enough.
    if (sorted.levels.empty())
        return zq::refuseCall(routine, "the record's grid has no oct-tree");
    return zq::guarded([&] {
        // Without charges from the host an empty span is passed on.
        const auto charges =
            q ? std::span(q, static_cast<std::size_t>(grid->nAtoms)) : std::span<const double>{};
        zq::generateMultipoles(sorted, zq::asPoints(x, grid->nAtoms), charges);
    });
}

// Adds to `E`, `g` and `diag`, so the host sets them to zero before the first of a series of
// calls.
int L2P(const MmForceField* grid, int head, const double* centre, const double* local, const double* x,
        const double* q, int gradFlag, int hessFlag, double* E, double* g, double* diag)
{
    const char* routine = "L2P";
    const SortGrid* sorted = builtGrid(routine, grid, nullptr);
    if (!sorted || !atomArrays(routine, *grid, x, q, false))
        return refused;
    if (head != zq::noEntry && !isEntry(*sorted, head))
        return zq::refuseCall(routine, "a head that is no entry of the grid");
    if (!centre || !local || !E)
        return zq::refuseCall(routine, "no centre, expansion or energy");
    if (!zq::allFinite({centre, 3}, routine) || !zq::allFinite({local, 72}, routine))
        return refused;
    const Derivatives level = levelOf(gradFlag, hessFlag);
    // A Hessian needs the gradient array as well, since any level above None is tested here.
    if (level != Derivatives::None && !g)
        return zq::refuseCall(routine, "a gradient is asked for without its array");
    if (level == Derivatives::Hessian && !diag)
        return zq::refuseCall(routine, "a Hessian is asked for without its diagonal blocks");
    return zq::guarded([&] {
        const int atoms = grid->nAtoms;
        // Only the diagonal blocks go through a copy, because their layout differs. The gradient
        // is added straight into the host's array.
        std::vector<Mat3> diagonal =
            level == Derivatives::Hessian ? readUpper(diag, atoms) : std::vector<Mat3>{};
        GroupPairRequest request{level,
                                 level == Derivatives::None ? std::span<Vec3>{} : zq::asPoints(g, atoms)};
        request.diagonal = diagonal;
        *E += zq::L2P(*sorted, head, {centre[0], centre[1], centre[2]}, expansionOf(local),
                      zq::asPoints(x, atoms), std::span(q, static_cast<std::size_t>(atoms)), request);
        if (level == Derivatives::Hessian)
            writeUpper(diagonal, diag);
    });
}

// Answers the number of pairs, or -1 after a refusal. Energies, gradient and diagonal blocks are
// added to.
int P2P(const MmForceField* grid, int head, const int* heads, int nHeads, const MmPairList* excluded,
        const double* x, const double* q, const int* types, const double* rStar, const double* eps,
        const double* tail, int gradFlag, int hessFlag, double* Eelec, double* Evdw, double* g, double* diag,
        MmForceField* ff)
{
    const char* routine = "P2P";
    // Comes first, as builtGrid() lets a null record pass and atomArrays() reads from it.
    if (!ff) {
        zq::refuseCall(routine, "no force-field record");
        return -1;
    }
    const SortGrid* sorted = builtGrid(routine, grid, ff);
    // Used only to check and build the tables. run() is not called, so the centres of the groups
    // are not refreshed here.
    GroupKernelCall call(routine, ff);
    if (!sorted || !headsInside(routine, *sorted, head, heads, nHeads) ||
        !atomArrays(routine, *ff, x, q, false))
        return -1;
    if (!excluded || !Eelec || !Evdw) {
        zq::refuseCall(routine, "no exclusion list or no energies");
        return -1;
    }
    // takesVdw() would accept such a record and leave its table unfilled, so it has to be refused
    // beforehand.
    if (ff->vdw.empty() || ff->vdw.nVdwClasses == 0) {
        zq::refuseCall(routine, "the record has no van der Waals types");
        return -1;
    }
    const Derivatives level = levelOf(gradFlag, hessFlag);
    if ((level != Derivatives::None && !g) || (level == Derivatives::Hessian && !diag)) {
        zq::refuseCall(routine, "a derivative is asked for without its array");
        return -1;
    }
    if (!call.takesVdw(types, rStar, eps, tail))
        return -1;
    return zq::guardedOr(-1, [&] {
        const int atoms = ff->nAtoms;
        std::vector<Mat3> diagonal =
            level == Derivatives::Hessian ? readUpper(diag, atoms) : std::vector<Mat3>{};
        GroupPairRequest request{level,
                                 level == Derivatives::None ? std::span<Vec3>{} : zq::asPoints(g, atoms)};
        request.diagonal = diagonal;
        const std::vector<int> listed(heads, heads + nHeads);
        GroupPairSum sum;
        {
            // Charges and tables are lent for the kernel alone and are back in the record before
            // any sum is handed over.
            Swapped charges(ff->partialCharges, std::vector<double>(q, q + atoms));
            Swapped vdw(ff->vdw, call.vdwTable());
            sum = zq::P2P(*sorted, head, listed, *excluded, zq::asPoints(x, atoms), request, *ff);
        }
        *Eelec += sum.elec;
        *Evdw += sum.vdw;
        if (level == Derivatives::Hessian)
            writeUpper(diagonal, diag);
        // Cut off at the largest int, so that a huge count cannot turn negative and pass for a
        // failure.
        return static_cast<int>(std::min<long long>(sum.pairCount, 2'147'483'647));
    });
}

// Appends to the host's list behind the `*count` numbers already there, so calls for several nodes
// can share one list. Answers 0 when all fitted, 1 when the list was cut short and -1 for a
// refusal.
int allLeafs(int level, int finestLevel, int node, const MmForceField* grid, int* dst, int* count,
             int maxCount)
{
    const char* routine = "allLeafs";
    const SortGrid* sorted = builtGrid(routine, grid, nullptr);
    if (!sorted)
        return -1;
    const int levels = static_cast<int>(sorted->levels.size());
    // The walk takes its depth from the grid, so a host with another depth in mind is refused.
    if (levels == 0 || finestLevel != levels - 1) {
        zq::refuseCall(routine, "a finest level that is not the last of the grid's oct-tree");
        return -1;
    }
    // A node of the finest level stands for a cell and has no children to walk, hence `level` must
    // lie below it.
    if (level < 0 || level >= finestLevel || node < 0 || node >= std::ssize(sorted->levels[level].nodes)) {
        zq::refuseCall(routine, "a node outside the levels above the cells");
        return -1;
    }
    if (!count || maxCount < 0 || *count < 0 || *count > maxCount || (maxCount > 0 && !dst)) {
        zq::refuseCall(routine, "no list of leaves, or a count outside it");
        return -1;
    }
    return zq::guardedOr(-1, [&] {
        std::vector<int> heads;
        zq::allLeafs(level, sorted->levels[level].nodes[node], *sorted, heads);
        // With room for 10, 8 already there and 5 found, 2 are copied, the count becomes 10 and
        // the answer is 1.
        const int room = maxCount - *count, taken = std::min(room, static_cast<int>(heads.size()));
        std::copy_n(heads.begin(), taken, dst + *count);
        *count += taken;
        return taken < std::ssize(heads) ? 1 : 0;
    });
}

int genNearRange(int* countA, int* listA, int* countB, int* listB, int* countC, int* listC, double cellWidth,
                 double vdw2, double farElect, double farElect2, int level)
{
    const char* routine = "genNearRange";
    constexpr double widestReach = 60; ///< cells, which keeps every list's room within an int
    if (!(std::isfinite(cellWidth) && cellWidth > 0) || !std::isfinite(vdw2) || !std::isfinite(farElect) ||
        !std::isfinite(farElect2))
        return zq::refuseCall(routine, "a cell width that is not a positive number, or a range not finite");
    // Also keeps the limit of 64 cells from cutting anything off: a range of 60 widths gives a
    // reach of 63.
    if (farElect2 > widestReach * cellWidth)
        return zq::refuseCall(routine, "a range beyond 60 cell widths");
    // Done before the lists are looked at, so a host that passes none still gets zeros.
    for (int* count : {countA, countB, countC})
        zq::setIfGiven(count, 0);
    // Without a list for 'b' nothing is classified, even when the other two lists are given.
    if (!listB)
        return 0;
    return zq::guarded([&] {
        zq::CellClasses classes;
        zq::genNearRange(classes, cellWidth, vdw2, farElect, farElect2, std::max(level, 0));
        // This is the room that the host must provide in each list. Width 5 and range 20 give a
        // side of 4 + 9 = 13, hence 2197 offsets or 6591 ints. The lower bound of 0 keeps a
        // strongly negative range from giving a negative side.
        const double side = std::max(std::trunc(farElect2 / cellWidth) + 9, 0.0);
        const auto room = static_cast<long long>(side * side * side);
        const auto fits = [room](const auto& list) { return std::ssize(list) <= room; };
        // All three are tested before the first is copied, so the lists are either all handed over
        // or all left untouched.
        if (!fits(classes.withVdw) || !fits(classes.unswitched) || !fits(classes.switched))
            return zq::refuseCall(routine, "more offsets than the lists have room for");
        const auto hand = [](const std::vector<zq::CellPlace>& offsets, int* count, int* list) {
            // A class without a list keeps the count of 0 set above, even if it has offsets.
            if (!list)
                return;
            for (std::size_t k = 0; k < offsets.size(); ++k)
                std::copy_n(offsets[k].begin(), 3, list + 3 * k);
            zq::setIfGiven(count, offsets.size());
        };
        hand(classes.withVdw, countA, listA);
        hand(classes.unswitched, countB, listB);
        hand(classes.switched, countC, listC);
        return 0;
    });
}

int resortGridPairs(int count, const MmPairList* oldNear, MmPairList* leftNear, MmPairList* newNear,
                    const MmForceField* grid, const MmForceField* ff)
{
    const char* routine = "resortGridPairs";
    const SortGrid* sorted = builtGrid(routine, grid, ff);
    if (!sorted)
        return -1;
    // The record is tested here because builtGrid() accepts a null `ff`.
    if (!ff || !oldNear || !leftNear || !newNear) {
        zq::refuseCall(routine, "a pair list or the record is missing");
        return -1;
    }
    // The old list is walked while the other two are added to, so sharing one would change it
    // under the loop.
    if (leftNear == oldNear || newNear == oldNear) {
        zq::refuseCall(routine, "the old list is also one to add to");
        return -1;
    }
    // `count` may equal the number of entries, which covers the whole grid; 0 is allowed and finds
    // no pairs.
    if (count < 0 || count > std::ssize(sorted->entries)) {
        zq::refuseCall(routine, "an entry count outside the grid");
        return -1;
    }
    return zq::guardedOr(
        -1, [&] { return zq::resortGridPairs(count, *oldNear, *leftNear, *newNear, *sorted, *ff); });
}
