#include "mechanics3/minimizer/hessian_product.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/molecule_path.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <limits>

using namespace zq;

namespace zq {
namespace {

/// Calls visit(a, b, block) for the near pairs of the cut-off grid; the touching ones are in the map.
template <class Visit>
void forEachGridBlock(const _MMFFprops& ff, Visit visit)
{
    const BlockHessian::GridPairs& grid = ff.hessian.gridPairs;
    for (std::size_t row = 0; row + 1 < grid.rowStart.size() && row < grid.rowGroup.size(); ++row) {
        const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
        const AtomRange& own = groups[grid.rowGroup[row]];
        for (int e = grid.rowStart[row]; e < grid.rowStart[row + 1]; ++e) {
            const auto& [group, firstBlock, touch] = grid.entries[e];
            int block = firstBlock;
            for (int a = own.first; !touch && a <= own.last; ++a)
                for (int b = groups[group].first; b <= groups[group].last; ++b)
                    visit(std::min(a, b), std::max(a, b), grid.blocks[block++]);
        }
    }
}

using Mask = long long __attribute__((vector_size(32)));

/// (a[0] + a[1], b[0] + b[1], a[2] + a[3], b[2] + b[3]).
[[gnu::always_inline]] inline void addNeighbours(const Triple::Lanes& a, const Triple::Lanes& b,
                                                 Triple::Lanes& sums)
{
    sums = __builtin_shuffle(a, b, Mask{0, 4, 2, 6}) + __builtin_shuffle(a, b, Mask{1, 5, 3, 7});
}

// A row's sums have +0 on their fourth lane, since each starts at +0 and adds products of the finite number
// after a block's row with the move's fourth lane, +0; and a sum that starts at +0 never becomes -0. So
// x[2] + x[3] is x[2], and (x[0] + x[1]) + (x[2] + x[3]) gives the bits of (x[0] + x[1]) + x[2].

/// Gathers x[0] + x[1] + x[2], the same of y and of z, and a zero into `sums`, each added in that order.
[[gnu::always_inline]] inline void sumLanes(const Triple::Lanes& x, const Triple::Lanes& y,
                                            const Triple::Lanes& z, Triple::Lanes& sums)
{
    Triple::Lanes xy, zz;
    addNeighbours(x, y, xy);
    addNeighbours(z, Triple::Lanes{}, zz);
    sums = __builtin_shuffle(xy, zz, Mask{0, 1, 4, 5}) + __builtin_shuffle(xy, zz, Mask{2, 3, 6, 7});
}

#if ZQ_LANE_VERSIONS
/// The same for two rows at once, the fourth lane of each result being anything; the additions of
/// neighbours take one instruction each.
ZQ_LANE_VERSION [[gnu::always_inline]] inline void
sumLanesOfTwo(const Triple::Lanes& ux, const Triple::Lanes& uy, const Triple::Lanes& uz,
              const Triple::Lanes& lx, const Triple::Lanes& ly, const Triple::Lanes& lz, Triple::Lanes& upper,
              Triple::Lanes& lower)
{
    const Triple::Lanes uxy = _mm256_hadd_pd(ux, uy), lxy = _mm256_hadd_pd(lx, ly);
    const Triple::Lanes ulz = _mm256_hadd_pd(uz, lz), luz = __builtin_shuffle(ulz, Mask{1, 0, 3, 2});
    upper = __builtin_shuffle(uxy, ulz, Mask{0, 1, 4, 5}) + __builtin_shuffle(uxy, ulz, Mask{2, 3, 6, 7});
    lower = __builtin_shuffle(lxy, luz, Mask{0, 1, 4, 5}) + __builtin_shuffle(lxy, luz, Mask{2, 3, 6, 7});
}
#endif

/// A row's own move, each number on every lane.
struct OwnMove {
    Triple::Lanes x, y, z;

    [[gnu::always_inline]] explicit OwnMove(const Triple::Lanes& move)
    {
        x = __builtin_shuffle(move, Mask{0, 0, 0, 0});
        y = __builtin_shuffle(move, Mask{1, 1, 1, 1});
        z = __builtin_shuffle(move, Mask{2, 2, 2, 2});
    }
};

/// The three rows of a block, each with the number after it.
struct BlockRows {
    Triple::Lanes x, y, z;

    [[gnu::always_inline]] explicit BlockRows(const double* block)
    {
        std::memcpy(&x, block, sizeof x);
        std::memcpy(&y, block + 3, sizeof y);
        std::memcpy(&z, block + 6, sizeof z);
    }
    /// Adds the block's share of its partner's force, the row's own move times the block.
    [[gnu::always_inline]] void addShare(const OwnMove& own, Triple::Lanes& force) const
    {
        force += own.x * x + own.y * y + own.z * z;
    }
};

/// A row's products with its partners' moves, lane by lane, before they are gathered.
struct RowSums {
    Triple::Lanes x{}, y{}, z{};

    [[gnu::always_inline]] void add(const BlockRows& rows, const Triple::Lanes& move)
    {
        x += rows.x * move;
        y += rows.y * move;
        z += rows.z * move;
    }
};

/// Calls apply(k) for k = 0, 1, ... count - 1, four at a time and the rest one by one.
template <class Apply>
[[gnu::always_inline]] inline void inFours(int count, Apply apply)
{
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        apply(k);
        apply(k + 1);
        apply(k + 2);
        apply(k + 3);
    }
#pragma GCC unroll 1
    for (; k < count; ++k)
        apply(k);
}

/// The blocks of one row with `count` consecutive partners.
[[gnu::always_inline]] inline void applyRun(const double* block, auto* partner, int count, const OwnMove& own,
                                            RowSums& sums)
{
    inFours(
        count, [&](int k) __attribute__((always_inline)) {
            const BlockRows rows(block + 9 * k);
            sums.add(rows, partner[k].move.lanes);
            rows.addShare(own, partner[k].force.lanes);
        });
}

/// The blocks of two rows with the same `count` consecutive partners, each partner's force taking the upper
/// row's share before the lower's.
[[gnu::always_inline]] inline void applyPairedRun(const double* upperBlock, const double* lowerBlock,
                                                  auto* partner, int count, const OwnMove& ownUpper,
                                                  const OwnMove& ownLower, RowSums& upperSums,
                                                  RowSums& lowerSums)
{
    inFours(
        count, [&](int k) __attribute__((always_inline)) {
            const BlockRows fromUpper(upperBlock + 9 * k), fromLower(lowerBlock + 9 * k);
            const Triple::Lanes move = partner[k].move.lanes;
            upperSums.add(fromUpper, move);
            lowerSums.add(fromLower, move);
            Triple::Lanes force = partner[k].force.lanes;
            fromUpper.addShare(ownUpper, force);
            fromLower.addShare(ownLower, force);
            partner[k].force.lanes = force;
        });
}

/// The row's force: its own block times its move, and what its partners' moves give, gathered.
[[gnu::always_inline]] inline void rowForce(const OwnMove& own, const auto& columns,
                                            const Triple::Lanes& fromPartners, Triple::Lanes& force)
{
    force = own.x * columns.x + own.y * columns.y + own.z * columns.z + fromPartners;
}

[[gnu::always_inline]] inline void rowForce(const OwnMove& own, const auto& columns, const RowSums& sums,
                                            Triple::Lanes& force)
{
    Triple::Lanes fromPartners;
    sumLanes(sums.x, sums.y, sums.z, fromPartners);
    rowForce(own, columns, fromPartners, force);
}

#if ZQ_LANE_VERSIONS
/// The partners' shares of two rows, gathered at once.
struct PairedSums {
    Triple::Lanes upper, lower;

    ZQ_LANE_VERSION [[gnu::always_inline]] PairedSums(const RowSums& upperSums, const RowSums& lowerSums)
    {
        sumLanesOfTwo(upperSums.x, upperSums.y, upperSums.z, lowerSums.x, lowerSums.y, lowerSums.z, upper,
                      lower);
    }
};
#endif

using Two = double __attribute__((vector_size(16)));
/// Two numbers at any place of a run of doubles.
using LooseTwo = double __attribute__((vector_size(16), aligned(8), may_alias));

/// Four numbers at any place of a run of doubles.
using LooseFour = double __attribute__((vector_size(32), aligned(8), may_alias));

// Each atom's lanes are eight numbers: its move, then its force, each on a whole register. The variables of a
// map without symmetry are atoms in another order. Those before the last are read and written four numbers at
// a time: a move's fourth lane is cleared, and the fourth number written with a force is the next variable's
// x, which its own triple then writes.
ZQ_EXACT_WIDE_VECTORS void spreadMoves(const CoordEntry* entries, int count, const Vec3* d, double* lanes)
{
    using Bits = long long __attribute__((vector_size(32)));
    using LooseBits = long long __attribute__((vector_size(32), aligned(8), may_alias));
    const Bits firstThree{-1, -1, -1, 0};
    const auto moveOf = [&](int e) __attribute__((always_inline))->Bits&
    {
        return *reinterpret_cast<Bits*>(lanes + 8 * static_cast<std::ptrdiff_t>(entries[e].atom));
    };
    int e = 0;
#pragma GCC unroll 2
    for (; e + 1 < count; ++e)
        moveOf(e) = *reinterpret_cast<const LooseBits*>(&d[e].x) & firstThree;
    if (e < count) {
        const Two xy = *reinterpret_cast<const LooseTwo*>(&d[e].x), z{d[e].z, 0};
        *reinterpret_cast<Triple::Lanes*>(&moveOf(e)) = __builtin_shufflevector(xy, z, 0, 1, 2, 3);
    }
}

ZQ_EXACT_WIDE_VECTORS void gatherForces(const CoordEntry* entries, int count, const double* lanes,
                                        Vec3* product)
{
    const auto forceOf = [&](int e) __attribute__((always_inline))
    {
        return lanes + 8 * static_cast<std::ptrdiff_t>(entries[e].atom) + 4;
    };
    int e = 0;
#pragma GCC unroll 2
    for (; e + 1 < count; ++e)
        *reinterpret_cast<LooseFour*>(&product[e].x) = *reinterpret_cast<const Triple::Lanes*>(forceOf(e));
    if (e < count) {
        const double* const force = forceOf(e);
        *reinterpret_cast<LooseTwo*>(&product[e].x) = *reinterpret_cast<const Two*>(force);
        product[e].z = force[2];
    }
}

/// Each block of nine numbers by its columns, each column on four lanes with a zero last. The blocks' rows
/// are read four numbers at a time, the last row of the last block number by number.
ZQ_EXACT_WIDE_VECTORS void layOutColumns(const double* blocks, std::size_t count, double* columns)
{
    using Four = Triple::Lanes;
    const Four zero{};
    for (std::size_t at = 0; at < count; ++at, blocks += 9, columns += 12) {
        const Four first = *reinterpret_cast<const LooseFour*>(blocks),
                   second = *reinterpret_cast<const LooseFour*>(blocks + 3);
        const Four third = at + 1 < count ? Four(*reinterpret_cast<const LooseFour*>(blocks + 6))
                                          : Four{blocks[6], blocks[7], blocks[8], 0};
        // (a, d, c, f), (b, e, a', d'), (g, 0, i, 0) and (h, 0, g', 0) for rows (a, b, c), (d, e, f), (g, h,
        // i).
        const Four lowerPair = __builtin_shufflevector(first, second, 0, 4, 2, 6),
                   upperPair = __builtin_shufflevector(first, second, 1, 5, 3, 7),
                   lowerLast = __builtin_shufflevector(third, zero, 0, 4, 2, 6),
                   upperLast = __builtin_shufflevector(third, zero, 1, 5, 3, 7);
        *reinterpret_cast<Four*>(columns) = __builtin_shufflevector(lowerPair, lowerLast, 0, 1, 4, 5);
        *reinterpret_cast<Four*>(columns + 4) = __builtin_shufflevector(upperPair, upperLast, 0, 1, 4, 5);
        *reinterpret_cast<Four*>(columns + 8) = __builtin_shufflevector(lowerPair, lowerLast, 2, 3, 6, 7);
    }
}

/// Whether row i has a block with each of i + 1, ..., rows - 1 and no other, the rows' blocks in turn.
bool hasEveryPair(const HessMap& map, int rows)
{
    if (map.hessRowStart.size() != static_cast<std::size_t>(rows + 1) ||
        map.hessNbrs.size() != static_cast<std::size_t>(rows) * (rows - 1) / 2)
        return false;
    int block = 0;
    for (int row = 0; row < rows; ++row) {
        if (map.hessRowStart[row] != block)
            return false;
        for (int partner = row + 1; partner < rows; ++partner)
            if (map.hessNbrs[block++] != partner)
                return false;
    }
    return map.hessRowStart[rows] == block;
}

/// Each product of a row with a move, number by number, as the lanes of `applyBlocks` hold it.
Vec3 byNumber(Vec3 row, Vec3 move)
{
    return {row.x * move.x, row.y * move.y, row.z * move.z};
}

} // namespace

void HessianProduct::layOutLanes(const BlockHessian& hessian)
{
    static_assert(sizeof(Mat3) == 9 * sizeof(double) && sizeof(LaneColumns) == 12 * sizeof(double));
    diagonalColumns.resize(diagonal.size());
    layOutColumns(reinterpret_cast<const double*>(diagonal.data()), diagonal.size(),
                  reinterpret_cast<double*>(diagonalColumns.data()));
    const HessMap& map = hessian.map;
    const int rows = static_cast<int>(diagonal.size());
    const HessMap::Source source = map.source();
    if (pairsLaidOut && pairsFrom == source && pairsRows == rows)
        return;
    // A whole square needs no stretches.
    everyPairHasABlock = hasEveryPair(map, rows);
    if (everyPairHasABlock) {
        stretches.clear();
        rowPairs.clear();
    } else {
        layOutRowPairs(map, rows);
    }
    pairsFrom = source;
    pairsRows = rows;
    pairsLaidOut = true;
}

// The rows are paired from the last: n - 1 with n - 2, and so on, row 0 alone when the count is odd. The
// partners of both rows are merged in ascending order, so that each row still meets its blocks in its own
// order.
void HessianProduct::layOutRowPairs(const HessMap& map, int rows)
{
    stretches.clear();
    rowPairs.clear();
    const std::vector<int>& start = map.hessRowStart;
    const std::vector<int>& partnerOf = map.hessNbrs;
    constexpr int none = std::numeric_limits<int>::max();
    for (int upper = rows - 1; upper >= 0; upper -= 2) {
        const int lower = upper - 1;
        int u = start[upper], uEnd = start[upper + 1];
        int l = lower >= 0 ? start[lower] : 0, lEnd = lower >= 0 ? start[lower + 1] : 0;
        RowPair pair{upper, lower >= 0, -1, 0};
        if (l < lEnd && partnerOf[l] == upper)
            pair.lowerWithUpper = l++;
        const std::size_t first = stretches.size();
        while (u < uEnd || l < lEnd) {
            const int partner = std::min(u < uEnd ? partnerOf[u] : none, l < lEnd ? partnerOf[l] : none);
            const int upperBlock = u < uEnd && partnerOf[u] == partner ? u++ : -1;
            const int lowerBlock = l < lEnd && partnerOf[l] == partner ? l++ : -1;
            if (stretches.size() > first) {
                Stretch& last = stretches.back();
                if (last.partner + last.count == partner && (last.upperBlock < 0) == (upperBlock < 0) &&
                    (last.lowerBlock < 0) == (lowerBlock < 0)) {
                    ++last.count;
                    continue;
                }
            }
            stretches.push_back({partner, 1, upperBlock, lowerBlock});
        }
        pair.stretchesEnd = static_cast<int>(stretches.size());
        rowPairs.push_back(pair);
    }
}

void HessianProduct::prepare(_MMFFprops& ff)
{
    if (ff.hessian.map.exists()) {
        wholeDiagonalBlocks(ff.hessian, diagonal); // summed straight into the last Hessian's, when as long
        diagonal.resize(ff.nAtoms);
    } else {
        diagonal.clear();
    }
    atoms.assign(ff.nAtoms, {});
    layOutLanes(ff.hessian);
    gradient.clear();
    bool hasRigidGroups = false;
    forEachRigidGroup(ff.variables, [&](int, int) { hasRigidGroups = true; });
    if (hasRigidGroups) {
        gradient.assign(ff.nAtoms, {});
        for (const std::vector<Vec3>& slice : ff.eval.gradSlices)
            for (std::size_t atom = 0; atom < std::min(slice.size(), gradient.size()); ++atom)
                gradient[atom] += slice[atom];
    }

    ff.outcome.dhdSize = ff.nAtoms + ff.hessian.map.hessBlockCount();
    forEachGridBlock(ff, [&](int, int, const Mat3&) { ++ff.outcome.dhdSize; });
}

/// Atoms that do not follow a variable keep the zero move they were given.
void HessianProduct::spread(const VariableMap& variables, std::span<const Vec3> d)
{
    const int count = std::min<int>(d.size(), variables.exists() ? variables.variableCount : atoms.size());
    if (variables.exists() && !variables.usesSymmetry()) {
        spreadMoves(variables.crdMap.data(), count, d.data(), reinterpret_cast<double*>(atoms.data()));
        return;
    }
    for (int e = 0; e < count; ++e)
        atoms[variables.exists() ? variables.crdMap[e].atom : e].move.set(d[e]);
    for (int e = 0; variables.usesSymmetry() && e < count; ++e)
        for (const auto& [image, operation] : variables.sites[e].images)
            atoms[image].move.set(variables.symOps[operation] * d[e]);
}

// Each row of a block is loaded together with the number after it, which the scratch block guarantees. Two
// rows are taken at once: a partner that both have is read once and its force written once, with the upper
// row's share added first, as a row at a time would. Within a stretch the partners are consecutive, so the
// partner's lanes and both blocks are found from one count. The lower row's block with the upper row's atom
// gives its share to that atom's force only once the upper row has set it. The sums are those of
// `applyBlocksPlain`, in its order.
#if ZQ_LANE_VERSIONS
ZQ_LANE_VERSION void HessianProduct::applyBlocks(const BlockHessian& hessian)
{
    if (everyPairHasABlock) {
        applyWholeSquare(hessian);
        return;
    }
    const auto* const numbers = reinterpret_cast<const double*>(hessian.offDiagonal.data());
    const auto blockAt = [numbers](int block) { return numbers + 9 * static_cast<std::ptrdiff_t>(block); };
    AtomLanes* const lanes = atoms.data();
    const Stretch* run = stretches.data();
    const RowPair* pair = rowPairs.data();
    const RowPair* const pairsEnd = pair + rowPairs.size() - (!rowPairs.empty() && !rowPairs.back().hasLower);

    for (; pair != pairsEnd; ++pair) {
        const int upper = pair->upperRow, lower = upper - 1;
        const OwnMove ownUpper(lanes[upper].move.lanes), ownLower(lanes[lower].move.lanes);
        RowSums upperSums, lowerSums;
        const int lowerWithUpper = pair->lowerWithUpper;
        if (lowerWithUpper >= 0)
            lowerSums.add(BlockRows(blockAt(lowerWithUpper)), lanes[upper].move.lanes);
        for (const Stretch* const runsEnd = stretches.data() + pair->stretchesEnd; run != runsEnd; ++run) {
            AtomLanes* const partner = lanes + run->partner;
            if (run->upperBlock < 0) {
                applyRun(blockAt(run->lowerBlock), partner, run->count, ownLower, lowerSums);
            } else if (run->lowerBlock < 0) {
                applyRun(blockAt(run->upperBlock), partner, run->count, ownUpper, upperSums);
            } else {
                applyPairedRun(blockAt(run->upperBlock), blockAt(run->lowerBlock), partner, run->count,
                               ownUpper, ownLower, upperSums, lowerSums);
            }
        }
        // The loops above need every register: the pair is read again here rather than kept through them.
        asm("" : "+r"(pair));
        const int row = pair->upperRow, withRow = pair->lowerWithUpper;
        const PairedSums fromPartners(upperSums, lowerSums);
        Triple::Lanes force;
        rowForce(ownUpper, diagonalColumns[row], fromPartners.upper, force);
        if (withRow >= 0)
            BlockRows(blockAt(withRow)).addShare(ownLower, force);
        lanes[row].force.lanes = force;
        rowForce(ownLower, diagonalColumns[row - 1], fromPartners.lower, lanes[row - 1].force.lanes);
    }
    // Row 0 alone, when the count of rows is odd: its stretches are all its own.
    if (pair != rowPairs.data() + rowPairs.size()) {
        const OwnMove own(lanes[0].move.lanes);
        RowSums sums;
        for (const Stretch* const runsEnd = stretches.data() + pair->stretchesEnd; run != runsEnd; ++run)
            applyRun(blockAt(run->upperBlock), lanes + run->partner, run->count, own, sums);
        rowForce(own, diagonalColumns[0], sums, lanes[0].force.lanes);
    }
}

// Rows n - 1 and n - 2 have their blocks at the end, and each pair before them starts n - u blocks before
// the one after: upper row u has n - 1 - u blocks, with u + 1, ..., and lower row u - 1 one more, with u
// first. The sums are those of the stretches above, in their order.
ZQ_LANE_VERSION void HessianProduct::applyWholeSquare(const BlockHessian& hessian)
{
    const auto* const numbers = reinterpret_cast<const double*>(hessian.offDiagonal.data());
    AtomLanes* const lanes = atoms.data();
    const int rows = static_cast<int>(diagonal.size());
    const double* upperBlocks = numbers + 9 * static_cast<std::ptrdiff_t>(rows) * (rows - 1) / 2;
    int upper = rows - 1;
    for (; upper >= 1; upper -= 2) {
        const int partners = rows - 1 - upper;
        upperBlocks -= 9 * partners;
        const double* const lowerBlocks = upperBlocks - 9 * (partners + 1);
        AtomLanes* const partner = lanes + upper + 1;
        const OwnMove ownUpper(lanes[upper].move.lanes), ownLower(lanes[upper - 1].move.lanes);
        RowSums upperSums, lowerSums;
        lowerSums.add(BlockRows(lowerBlocks), lanes[upper].move.lanes);
        const double* const lowerWithPartners = lowerBlocks + 9;
        applyPairedRun(upperBlocks, lowerWithPartners, partner, partners, ownUpper, ownLower, upperSums,
                       lowerSums);
        const PairedSums fromPartners(upperSums, lowerSums);
        Triple::Lanes force;
        rowForce(ownUpper, diagonalColumns[upper], fromPartners.upper, force);
        BlockRows(lowerBlocks).addShare(ownLower, force);
        lanes[upper].force.lanes = force;
        rowForce(ownLower, diagonalColumns[upper - 1], fromPartners.lower, lanes[upper - 1].force.lanes);
        upperBlocks = lowerBlocks;
    }
    // Row 0 alone, when the count of rows is odd.
    if (upper == 0) {
        const OwnMove own(lanes[0].move.lanes);
        RowSums sums;
        applyRun(numbers, lanes + 1, rows - 1, own, sums);
        rowForce(own, diagonalColumns[0], sums, lanes[0].force.lanes);
    }
}

ZQ_PLAIN_VERSION void HessianProduct::applyWholeSquare(const BlockHessian& hessian)
{
    applyRows(hessian);
}

// Without the wide registers the lanes take pairs of registers, too few for two rows: a row at a time, in the
// same order.
ZQ_PLAIN_VERSION void HessianProduct::applyBlocks(const BlockHessian& hessian)
{
    applyRows(hessian);
}
#else
void HessianProduct::applyBlocks(const BlockHessian& hessian)
{
    applyRows(hessian);
}

void HessianProduct::applyWholeSquare(const BlockHessian& hessian)
{
    applyRows(hessian);
}
#endif

void HessianProduct::applyRows(const BlockHessian& hessian)
{
    const int* const rowStart = hessian.map.hessRowStart.data();
    const int* const partnerOf = hessian.map.hessNbrs.data();
    const auto* const numbers = reinterpret_cast<const double*>(hessian.offDiagonal.data());
    AtomLanes* const lanes = atoms.data();
    for (int i = static_cast<int>(diagonal.size()) - 1; i >= 0; --i) {
        const OwnMove own(lanes[i].move.lanes);
        RowSums sums;
        for (int b = rowStart[i]; b < rowStart[i + 1]; ++b) {
            const BlockRows rows(numbers + 9 * static_cast<std::ptrdiff_t>(b));
            AtomLanes& partner = lanes[partnerOf[b]];
            sums.add(rows, partner.move.lanes);
            rows.addShare(own, partner.force.lanes);
        }
        rowForce(own, diagonalColumns[i], sums, lanes[i].force.lanes);
    }
}

// The sums are taken in the order of `applyBlocks`; the two differ only where the compiler fuses a product
// and a sum into one multiply-add in either.
void HessianProduct::applyBlocksPlain(const BlockHessian& hessian)
{
    for (int i = static_cast<int>(diagonal.size()) - 1; i >= 0; --i) {
        const Vec3 own = atoms[i].move.vec3();
        Vec3 sumX, sumY, sumZ;
        for (int b = hessian.map.hessRowStart[i]; b < hessian.map.hessRowStart[i + 1]; ++b) {
            const Mat3& block = hessian.offDiagonal[b];
            AtomLanes& partner = atoms[hessian.map.hessNbrs[b]];
            const Vec3 move = partner.move.vec3();
            sumX += byNumber(block[0], move);
            sumY += byNumber(block[1], move);
            sumZ += byNumber(block[2], move);
            partner.force.add(own.x * block[0] + own.y * block[1] + own.z * block[2]);
        }
        const Vec3 fromPartners{sumX.x + sumX.y + sumX.z, sumY.x + sumY.y + sumY.z, sumZ.x + sumZ.y + sumZ.z};
        atoms[i].force.set(diagonal[i] * own + fromPartners);
    }
}

void HessianProduct::applyPair(int a, int b, const Mat3& block)
{
    atoms[a].force.add(block * atoms[b].move.vec3());
    atoms[b].force.add(atoms[a].move.vec3() * block);
}

void HessianProduct::applyGroupBlocks(const _MMFFprops& ff)
{
    for (const AtomRange& group : ff.mol->chargeGroups.groups)
        for (int a = group.first; a < group.last; ++a)
            for (int b = a + 1; b <= group.last; ++b)
                applyPair(a, b, groupCoupling(ff, a, b));
}

void HessianProduct::gather(const VariableMap& variables, std::span<Vec3> product) const
{
    const int count =
        std::min<int>(product.size(), variables.exists() ? variables.variableCount : atoms.size());
    if (variables.exists() && !variables.usesSymmetry()) {
        gatherForces(variables.crdMap.data(), count, reinterpret_cast<const double*>(atoms.data()),
                     product.data());
        return;
    }
    for (int e = 0; e < count; ++e) {
        const double weight = variables.usesSymmetry() ? variables.sites[e].orbitSize() : 1;
        product[e] = weight * atoms[variables.exists() ? variables.crdMap[e].atom : e].force.vec3();
    }
}

void HessianProduct::multiply(const _MMFFprops& ff, ConstVector d, Vector product)
{
    spread(ff.variables, triplesOf(d));
    if (termLoops() == TermLoops::Plain)
        applyBlocksPlain(ff.hessian);
    else
        applyBlocks(ff.hessian);
    if (!ff.hessian.groupBlocks.empty())
        applyGroupBlocks(ff);
    forEachGridBlock(ff, [&](int a, int b, const Mat3& block) { applyPair(a, b, block); });
    gather(ff.variables, triplesOf(product));
    // The Hessian within the motions that rigid groups allow.
    if (!gradient.empty()) {
        addRigidGroupCurvature(ff.variables, ff.variables.cartWork, gradient, triplesOf(d),
                               triplesOf(product));
        keepRigidGroupsRigid(ff.variables, ff.variables.cartWork, triplesOf(product));
    }
}

} // namespace zq

void calcHD(const int* n, const double* d, double* hd, const double*, const double*, _MMFFprops* ff)
{
    if (!allGiven(n, d, hd, ff) || *n < 0)
        return;
    HessianProduct product;
    product.prepare(*ff);
    product.multiply(*ff, vectorAt(d, *n), vectorAt(hd, *n));
}

void numerhdp_(int n, const double* d, double* hd, const double* x, const double* g, double* xt, double* h,
               _MMFFprops* ff)
{
    if (!allGiven(d, hd, x, g, xt, h, ff) || n < 0)
        return;
    if (!(*h > 0))
        *h = (std::sqrt(n) * norm(vectorAt(x, n)) + 1) * 3e-8;
    const double step = differenceStep(*h, vectorAt(d, n));
    assignStep(vectorAt(xt, n), vectorAt(x, n), step, vectorAt(d, n));
    evaluateAt(*ff, vectorAt(xt, n), Derivatives::Gradient, vectorAt(hd, n));
    for (int i = 0; i < n; ++i)
        hd[i] = (hd[i] - g[i]) / step;
}
